// Test helpers of the script runner: a window system that keeps the posted
// texts, a scratch working directory, and whole-file reads and writes.
#pragma once

#include "tests/support/ScratchDir.h"

#include "platform/PostInfor.h"

#include <filesystem>
#include <string>
#include <vector>

// Installed as the window system while it lives; it owns the main window
// and keeps every text posted to it, in order.
class CPostedLog final : public CWindowSystem {
public:
    CPostedLog();
    ~CPostedLog() override;
    CPostedLog(const CPostedLog&) = delete;
    CPostedLog& operator=(const CPostedLog&) = delete;

    WindowHandle FindWindowByTitle(const char* title) override;
    bool PostText(WindowHandle window, std::uintptr_t wParam, char* text) override;

    std::vector<std::string> m_texts;
};


