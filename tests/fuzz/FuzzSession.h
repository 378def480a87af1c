// What the harnesses share around the code under test: a window that keeps
// nothing, a scratch working directory, and one read run of the worker.
#pragma once

#include "reader/KovalenView.h"

#include <string>

// A window that drops everything shown in it.
class CFuzzView final : public CKovalenView {
public:
    void AppendLog(const char*) override {}
    void ClearLog() override {}
    std::string GetItemText(int) override { return {}; }
    void SetItemText(int, const std::string&) override {}
    bool IsItemChecked(int) override { return false; }
    void ShowItem(int, bool) override {}
    void SetPicture(int, const std::string&, PictureFit) override {}
    void ComboResetContent(int) override {}
    int ComboAddString(int, const std::string&) override { return 0; }
    int ComboGetCurSel(int) override { return -1; }
    void ComboSetCurSel(int, int) override {}
    std::string ComboGetLBText(int, int) override { return {}; }
    int ComboSelectString(int, int, const std::string&) override { return -1; }
    bool AskOpenFileName(const std::string&, const std::string&, std::string*) override { return false; }
    KovalenShared& Shared() override { return m_shared; }

private:
    KovalenShared m_shared;
};

// The one window of the process, with the fuzz reader as its reader.
CFuzzView& FuzzWindow();

// Makes a private scratch directory (with Logs/) the working directory, once;
// it is removed when the process exits normally.
void EnterScratchDirectory();

// One read run (a single pass) of the read worker on the calling thread,
// in this window on the fuzz reader, with kFuzzMrzKey as the key.
void RunWorkerOnce(CKovalenView& view);
// The same in FuzzWindow(); the final log it leaves is removed.
void RunOneRead();

// Writes a file of the working directory whole.
void WriteScratchFile(const std::string& name, const std::string& bytes);
