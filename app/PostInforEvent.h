// The posted log text as an event: the window system of the dialog program.
#pragma once

#include "platform/PostInfor.h"

#include <QEvent>

#include <mutex>
#include <set>

class QWidget;

// Posted to the main window: wParam 0 appends the text, any other value
// clears the pane. The event owns the text and frees it with itself, so a
// text whose window goes away before delivery is freed too.
class CPostInforEvent final : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 1);
    CPostInforEvent(std::uintptr_t wParam, char* text);
    ~CPostInforEvent() override;
    std::uintptr_t WParam() const { return m_wParam; }
    const char* Text() const { return m_text; }

private:
    std::uintptr_t m_wParam;
    char* m_text;
};

// Finds top-level widgets by title and posts texts to the windows that have
// registered as receivers. A window unregisters when it closes; posts to it
// fail from then on, and the poster frees its text.
class CQtWindowSystem final : public CWindowSystem {
public:
    void Register(QWidget* window);
    void Unregister(QWidget* window);
    WindowHandle FindWindowByTitle(const char* title) override;
    bool PostText(WindowHandle window, std::uintptr_t wParam, char* text) override;

private:
    std::mutex m_lock;
    std::set<QWidget*> m_windows;
};

// The one window system of the process.
CQtWindowSystem& QtWindowSystem();
