/*
 * Shows a headless command's window on a stdio stream. Log text is normalised, escaped and then
 * printed, collapsed or captured, while the texts of other controls stay in memory until a Print
 * method writes them. Posted text waits in a queue and reaches AppendLog only when DispatchPosted
 * runs. m_lock guards the stream and the shared state and is not recursive, so a method that holds
 * it must not call another that takes it.
 */
#include "cli/CliView.h"

#include "cli/CliViewText.h"

#include "platform/LogText.h"
#include "reader/ControlIds.h"
#include "reader/DocumentFields.h"

#include <algorithm>
#include <cstdlib>

#include <unistd.h>

namespace {

// The hex code after "Error 0x" or "请放卡 0x" in a log text; 0 for none.
long PcscErrorIn(const std::string& text)
{
    for (const char* marker : {"Error 0x", "\xE8\xAF\xB7\xE6\x94\xBE\xE5\x8D\xA1 0x"}) {
        const std::size_t at = text.find(marker);
        if (at == std::string::npos)
            continue;
        // At most eight digits are taken, so hex letters in the text behind the code cannot run
        // into it.
        const std::string digits = text.substr(at + std::string(marker).size(), 8);
        char* end = nullptr;
        const unsigned long code = std::strtoul(digits.c_str(), &end, 16);
        // Accepts 0x8010xxxx alone, the range of PC/SC errors: 0x80100069 passes, 0x00000000 does
        // not. end stays at the start when no digit followed the marker, and the next marker is
        // tried.
        if (end != digits.c_str() && (code & 0xFFFF0000ul) == 0x80100000ul)
            return static_cast<long>(code);
    }
    return 0;
}

// Drops a CR only in front of an LF; a lone CR stays, so "a\r\nb\rc" becomes "a\nb\rc".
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

CCliView::CCliView(std::FILE* out) : m_out(out), m_bTerminal(out && isatty(fileno(out)) == 1)
{
    SetWindowSystem(this);
}

CCliView::~CCliView()
{
    // Unregistered before the queue is freed. The view owns each text that PostText accepted and
    // DispatchPosted has not taken yet.
    SetWindowSystem(nullptr);
    for (auto& [wParam, text] : m_posted)
        delete[] text;
}

void CCliView::AppendLog(const char* text)
{
    // Normalised once, up front, so the code search, the repeat check and the captured log all
    // work on the same form.
    const std::string line = EscapeControlCharacters(CrLfToLf(ApplyLogLineEnd(text)));
    const long code = PcscErrorIn(line);
    std::lock_guard<std::mutex> guard(m_lock);
    // Stored ahead of the repeat check, so a collapsed line still counts for LastPcscError. A line
    // without a code leaves the earlier one standing.
    if (code != 0)
        m_lastPcscError = code;
    const bool waiting = m_bCollapse && line.rfind("\xE8\xAF\xB7\xE6\x94\xBE\xE5\x8D\xA1 0x", 0) == 0;
    // A repeat is counted and dropped, while capturing too. The first line shows no count; the
    // second makes m_nRepeats 1 and redraws the row with "(2)".
    if (waiting && line == m_waitingLine) {
        ++m_nRepeats;
        if (m_bTerminal && !m_bCapture) {
            // Cut at the LF: printing it would move the cursor off the row that the next repeat
            // has to overwrite.
            const std::string shown = line.substr(0, line.find('\n'));
            std::fprintf(m_out, "\r\033[K%s (%d)", shown.c_str(), m_nRepeats + 1);
            std::fflush(m_out);
        }
        return;
    }
    // Any other line clears the remembered one, so the same waiting line is shown afresh after it.
    m_waitingLine = waiting ? line : std::string();
    m_nRepeats = 0;
    if (m_bCapture) {
        m_captured += line;
        return;
    }
    // The live line still lacks its LF; without this one the new text would run on in the same
    // row.
    if (m_bLiveOpen)
        std::fputc('\n', m_out);
    m_bLiveOpen = false;
    if (waiting && m_bTerminal && !line.empty() && line.back() == '\n') {
        // Live: the line end comes with the next line, or at the end.
        std::fwrite(line.data(), 1, line.size() - 1, m_out);
        m_bLiveOpen = true;
    } else {
        std::fwrite(line.data(), 1, line.size(), m_out);
    }
    std::fflush(m_out);
}

void CCliView::CollapseWaitingLines(bool collapse)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bCollapse = collapse;
    // The Print methods do not look at m_bLiveOpen, so collapsing has to be turned off before they
    // run, or their first line lands behind the live one.
    if (!collapse && m_bLiveOpen) {
        std::fputc('\n', m_out);
        std::fflush(m_out);
        m_bLiveOpen = false;
    }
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
        // A linear search keeps the order in which the files were first loaded.
        if (std::find(once.begin(), once.end(), picture.path) == once.end())
            once.push_back(picture.path);
    }
    return once;
}

long CCliView::LastPcscError()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastPcscError;
}

// The view stands for the main window alone, with its own address as the handle; a null or
// different title finds nothing.
WindowHandle CCliView::FindWindowByTitle(const char* title)
{
    return title && std::string(title) == kMainWindowTitle ? static_cast<WindowHandle>(this) : nullptr;
}

// On true the view owns text and later frees it with delete[], so it must come from new[]. On
// false the text is untouched and stays with the caller.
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
        // Swapped out under the lock and worked off without it, because AppendLog takes the same
        // mutex. Texts posted meanwhile wait for the next call.
        std::lock_guard<std::mutex> guard(m_lock);
        posted.swap(m_posted);
    }
    for (auto& [wParam, text] : posted) {
        // Only texts with wParam 0 go to the log; the others are freed unseen.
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
        // A control that was never set is skipped, whereas one set to empty text still prints its
        // bare label.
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
    // Fetched before the lock is taken: CurrentDocument is handed the view, and a method such as
    // ItemText would deadlock if called with m_lock held.
    const DocumentFields fields = CurrentDocument(*this);
    std::lock_guard<std::mutex> guard(m_lock);
    if (DocumentText(fields).empty()) {
        std::fprintf(m_out, "%s:\n", label.c_str());
    } else if (fields.size() == 1) {
        // A single field follows the label on its row, several go below it. A field without a
        // label of its own prints just its value.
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
