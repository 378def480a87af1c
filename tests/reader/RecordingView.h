// A window that records what the reader commands show in it.
#pragma once

#include "reader/ControlIds.h"
#include "reader/KovalenView.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// Holds one combo box only: the combo methods ignore the id, so filling a second one would mix its
// items with the readers. Checkboxes, pictures and the file dialog answer no or do nothing.
class CRecordingView final : public CKovalenView {
public:
    std::vector<std::string> m_log;   // each AppendLog text as given
    std::map<int, std::string> m_texts;
    std::vector<std::string> m_readers;   // combo 1000, kept sorted like the dialog's
    int m_nReaderSel = -1;

    void AppendLog(const char* text) override { m_log.emplace_back(text ? text : ""); }
    void ClearLog() override { m_log.clear(); }
    // operator[] adds an empty text for an id not set before, so m_texts may hold ids that were
    // merely read.
    std::string GetItemText(int id) override { return m_texts[id]; }
    void SetItemText(int id, const std::string& text) override { m_texts[id] = text; }
    bool IsItemChecked(int) override { return false; }
    void ShowItem(int, bool) override {}
    void SetPicture(int, const std::string&, PictureFit) override {}
    void ComboResetContent(int) override
    {
        m_readers.clear();
        m_nReaderSel = -1;
    }
    int ComboAddString(int, const std::string& text) override
    {
        // Inserting after equal texts keeps the list sorted; "Reader B" into {Reader A, Reader C}
        // returns index 1. The selection index is not shifted, so select after filling.
        const auto place = std::upper_bound(m_readers.begin(), m_readers.end(), text);
        return static_cast<int>(m_readers.insert(place, text) - m_readers.begin());
    }
    int ComboGetCurSel(int) override { return m_nReaderSel; }
    void ComboSetCurSel(int, int index) override
    {
        // An index outside the list, -1 included, clears the selection.
        m_nReaderSel = index >= 0 && index < static_cast<int>(m_readers.size()) ? index : -1;
    }
    std::string ComboGetLBText(int, int index) override
    {
        return index >= 0 && index < static_cast<int>(m_readers.size()) ? m_readers[index] : std::string();
    }
    int ComboSelectString(int, int, const std::string&) override { return -1; }
    bool AskOpenFileName(const std::string&, const std::string&, std::string*) override { return false; }
    KovalenShared& Shared() override { return m_shared; }

private:
    KovalenShared m_shared;
};
