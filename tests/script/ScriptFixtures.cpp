#include "ScriptFixtures.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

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
    delete[] text;
    return true;
}

CScriptScratch::CScriptScratch() : m_previous(std::filesystem::current_path())
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kovalen-script-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    m_path = pattern;
    std::filesystem::current_path(m_path);
}

CScriptScratch::~CScriptScratch()
{
    std::error_code ignored;
    std::filesystem::current_path(m_previous, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

void WriteText(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
