/*
 * Registers the object as the window system from construction to destruction and collects the
 * texts posted to it.
 */
#include "tests/script/ScriptFixtures.h"

#include <cstring>

CPostedLog::CPostedLog()
{
    SetWindowSystem(this);
}

CPostedLog::~CPostedLog()
{
    SetWindowSystem(nullptr);
}

WindowHandle CPostedLog::FindWindowByTitle(const char* title)
{
    return title && std::strcmp(title, kMainWindowTitle) == 0 ? static_cast<WindowHandle>(this) : nullptr;
}

bool CPostedLog::PostText(WindowHandle window, std::uintptr_t wParam, char* text)
{
    if (window != static_cast<WindowHandle>(this) || wParam != 0)
        return false;
    m_texts.emplace_back(text);
    // An accepted text is owned here and must come from new[]; a refused one is left untouched.
    delete[] text;
    return true;
}

