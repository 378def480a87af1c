/*
 * Plays the combo boxes and the file dialog from memory. Each combo is an item list with a
 * selection index, made empty when its id is first used. Handlers fill and select through the
 * Combo methods, while a test picks with Choose and reads the outcome with SelectedText.
 */
#include "tests/script/FakeScriptView.h"

#include <algorithm>
#include <cctype>

int CFakeScriptView::ComboAddString(int id, const std::string& text)
{
    auto& items = m_combos[id].items;
    items.push_back(text);
    return static_cast<int>(items.size()) - 1;
}

void CFakeScriptView::ComboSetCurSel(int id, int index)
{
    Combo& combo = m_combos[id];
    combo.selection = index >= 0 && index < static_cast<int>(combo.items.size()) ? index : -1;
}

std::string CFakeScriptView::ComboGetLBText(int id, int index)
{
    const Combo& combo = m_combos[id];
    return index >= 0 && index < static_cast<int>(combo.items.size()) ? combo.items[index] : std::string();
}

// Ignores case and starts after startAfter, wrapping round: with three items, -1 tries 0, 1, 2 and
// 1 tries 2, 0, 1. A miss leaves the selection as it was, and with an empty list the loop never
// gets to the % by zero.
int CFakeScriptView::ComboSelectString(int id, int startAfter, const std::string& prefix)
{
    Combo& combo = m_combos[id];
    const int count = static_cast<int>(combo.items.size());
    const auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    for (int step = 1; step <= count; ++step) {
        const int index = (startAfter + step) % count;
        const std::string& item = combo.items[index];
        if (item.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), item.begin(), same)) {
            combo.selection = index;
            return index;
        }
    }
    return -1;
}

bool CFakeScriptView::AskOpenFileName(const std::string& filter, const std::string& defaultExtension,
                                      std::string* path)
{
    // Recorded even when the dialog is cancelled; *path is written only when a file was chosen.
    m_fileDialogs.push_back(filter + "|" + defaultExtension);
    if (m_fileChosen)
        *path = m_chosenPath;
    return m_fileChosen;
}

// Matches the whole text, case included, and an unknown text clears the selection.
void CFakeScriptView::Choose(int id, const std::string& text)
{
    const auto& items = m_combos[id].items;
    const auto it = std::find(items.begin(), items.end(), text);
    m_combos[id].selection = it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

std::string CFakeScriptView::SelectedText(int id)
{
    return ComboGetLBText(id, m_combos[id].selection);
}
