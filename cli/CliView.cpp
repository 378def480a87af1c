#include "cli/CliView.h"

#include "cli/CliViewText.h"

#include "platform/LogText.h"
#include "reader/ControlIds.h"

#include <algorithm>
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

// Case-insensitive order of the sorted combo boxes.
bool LessNoCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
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
    const std::string line = EscapeControlCharacters(CrLfToLf(ApplyLogLineEnd(text)));
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bCapture) {
        m_captured += line;
        return;
    }
    std::fwrite(line.data(), 1, line.size(), m_out);
    std::fflush(m_out);
}

void CCliView::CaptureLog(bool capture)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bCapture = capture;
}

std::string CCliView::CapturedLog()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_captured;
}

std::string CCliView::ItemText(int id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_texts.find(id);
    return it == m_texts.end() ? std::string() : CrLfToLf(it->second);
}

bool CCliView::HasItemText(int id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_texts.count(id) != 0;
}

std::vector<std::string> CCliView::Pictures()
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> once;
    for (const auto& path : m_pictures) {
        if (std::find(once.begin(), once.end(), path) == once.end())
            once.push_back(path);
    }
    return once;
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

void CCliView::PrintLines(const std::vector<std::string>& lines)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const std::string& line : lines)
        std::fprintf(m_out, "%s\n", line.c_str());
    std::fflush(m_out);
}

void CCliView::PrintControls(const std::vector<std::pair<int, std::string>>& labels)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [id, label] : labels) {
        auto it = m_texts.find(id);
        if (it == m_texts.end())
            continue;
        const std::string text = EscapeControlCharacters(CrLfToLf(it->second));
        if (text.empty())
            std::fprintf(m_out, "%s:\n", label.c_str());
        else if (text.find('\n') == std::string::npos)
            std::fprintf(m_out, "%s: %s\n", label.c_str(), text.c_str());
        else
            std::fprintf(m_out, "%s:\n%s\n", label.c_str(), text.c_str());
    }
    std::fflush(m_out);
}

void CCliView::PrintPictures()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A continuous read shows the same file every cycle: name it once.
    std::vector<std::string> printed;
    for (const auto& path : m_pictures) {
        if (std::find(printed.begin(), printed.end(), path) != printed.end())
            continue;
        printed.push_back(path);
        std::fprintf(m_out, "image: %s\n", path.c_str());
    }
    std::fflush(m_out);
}

CCliView::Combo& CCliView::ComboOf(int id)
{
    auto [it, added] = m_combos.try_emplace(id);
    if (added)
        it->second.sorted = id == IDC_READER_LIST;
    return it->second;
}

void CCliView::ComboResetContent(int id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto& combo = ComboOf(id);
    combo.items.clear();
    combo.selection = -1;
}

int CCliView::ComboAddString(int id, const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto& combo = ComboOf(id);
    auto place = combo.items.end();
    if (combo.sorted)
        place = std::upper_bound(combo.items.begin(), combo.items.end(), text, LessNoCase);
    return static_cast<int>(combo.items.insert(place, text) - combo.items.begin());
}

std::vector<std::string> CCliView::ComboItems(int id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return ComboOf(id).items;
}

int CCliView::ComboGetCurSel(int id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return ComboOf(id).selection;
}

void CCliView::ComboSetCurSel(int id, int index)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto& combo = ComboOf(id);
    const bool inRange = index >= 0 && index < static_cast<int>(combo.items.size());
    combo.selection = inRange ? index : -1;
    if (inRange)
        m_texts[id] = combo.items[index];
}

std::string CCliView::ComboGetLBText(int id, int index)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto& combo = ComboOf(id);
    if (index < 0 || index >= static_cast<int>(combo.items.size()))
        return {};
    return combo.items[index];
}

int CCliView::ComboSelectString(int id, int startAfter, const std::string& prefix)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto& combo = ComboOf(id);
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
