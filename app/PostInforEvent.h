// The posted log text as an event: the window system of the dialog program.
#pragma once

#include "platform/PostInfor.h"

#include <QEvent>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

class QWidget;

// Posted to the main window: wParam 0 appends the text, any other value
// clears the pane. The event owns the text and frees it with itself, so a
// text whose window goes away before delivery is freed too.
class CPostInforEvent final : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 1);
    CPostInforEvent(std::uintptr_t wParam, char* text);
    ~CPostInforEvent() override;
    std::uintptr_t WParam() const
    {
        Published();
        return m_wParam;
    }
    const char* Text() const
    {
        Published();
        return m_text;
    }

private:
    // The poster's thread made the text and the event; the UI thread reads
    // them after Qt's queue, whose locks ThreadSanitizer cannot see. This
    // release and acquire pair states the hand-over in terms it sees.
    void Published() const { m_published.load(std::memory_order_acquire); }

    std::uintptr_t m_wParam;
    char* m_text;
    std::atomic<bool> m_published{false};
};

// Finds top-level widgets by title and posts texts to the windows that have
// registered as receivers. A window unregisters when it closes; posts to it
// fail from then on, and the poster frees its text. Another thread than the
// UI thread finds the registered windows by the titles they had when they
// registered, without a call into the UI thread.
class CQtWindowSystem final : public CWindowSystem {
public:
    void Register(QWidget* window);   // on the UI thread, once the title is set
    void Unregister(QWidget* window);
    WindowHandle FindWindowByTitle(const char* title) override;
    bool PostText(WindowHandle window, std::uintptr_t wParam, char* text) override;

private:
    std::mutex m_lock;
    std::map<QWidget*, std::string> m_windows;   // window, its title
};

// The one window system of the process.
CQtWindowSystem& QtWindowSystem();
