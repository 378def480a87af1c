/*
 * Answers the view calls from maps and vectors instead of real controls. Texts, check states and
 * combos can be overwritten and read back, while log lines, shown items, pictures and file dialog
 * requests pile up in call order. The public methods lock m_lock themselves and must not call one
 * another, since a std::mutex cannot be locked twice by one thread; shared work belongs in helpers
 * such as ComboOf that expect the lock to be held. Selecting a combo entry also writes m_texts, so
 * GetItemText then returns the entry's text.
 */
#include "reader/MemoryView.h"

#include "reader/ControlIds.h"

#include <algorithm>
#include <cctype>

namespace {

// The cast through unsigned char matters: std::tolower is undefined for negative values other than
// EOF, which bytes above 0x7F would be where char is signed.
char Lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Case-insensitive order of the sorted combo boxes.
bool LessNoCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
}

// The size test has to come first, because std::equal reads prefix.size() characters from item. An
// empty prefix matches every item.
bool StartsWithNoCase(const std::string& item, const std::string& prefix)
{
    return item.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), item.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

} // namespace

void CMemoryView::AppendLog(const char* text)
{
    // Tested without the lock: m_record is const and set by the constructor.
    if (Quiet())
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    // A null text is kept as an empty line, as a std::string must not be built from a null
    // pointer.
    m_log.emplace_back(text ? text : "");
}

void CMemoryView::ClearLog()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_log.clear();
}

std::string CMemoryView::GetItemText(int id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Looked up with find, because operator[] would add an empty entry and HasItemText would then
    // report a text that was never set.
    auto it = m_texts.find(id);
    return it == m_texts.end() ? std::string() : it->second;
}

void CMemoryView::SetItemText(int id, const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_texts[id] = text;
}

bool CMemoryView::IsItemChecked(int id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_checked.find(id);
    return it != m_checked.end() && it->second;
}

void CMemoryView::SetChecked(int id, bool checked)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_checked[id] = checked;
}

void CMemoryView::ShowItem(int id, bool show)
{
    if (Quiet())
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_shown.emplace_back(id, show);
}

void CMemoryView::SetPicture(int id, const std::string& path, PictureFit fit)
{
    if (Quiet())
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_pictures.push_back({id, path, fit});
}

// Finds the combo or creates it on first use, when its sorting is fixed by the id. The caller must
// hold m_lock. The reference stays valid when other combos are added, as std::map does not move
// its elements.
CMemoryView::Combo& CMemoryView::ComboOf(int id)
{
    auto [it, added] = m_combos.try_emplace(id);
    if (added)
        it->second.sorted = id == IDC_READER_LIST;
    return it->second;
}

void CMemoryView::ComboResetContent(int id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto& combo = ComboOf(id);
    // Entries and selection go together, since a selection left behind would index into an empty
    // vector. The text in m_texts stays.
    combo.items.clear();
    combo.selection = -1;
}

int CMemoryView::ComboAddString(int id, const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto& combo = ComboOf(id);
    auto place = combo.items.end();
    // upper_bound places a new entry after those equal to it apart from case: adding "acs" to
    // {"ACS", "Omni"} gives index 1. An unsorted combo appends.
    if (combo.sorted)
        place = std::upper_bound(combo.items.begin(), combo.items.end(), text, LessNoCase);
    return static_cast<int>(combo.items.insert(place, text) - combo.items.begin());
}

int CMemoryView::ComboGetCurSel(int id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return ComboOf(id).selection;
}

void CMemoryView::ComboSetCurSel(int id, int index)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto& combo = ComboOf(id);
    const bool inRange = index >= 0 && index < static_cast<int>(combo.items.size());
    // An index out of range, such as 0 on an empty list, clears the selection but leaves the edit
    // text as it was.
    combo.selection = inRange ? index : -1;
    if (inRange)
        m_texts[id] = combo.items[index];
}

std::string CMemoryView::ComboGetLBText(int id, int index)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto& combo = ComboOf(id);
    // An index past the end gives an empty string, which callers can use to find the end of the
    // list.
    if (index < 0 || index >= static_cast<int>(combo.items.size()))
        return {};
    return combo.items[index];
}

int CMemoryView::ComboSelectString(int id, int startAfter, const std::string& prefix)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto& combo = ComboOf(id);
    const int count = static_cast<int>(combo.items.size());
    for (int step = 1; step <= count; ++step) {
        // The search starts after startAfter, wraps round and tries that entry last: with 3
        // entries and startAfter 1 the order is 2, 0, 1, and with -1 it is 0, 1, 2. On an empty
        // list the loop body never runs, so there is no division by zero.
        const int index = ((startAfter < 0 ? -1 : startAfter) + step) % count;
        if (StartsWithNoCase(combo.items[index], prefix)) {
            combo.selection = index;
            m_texts[id] = combo.items[index];
            return index;
        }
    }
    // Without a match both the selection and the edit text stay as they were.
    return -1;
}

void CMemoryView::Choose(int id, const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto& combo = ComboOf(id);
    // The whole text must match, case included, unlike in ComboSelectString. Among equal entries
    // the first is taken.
    const auto it = std::find(combo.items.begin(), combo.items.end(), text);
    combo.selection = it == combo.items.end() ? -1 : static_cast<int>(it - combo.items.begin());
    if (it != combo.items.end())
        m_texts[id] = text;
}

bool CMemoryView::AskOpenFileName(const std::string& filter, const std::string& defaultExtension,
                                  std::string* path)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The request is recorded whether or not a file is then chosen. *path is written only when one
    // is.
    m_fileDialogs.push_back(filter + "|" + defaultExtension);
    if (m_fileChosen)
        *path = m_chosenPath;
    return m_fileChosen;
}

void CMemoryView::PresetFileChoice(bool chosen, std::string path)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The preset is not used up by a question: it answers each AskOpenFileName until it is
    // replaced.
    m_fileChosen = chosen;
    m_chosenPath = std::move(path);
}

std::vector<std::string> CMemoryView::Log()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The copy is made before the guard is released, so the caller can go through it while other
    // threads keep logging.
    return m_log;
}

std::map<int, std::string> CMemoryView::ItemTexts()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_texts;
}

bool CMemoryView::HasItemText(int id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_texts.count(id) != 0;
}

std::vector<std::pair<int, bool>> CMemoryView::Shown()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_shown;
}

std::vector<CMemoryView::Picture> CMemoryView::PictureLoads()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pictures;
}

std::vector<std::string> CMemoryView::ComboItems(int id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return ComboOf(id).items;
}

std::string CMemoryView::SelectedText(int id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto& combo = ComboOf(id);
    // No range check is needed: selection is either -1 or an index that was valid when set, and
    // entries are removed only by ComboResetContent, which sets it to -1.
    return combo.selection < 0 ? std::string() : combo.items[combo.selection];
}

std::vector<std::string> CMemoryView::FileDialogs()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_fileDialogs;
}
