// The window as the logic sees it. CKovalenDlg implements it for the dialog,
// the command line implements it for headless runs. Every call may come from
// the read worker thread; implementations serialise them onto their own thread.
#pragma once

#include "reader/DocumentFields.h"

#include <PCSC/winscard.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

// Kept with the shared state by the read session (session/), which alone
// knows their types: it creates them on first use and gives the deleter.
struct ReadRunState;
class CReadReport;
template <class T>
using SessionOwned = std::unique_ptr<T, void (*)(T*)>;

// Shared session state: the members of the dialog that the UI thread and the
// read worker both use. A run's settings are not among them: the worker
// gets them as one ReadRequest (session/). m_strReader and m_strMrz (the
// key combo 1020 last gave) are changed and copied only under m_lock;
// m_nRunMode, the running worker's stop word, is one atomic word. The PC/SC context and card
// handle here are the UI thread's own: the read worker keeps a context of
// its own, as pcsc-lite wants one context per thread.
struct KovalenShared {
    std::mutex m_lock;
    SCARDCONTEXT m_hContext = 0;      // the UI thread's context
    SCARDHANDLE m_hCard = 0;          // the UI thread's connection
    // Held by the read worker for the whole of a read cycle and by a UI
    // command for the whole of its exchanges, so that neither puts its
    // commands into the other's card session.
    std::mutex m_cardGate;
    std::string m_strReader;
    std::string m_strMrz;
    int m_nMrzSel = -1;
    std::atomic<int> m_nRunMode{0};   // 0 stopped, 1 one pass, 2 continuous
    std::string m_strHolderName;      // worker thread only while it runs
    std::string m_strScriptPath;
    DocumentFields m_documentFields;  // what the document edit shows, as data (ShowDocument)
    std::thread m_hThread;            // the read worker of the last run

    // The read worker's bookkeeping and its timing report, made on first
    // use under m_sessionLock (see ReadRunStateOf and ReadReportOf).
    std::mutex m_sessionLock;
    SessionOwned<ReadRunState> m_pRunState{nullptr, nullptr};
    SessionOwned<CReadReport> m_pReport{nullptr, nullptr};

    std::pair<SCARDCONTEXT, std::string> ReaderSnapshot() {
        std::lock_guard<std::mutex> guard(m_lock);
        return {m_hContext, m_strReader};
    }
    std::string Reader() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_strReader;
    }
    std::string Mrz() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_strMrz;
    }
    void SetMrz(std::string key) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_strMrz = std::move(key);
    }
    DocumentFields DocumentFieldsSnapshot() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_documentFields;
    }
    void SetDocumentFields(DocumentFields fields) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_documentFields = std::move(fields);
    }
    // One of the session's parts (m_pRunState, m_pReport), made on first
    // use; instantiated where T is complete.
    template <class T>
    T& SessionPart(SessionOwned<T>& part) {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        if (!part)
            part = {new T, [](T* made) { delete made; }};
        return *part;
    }
};

// How a picture file is put into the picture control.
enum class PictureFit {
    Natural,      // the bitmap at its own size (identity photo)
    Stretch180x240, // stretched to 180 x 240 pixels on loading (JPEG 2000 face)
    FillControl,  // scaled smoothly to the control's client area (JPEG face)
};

class CKovalenView {
public:
    virtual ~CKovalenView() = default;

    // Log pane: append one text (line-end rule of the pane), or empty it.
    virtual void AppendLog(const char* text) = 0;
    virtual void ClearLog() = 0;

    // Text of a control (edit, static, combo edit field, button caption).
    virtual std::string GetItemText(int id) = 0;
    virtual void SetItemText(int id, const std::string& text) = 0;

    // Check state of a check box.
    virtual bool IsItemChecked(int id) = 0;

    // Picture control: show or hide, or load an image file into it.
    // A file that cannot be loaded leaves the control without an image.
    virtual void ShowItem(int id, bool show) = 0;
    virtual void SetPicture(int id, const std::string& path, PictureFit fit) = 0;

    // Combo boxes (reader list, MRZ history, script list), with the
    // semantics of the Windows combo messages of the same names.
    virtual void ComboResetContent(int id) = 0;
    virtual int ComboAddString(int id, const std::string& text) = 0;   // index added
    virtual int ComboGetCurSel(int id) = 0;                             // -1: none
    virtual void ComboSetCurSel(int id, int index) = 0;                 // out of range: none
    virtual std::string ComboGetLBText(int id, int index) = 0;
    // Case-insensitive prefix search starting after startAfter, wrapping
    // round; selects and returns the index found, or -1.
    virtual int ComboSelectString(int id, int startAfter, const std::string& prefix) = 0;

    // The standard file-open dialog owned by the window. True with the
    // chosen full path, false when the operator cancels.
    virtual bool AskOpenFileName(const std::string& filter, const std::string& defaultExtension,
                                 std::string* path) = 0;

    virtual KovalenShared& Shared() = 0;
};
