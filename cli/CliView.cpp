#include "CliView.h"

#include "platform/LogText.h"

#include <cctype>

namespace {

std::string CrLfToLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    return out;
}

} // namespace

CCliView::CCliView(std::FILE* out) : m_out(out)
{
    SetWindowSystem(this);
}

CCliView::~CCliView()
{
    SetWindowSystem(nullptr);
    for (auto& [wParam, text] : m_posted)
        delete[] text;
}

void CCliView::AppendLog(const char* text)
{
    const std::string line = CrLfToLf(ApplyLogLineEnd(text));
    std::lock_guard<std::mutex> guard(m_lock);
    std::fwrite(line.data(), 1, line.size(), m_out);
    std::fflush(m_out);
}

void CCliView::ClearLog() {}

std::string CCliView::GetItemText(int id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_texts.find(id);
    return it == m_texts.end() ? std::string() : it->second;
}

void CCliView::SetItemText(int id, const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_texts[id] = text;
}

bool CCliView::IsItemChecked(int id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_checked[id];
}

void CCliView::SetChecked(int id, bool checked)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_checked[id] = checked;
}

void CCliView::ShowItem(int, bool) {}

void CCliView::SetPicture(int, const std::string& path, PictureFit)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_pictures.push_back(path);
}

WindowHandle CCliView::FindWindowByTitle(const char* title)
{
    return title && std::string(title) == kMainWindowTitle ? static_cast<WindowHandle>(this) : nullptr;
}

bool CCliView::PostText(WindowHandle window, std::uintptr_t wParam, char* text)
{
    if (window != static_cast<WindowHandle>(this))
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    m_posted.emplace_back(wParam, text);
    return true;
}

void CCliView::DispatchPosted()
{
    std::vector<std::pair<std::uintptr_t, char*>> posted;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        posted.swap(m_posted);
    }
    for (auto& [wParam, text] : posted) {
        if (wParam == 0)
            AppendLog(text);
        delete[] text;
    }
}

void CCliView::PrintControls(const std::vector<std::pair<int, std::string>>& labels)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [id, label] : labels) {
        auto it = m_texts.find(id);
        if (it == m_texts.end())
            continue;
        const std::string text = CrLfToLf(it->second);
        if (text.find('\n') == std::string::npos)
            std::fprintf(m_out, "%s: %s\n", label.c_str(), text.c_str());
        else
            std::fprintf(m_out, "%s:\n%s\n", label.c_str(), text.c_str());
    }
    std::fflush(m_out);
}

void CCliView::PrintPictures()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& path : m_pictures)
        std::fprintf(m_out, "image: %s\n", path.c_str());
    std::fflush(m_out);
}

void CCliView::ComboResetContent(int id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_combos[id] = Combo{};
}

int CCliView::ComboAddString(int id, const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto& combo = m_combos[id];
    combo.items.push_back(text);
    return static_cast<int>(combo.items.size()) - 1;
}

int CCliView::ComboGetCurSel(int id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_combos[id].selection;
}

void CCliView::ComboSetCurSel(int id, int index)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto& combo = m_combos[id];
    const bool inRange = index >= 0 && index < static_cast<int>(combo.items.size());
    combo.selection = inRange ? index : -1;
    if (inRange)
        m_texts[id] = combo.items[index];
}

std::string CCliView::ComboGetLBText(int id, int index)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto& combo = m_combos[id];
    if (index < 0 || index >= static_cast<int>(combo.items.size()))
        return {};
    return combo.items[index];
}

int CCliView::ComboSelectString(int id, int startAfter, const std::string& prefix)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto& combo = m_combos[id];
    const int count = static_cast<int>(combo.items.size());
    auto matches = [&prefix](const std::string& item) {
        if (item.size() < prefix.size())
            return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(item[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
                return false;
        return true;
    };
    for (int step = 1; step <= count; ++step) {
        const int index = ((startAfter < 0 ? -1 : startAfter) + step) % count;
        if (matches(combo.items[index])) {
            combo.selection = index;
            m_texts[id] = combo.items[index];
            return index;
        }
    }
    return -1;
}

bool CCliView::AskOpenFileName(const std::string&, const std::string&, std::string*)
{
    return false;
}
