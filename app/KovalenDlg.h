// The main dialog (template 102): the one window, the owner of the shared
// session state, and the window as the logic sees it. Handlers are thin:
// each forwards to the subsystem that owns the command.
#pragma once

#include "app/WorkQueue.h"
#include "reader/KovalenView.h"

#include <QDialog>
#include <QIcon>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

class QPlainTextEdit;
class QTabWidget;
class CDlgCard;
class CDlgPara;
class CDlgReports;

class CKovalenDlg : public QDialog, public CKovalenView {
    Q_OBJECT
public:
    explicit CKovalenDlg(QWidget* parent = nullptr);
    ~CKovalenDlg() override;

    // CKovalenView; callable from any thread.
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
    bool AskOpenFileName(const std::string& filter, const std::string& defaultExtension,
                         std::string* path) override;
    KovalenShared& Shared() override { return m_shared; }

    // The posted log text: wParam 0 appends text, other values clear.
    long OnPostInfor(std::uintptr_t wParam, const char* text);

    // Closing: stops the read worker, waits for it while serving its calls,
    // then releases the PC/SC session. Runs once.
    void done(int result) override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The read worker as closing sees it (overridable for tests).
    virtual void StopReadWorker();
    virtual bool ReadWorkerRunning();
    virtual void JoinWorker();
    void OnDestroy();

private:
    void OnInitDialog();
    void BindHandlers();
    template <typename T> T* Control(int id) const;

    template <typename F> void RunOnUi(F&& work);
    // Runs a handler that uses the card once no read cycle holds it; the
    // window keeps painting and serving the worker while it waits.
    void RunCardCommand(void (CKovalenDlg::*handler)());
    template <typename F> auto CallOnUi(F&& work) -> decltype(work());

    // Runs the work other threads handed over, in the order they did.
    Q_INVOKABLE void RunUiWork();

    void AppendToPane(const QString& text);
    void ShowPicture(int id, const QImage& image, PictureFit fit);

    // Handlers, bound in BindHandlers.
    void OnBnClickedDeviceInfo();
    void EnumerateReaders();
    void OnCbnSelchangeReader();
    void OnBnClickedClear();
    void OnBnClickedParamRead();
    void OnBnClickedParamWrite();
    void OnStnClickedSpeedHelp();
    void OnBnClickedRfRead();
    void OnBnClickedRfWrite();
    void OnStnClickedRfHelp(int labelId);
    void OnCbnDropdownScript();
    void OnCbnSelchangeScript();
    void OnBnClickedExecute();
    void OnCbnDropdownMrz();
    void OnCbnSelchangeMrz();
    void OnBnClickedRead();
    void OnBnClickedTest();
    void OnBnClickedCardInfo() {}   // hidden "卡信息": no action

    KovalenShared m_shared;
    QIcon m_hIcon;
    std::map<int, QWidget*> m_controls;
    QTabWidget* m_tab = nullptr;
    QPlainTextEdit* m_editLog = nullptr;
    CDlgCard* m_pageCard = nullptr;
    CDlgPara* m_pagePara = nullptr;
    bool m_bDestroyed = false;
    CDlgReports* m_pReports = nullptr;   // progress, presence, timing, ATR decode (owned as a child)
    // Work for the UI thread from other threads. The queue and its lock are
    // ours, so the hand-over is one that ThreadSanitizer sees; Qt carries
    // only the wake-up, which holds no data.
    CWorkQueue m_uiWork;
};

template <typename T> T* CKovalenDlg::Control(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : qobject_cast<T*>(it->second);
}

// A setter: done at once on the UI thread, otherwise queued to it in order.
template <typename F> void CKovalenDlg::RunOnUi(F&& work)
{
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    m_uiWork.Push(std::forward<F>(work));
    QMetaObject::invokeMethod(this, "RunUiWork", Qt::QueuedConnection);
}

// A getter: done at once on the UI thread, otherwise the caller waits for
// the UI thread to answer (closing keeps serving such calls).
template <typename F> auto CKovalenDlg::CallOnUi(F&& work) -> decltype(work())
{
    if (QThread::currentThread() == thread())
        return work();
    using Result = decltype(work());
    std::mutex lock;
    std::condition_variable answered;
    std::optional<Result> result;
    RunOnUi([&] {
        Result value = work();
        std::lock_guard<std::mutex> guard(lock);
        result = std::move(value);
        answered.notify_one();
    });
    std::unique_lock<std::mutex> guard(lock);
    answered.wait(guard, [&] { return result.has_value(); });
    return std::move(*result);
}
