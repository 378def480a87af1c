// A window kept in memory: texts, check states, combo boxes, shown and
// hidden controls, loaded pictures and (unless quiet) the log lines, each as
// the logic gave it. The command line prints from it; tests read it back.
// Every call takes the view's lock, as the read worker calls from its thread.
#pragma once

#include "reader/KovalenView.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CMemoryView : public CKovalenView {
public:
    struct Picture {
        int id;
        std::string path;
        PictureFit fit;
    };

    // Quiet: log lines, shown items and pictures are dropped as they come,
    // for runs that measure or fuzz the read rather than what it shows.
    enum class Record { Everything, Quiet };
    explicit CMemoryView(Record record = Record::Everything) : m_record(record) {}

    void AppendLog(const char* text) override;
    void ClearLog() override;
    std::string GetItemText(int id) override;
    void SetItemText(int id, const std::string& text) override;
    bool IsItemChecked(int id) override;
    void ShowItem(int id, bool show) override;
    void SetPicture(int id, const std::string& path, PictureFit fit) override;
    // The reader list keeps its entries in case-insensitive order, as the
    // dialog's sorted combo does; the others keep the order of adding. A
    // selection shows the entry's text in the combo's edit field.
    void ComboResetContent(int id) override;
    int ComboAddString(int id, const std::string& text) override;
    int ComboGetCurSel(int id) override;
    void ComboSetCurSel(int id, int index) override;
    std::string ComboGetLBText(int id, int index) override;
    int ComboSelectString(int id, int startAfter, const std::string& prefix) override;
    // Answers with the preset choice (none unless set by PresetFileChoice).
    bool AskOpenFileName(const std::string& filter, const std::string& defaultExtension,
                         std::string* path) override;
    KovalenShared& Shared() override { return m_shared; }

    // The operator's side: a check box ticked, a list entry picked (none
    // when no entry has this text), the file dialog's next answers.
    void SetChecked(int id, bool checked);
    void Choose(int id, const std::string& text);
    void PresetFileChoice(bool chosen, std::string path = {});

    // What was shown, in order.
    std::vector<std::string> Log();   // each AppendLog text as given
    std::map<int, std::string> ItemTexts();
    bool HasItemText(int id);
    std::vector<std::pair<int, bool>> Shown();
    std::vector<Picture> PictureLoads();
    std::vector<std::string> ComboItems(int id);
    std::string SelectedText(int id);   // empty when nothing is selected
    std::vector<std::string> FileDialogs();   // "filter|extension" of each one asked

protected:
    bool Quiet() const { return m_record == Record::Quiet; }

    std::mutex m_lock;   // guards everything below
    std::map<int, std::string> m_texts;
    std::vector<Picture> m_pictures;

private:
    struct Combo {
        std::vector<std::string> items;
        int selection = -1;
        bool sorted = false;
    };
    Combo& ComboOf(int id);

    const Record m_record;
    KovalenShared m_shared;
    std::vector<std::string> m_log;
    std::map<int, bool> m_checked;
    std::vector<std::pair<int, bool>> m_shown;
    std::map<int, Combo> m_combos;
    bool m_fileChosen = false;
    std::string m_chosenPath;
    std::vector<std::string> m_fileDialogs;
};
