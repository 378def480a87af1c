// A window for the script choice handlers: combo boxes with the Windows
// semantics they rely on, a file dialog with a preset answer, and the log.
#pragma once

#include "reader/KovalenView.h"

#include <map>
#include <string>
#include <vector>

class CFakeScriptView final : public CKovalenView {
public:
    struct Combo {
        std::vector<std::string> items;
        int selection = -1;
    };

    std::vector<std::string> m_log;
    std::map<int, Combo> m_combos;
    bool m_fileChosen = false;          // the file dialog's answer
    std::string m_chosenPath;
    std::vector<std::string> m_fileDialogs;   // "filter|ext" of each dialog shown

    void AppendLog(const char* text) override { m_log.emplace_back(text ? text : ""); }
    void ClearLog() override { m_log.clear(); }
    std::string GetItemText(int) override { return {}; }
    void SetItemText(int, const std::string&) override {}
    bool IsItemChecked(int) override { return false; }
    void ShowItem(int, bool) override {}
    void SetPicture(int, const std::string&, PictureFit) override {}
    void ComboResetContent(int id) override { m_combos[id] = Combo(); }
    int ComboAddString(int id, const std::string& text) override;
    int ComboGetCurSel(int id) override { return m_combos[id].selection; }
    void ComboSetCurSel(int id, int index) override;
    std::string ComboGetLBText(int id, int index) override;
    int ComboSelectString(int id, int startAfter, const std::string& prefix) override;
    bool AskOpenFileName(const std::string& filter, const std::string& defaultExtension,
                         std::string* path) override;
    KovalenShared& Shared() override { return m_shared; }

    // Picks the item with this text, as the operator does in the list.
    void Choose(int id, const std::string& text);
    std::string SelectedText(int id);

private:
    KovalenShared m_shared;
};
