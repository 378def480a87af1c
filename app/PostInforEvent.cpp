/*
 * Hands heap text from one thread to a window on the UI thread as a Qt event. A window is
 * registered under its title, a poster looks that title up, and the handle it gets is checked
 * against the registry again when it posts. One lock guards the registry for all of these steps.
 */
#include "app/PostInforEvent.h"

#include <QApplication>
#include <QThread>
#include <QWidget>

CPostInforEvent::CPostInforEvent(std::uintptr_t wParam, char* text)
    : QEvent(kType), m_wParam(wParam), m_text(text)
{
    m_published.store(true, std::memory_order_release);
}

CPostInforEvent::~CPostInforEvent()
{
    // The text must come from new char[]; null is allowed.
    delete[] m_text;
}

void CQtWindowSystem::Register(QWidget* window)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_windows[window] = window->windowTitle().toStdString();
}

void CQtWindowSystem::Unregister(QWidget* window)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_windows.erase(window);
}

WindowHandle CQtWindowSystem::FindWindowByTitle(const char* title)
{
    if (!title || !qApp)
        return nullptr;
    // Widgets live on the UI thread: another thread looks among the
    // registered windows.
    if (QThread::currentThread() != qApp->thread()) {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const auto& [window, windowTitle] : m_windows)
            if (windowTitle == title)
                return static_cast<WindowHandle>(window);
        return nullptr;
    }
    const QString wanted = QString::fromUtf8(title);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowTitle() == wanted)
            return static_cast<WindowHandle>(widget);
    return nullptr;
}

bool CQtWindowSystem::PostText(WindowHandle window, std::uintptr_t wParam, char* text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto* widget = static_cast<QWidget*>(window);
    // The lock is held across the check and the post, so Unregister cannot slip in between. On
    // false the text still belongs to the caller.
    if (!m_windows.count(widget))
        return false;
    QCoreApplication::postEvent(widget, new CPostInforEvent(wParam, text));
    return true;
}

CQtWindowSystem& QtWindowSystem()
{
    static CQtWindowSystem system;
    return system;
}
