// Posted log text: an object that knows only the main window posts a heap
// copy of each text; the window appends it on its own thread and frees it.
#pragma once

#include <cstdint>

using WindowHandle = void*;

// The window system as the posters see it. The dialog installs one that
// posts a custom event to the top-level widget; the command line installs
// one that queues the texts for printing.
class CWindowSystem {
public:
    virtual ~CWindowSystem() = default;
    // The top-level window with exactly this title, or nullptr.
    virtual WindowHandle FindWindowByTitle(const char* title) = 0;
    // Posts (wParam, text) to the window; on success the window owns text
    // (allocated with new char[]). Returns false when nothing was posted.
    virtual bool PostText(WindowHandle window, std::uintptr_t wParam, char* text) = 0;
};

void SetWindowSystem(CWindowSystem* system);   // nullptr: no windows
WindowHandle FindMainWindow(const char* title);

constexpr const char* kMainWindowTitle = "Kovalen V1.0.04";

class CRFPostInfor {
public:
    virtual ~CRFPostInfor() = default;
    WindowHandle m_hWndMain = nullptr;   // nullptr: posting switched off
    void PostInfor(const char* text);
};
