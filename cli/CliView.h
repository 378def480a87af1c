// The window interface for headless runs: the log pane goes to standard
// output as it is appended (CR LF printed as LF), other controls are kept
// and printed as labelled lines when the command ends. Control characters
// other than TAB, CR and LF are printed as \xNN (CliViewText.h).
#pragma once

#include "reader/KovalenView.h"
#include "platform/PostInfor.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CCliView final : public CKovalenView, public CWindowSystem {
public:
    explicit CCliView(std::FILE* out = stdout);
    ~CCliView() override;

    void AppendLog(const char* text) override;
    void ClearLog() override;
    std::string GetItemText(int id) override;
    void SetItemText(int id, const std::string& text) override;
    bool IsItemChecked(int id) override;
    void ShowItem(int id, bool show) override;
    void SetPicture(int id, const std::string& path, PictureFit fit) override;
    void ComboResetContent(int id) override;
    int ComboAddString(int id, const std::string& text) override;
    int ComboGetCurSel(int id) override;
    void ComboSetCurSel(int id, int index) override;
    std::string ComboGetLBText(int id, int index) override;
    int ComboSelectString(int id, int startAfter, const std::string& prefix) override;
    // Headless: no file dialog; the answer can be preset for a command.
    bool AskOpenFileName(const std::string& filter, const std::string& defaultExtension,
                         std::string* path) override;
    KovalenShared& Shared() override { return m_shared; }

    WindowHandle FindWindowByTitle(const char* title) override;
    bool PostText(WindowHandle window, std::uintptr_t wParam, char* text) override;

    void SetChecked(int id, bool checked);
    // Appends the posted texts that are waiting, in order (the dialog's
    // message loop does the same once a handler returns).
    void DispatchPosted();
    // Prints "label: text" for each control that a handler set, in the order
    // given; multi-line texts follow their label on lines of their own.
    void PrintControls(const std::vector<std::pair<int, std::string>>& labels);
    // Prints each line as it stands, LF after each.
    void PrintLines(const std::vector<std::string>& lines);
    // Prints "image: path" once for every picture file loaded, in order.
    void PrintPictures();
    // The entries of a combo box, in list order.
    std::vector<std::string> ComboItems(int id);

    // JSON output: the log is kept (LF line ends) instead of printed.
    void CaptureLog(bool capture);
    std::string CapturedLog();
    // What PrintControls and PrintPictures would print, as values.
    std::string ItemText(int id);   // CR LF as LF; empty when never set
    bool HasItemText(int id);
    std::vector<std::string> Pictures();   // each file once, in order

private:
    std::FILE* m_out;
    bool m_bCapture = false;
    std::string m_captured;
    std::mutex m_lock;
    KovalenShared m_shared;
    std::map<int, std::string> m_texts;
    std::map<int, bool> m_checked;
    std::vector<std::string> m_pictures;
    struct Combo {
        std::vector<std::string> items;
        int selection = -1;
        bool sorted = false;   // entries kept in case-insensitive order
    };
    Combo& ComboOf(int id);
    std::map<int, Combo> m_combos;
    std::vector<std::pair<std::uintptr_t, char*>> m_posted;
};
