/*
 * Hands log texts and window lookups to the installed window system through one shared atomic
 * pointer. With none installed, a lookup gives nullptr and a text is dropped.
 */
#include "platform/PostInfor.h"

#include <atomic>
#include <cstring>

namespace {
std::atomic<CWindowSystem*> g_windowSystem{nullptr};
}

void SetWindowSystem(CWindowSystem* system)
{
    g_windowSystem.store(system);
}

WindowHandle FindMainWindow(const char* title)
{
    CWindowSystem* system = g_windowSystem.load();
    return system ? system->FindWindowByTitle(title) : nullptr;
}

void CRFPostInfor::PostInfor(const char* text)
{
    if (!m_hWndMain)
        return;
    CWindowSystem* system = g_windowSystem.load();
    const char* source = text ? text : "";
    const std::size_t length = std::strlen(source);
    char* copy = new char[length + 2];
    std::memcpy(copy, source, length + 1);
    // Ownership passes only with a successful post; otherwise the copy is freed here.
    if (!system || !system->PostText(m_hWndMain, 0, copy))
        delete[] copy;
}
