#include "PostInforEvent.h"

#include <QApplication>
#include <QThread>
#include <QWidget>

CPostInforEvent::CPostInforEvent(std::uintptr_t wParam, char* text)
    : QEvent(kType), m_wParam(wParam), m_text(text)
{
}

CPostInforEvent::~CPostInforEvent()
{
    delete[] m_text;
}

void CQtWindowSystem::Register(QWidget* window)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_windows.insert(window);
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
    // Widgets live on the UI thread; another thread asks it.
    if (QThread::currentThread() != qApp->thread()) {
        WindowHandle found = nullptr;
        QMetaObject::invokeMethod(qApp, [&] { found = FindWindowByTitle(title); },
                                  Qt::BlockingQueuedConnection);
        return found;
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
