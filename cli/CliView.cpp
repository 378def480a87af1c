#include "cli/CliView.h"

#include "cli/CliViewText.h"

#include "platform/LogText.h"
#include "reader/ControlIds.h"
#include "reader/DocumentFields.h"

#include <algorithm>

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

std::vector<std::string> CCliView::Pictures()
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> once;
    for (const auto& picture : m_pictures) {
        if (std::find(once.begin(), once.end(), picture.path) == once.end())
            once.push_back(picture.path);
    }
    return once;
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

void CCliView::PrintDocument(const std::string& label)
{
    if (!HasItemText(IDC_DOCUMENT))
        return;
    const DocumentFields fields = CurrentDocument(*this);
    std::lock_guard<std::mutex> guard(m_lock);
    if (DocumentText(fields).empty()) {
        std::fprintf(m_out, "%s:\n", label.c_str());
    } else if (fields.size() == 1) {
        const DocumentField& field = fields[0];
        const std::string value = EscapeCardValue(field.value);
        std::fprintf(m_out, "%s: %s\n", label.c_str(),
                     (field.label.empty() ? value : field.label + ": " + value).c_str());
    } else {
        std::fprintf(m_out, "%s:\n", label.c_str());
        for (const DocumentField& field : fields) {
            const std::string value = EscapeCardValue(field.value);
            std::fprintf(m_out, "%s\n", (field.label.empty() ? value : field.label + ": " + value).c_str());
        }
    }
    std::fflush(m_out);
}

void CCliView::PrintPictures()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A continuous read shows the same file every cycle: name it once.
    std::vector<std::string> printed;
    for (const auto& picture : m_pictures) {
        if (std::find(printed.begin(), printed.end(), picture.path) != printed.end())
            continue;
        printed.push_back(picture.path);
        std::fprintf(m_out, "image: %s\n", picture.path.c_str());
    }
    std::fflush(m_out);
}
