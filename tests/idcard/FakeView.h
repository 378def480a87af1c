// A window that records what the identity-card code shows in it.
#pragma once

#include "reader/KovalenView.h"

#include <map>
#include <string>
#include <vector>

// Setters record into public members that a test reads afterwards, while the queries answer like
// an untouched dialog: nothing checked, no combo selection, no file chosen.
class CFakeView final : public CKovalenView {
public:
    struct Picture {
        int id;
        std::string path;
        PictureFit fit;
    };

    std::vector<std::string> m_log;
    std::map<int, std::string> m_texts;
    // Calls in order, hides included, so one id can appear several times.
    std::vector<std::pair<int, bool>> m_shown;
    std::vector<Picture> m_pictures;

    void AppendLog(const char* text) override { m_log.emplace_back(text); }
    // Drops the recorded lines too, so a test sees just what was logged after the last clear.
    void ClearLog() override { m_log.clear(); }
    // Reading an id that was not set inserts an empty text for it, so m_texts can also hold ids
    // that were merely queried.
    std::string GetItemText(int id) override { return m_texts[id]; }
    void SetItemText(int id, const std::string& text) override { m_texts[id] = text; }
    bool IsItemChecked(int) override { return false; }
    void ShowItem(int id, bool show) override { m_shown.emplace_back(id, show); }
    void SetPicture(int id, const std::string& path, PictureFit fit) override
    {
        m_pictures.push_back({id, path, fit});
    }
    void ComboResetContent(int) override {}
    int ComboAddString(int, const std::string&) override { return -1; }
    int ComboGetCurSel(int) override { return -1; }
    void ComboSetCurSel(int, int) override {}
    std::string ComboGetLBText(int, int) override { return {}; }
    int ComboSelectString(int, int, const std::string&) override { return -1; }
    bool AskOpenFileName(const std::string&, const std::string&, std::string*) override
    {
        return false;
    }
    KovalenShared& Shared() override { return m_shared; }

private:
    KovalenShared m_shared;
};
