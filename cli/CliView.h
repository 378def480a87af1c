// The window interface for headless runs: the log pane goes to standard
// output as it is appended (CR LF printed as LF), other controls are kept
// in memory (CMemoryView) and printed as labelled lines when the command
// ends. Control characters other than TAB, CR and LF are printed as \xNN
// (CliViewText.h). The file dialog answers as CMemoryView's does: no file
// unless one is preset.
#pragma once

#include "reader/MemoryView.h"
#include "platform/PostInfor.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

class CCliView final : public CMemoryView, public CWindowSystem {
public:
    explicit CCliView(std::FILE* out = stdout);
    ~CCliView() override;

    void AppendLog(const char* text) override;
    // Waiting for a card: a waiting line ("请放卡 0x...") that repeats the one
    // before is not printed again. On a terminal the line stays live and
    // counts its repeats in place; elsewhere it is printed once per change.
    // Off by default (the read turns it on); the captured (JSON) log is
    // collapsed the same way.
    void CollapseWaitingLines(bool collapse);

    WindowHandle FindWindowByTitle(const char* title) override;
    bool PostText(WindowHandle window, std::uintptr_t wParam, char* text) override;

    // Appends the posted texts that are waiting, in order (the dialog's
    // message loop does the same once a handler returns).
    void DispatchPosted();
    // Prints "label: text" for each control that a handler set, in the order
    // given; multi-line texts follow their label on lines of their own.
    void PrintControls(const std::vector<std::pair<int, std::string>>& labels);
    // Prints the document edit as "label:" and its lines, built from the
    // document's fields (reader/DocumentFields.h) with each value escaped
    // whole (EscapeCardValue): a line break in card data cannot make a line
    // of its own. Nothing when the edit was never set.
    void PrintDocument(const std::string& label);
    // Prints each line as it stands, LF after each.
    void PrintLines(const std::vector<std::string>& lines);
    // Prints "image: path" once for every picture file loaded, in order.
    void PrintPictures();

    // JSON output: the log is kept (LF line ends) instead of printed.
    void CaptureLog(bool capture);
    std::string CapturedLog();
    // What PrintControls and PrintPictures would print, as values.
    std::string ItemText(int id);   // CR LF as LF; empty when never set
    std::vector<std::string> Pictures();   // each file once, in order
    // The code of the last "SCard... Error 0x..." or "请放卡 0x..." log
    // line, for the diagnostics on standard error; 0 when none was logged.
    long LastPcscError();

private:
    std::FILE* m_out;
    bool m_bCapture = false;
    std::string m_captured;
    long m_lastPcscError = 0;
    bool m_bCollapse = false;
    bool m_bTerminal = false;
    std::string m_waitingLine;   // the waiting line shown last, while no other followed
    int m_nRepeats = 0;
    bool m_bLiveOpen = false;   // a live line without its line end is on the terminal
    std::vector<std::pair<std::uintptr_t, char*>> m_posted;
};
