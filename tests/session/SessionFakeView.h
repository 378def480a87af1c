// A window that records what the read session shows in it.
#pragma once

#include "reader/KovalenView.h"

#include <map>
#include <string>
#include <vector>

// Stands in for the window in session tests by keeping what it is told in public containers, which
// a test can fill beforehand and inspect afterwards. Texts, check marks and combo boxes keep their
// latest state by control id, while the log, pictures and show calls are kept in call order.
class CSessionFakeView final : public CKovalenView {
public:
    struct Picture {
        int id;
        std::string path;
        PictureFit fit;
    };
    struct Combo {
        std::vector<std::string> items;
        int selection = -1;
    };

    std::vector<std::string> m_log;
    std::map<int, std::string> m_texts;
    std::map<int, bool> m_checked;
    // A history, not a state: repeated calls for one id stay, and the last entry tells whether the
    // item is visible.
    std::vector<std::pair<int, bool>> m_shown;
    std::vector<Picture> m_pictures;
    std::map<int, Combo> m_combos;

    void AppendLog(const char* text) override { m_log.emplace_back(text ? text : ""); }
    void ClearLog() override { m_log.clear(); }
    // An id that was never set reads as an empty text, and the lookup adds it to the map, so the
    // map's size does not count the texts set.
    std::string GetItemText(int id) override { return m_texts[id]; }
    void SetItemText(int id, const std::string& text) override { m_texts[id] = text; }
    bool IsItemChecked(int id) override { return m_checked[id]; }
    void ShowItem(int id, bool show) override { m_shown.emplace_back(id, show); }
    void SetPicture(int id, const std::string& path, PictureFit fit) override
    {
        m_pictures.push_back({id, path, fit});
    }
    void ComboResetContent(int id) override { m_combos[id] = Combo{}; }
    int ComboAddString(int id, const std::string& text) override
    {
        m_combos[id].items.push_back(text);
        return static_cast<int>(m_combos[id].items.size()) - 1;
    }
    int ComboGetCurSel(int id) override { return m_combos[id].selection; }
    void ComboSetCurSel(int id, int index) override
    {
        Combo& combo = m_combos[id];
        // An index outside the list clears the selection: with 2 items, index 2 gives -1.
        combo.selection = index >= 0 && index < static_cast<int>(combo.items.size()) ? index : -1;
    }
    std::string ComboGetLBText(int id, int index) override
    {
        const Combo& combo = m_combos[id];
        return index >= 0 && index < static_cast<int>(combo.items.size()) ? combo.items[index] : std::string();
    }
    int ComboSelectString(int, int, const std::string&) override { return -1; }
    bool AskOpenFileName(const std::string&, const std::string&, std::string*) override { return false; }
    KovalenShared& Shared() override { return m_shared; }

private:
    KovalenShared m_shared;
};
