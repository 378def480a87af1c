// The operator reports of the dialog, beside the dialog's own controls: the
// progress of the file being read and the card-present indication in the
// free area below the passport group, the reader list following readers
// plugged in and out, the timing lines and the ATR decode when config.ini
// asks for them ([Display] Timing=1, AtrDecode=1), and the summary of a
// continuous read when it stops. Nothing here changes what the dialog's own
// handlers log.
#pragma once

#include "app/WorkQueue.h"
#include "platform/Profile.h"
#include "reader/ReaderMonitor.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CKovalenView;
class CReadReport;
class QLabel;
class QProgressBar;
class QWidget;
struct DialogUnits;

// config.ini [Display]: the reports the operator asked for.
struct DisplayOptions {
    bool timing = false;
    bool atrDecode = false;
};
DisplayOptions ReadDisplayOptions(const std::string& configPath = kConfigPath);

class CDlgReports final : public QObject {
    Q_OBJECT
public:
    // deviceInfoButton: button 1002, whose handler has been bound already
    // (the decode is logged after it).
    CDlgReports(QWidget* dialog, CKovalenView& view, const DialogUnits& units, QObject* deviceInfoButton);
    ~CDlgReports() override;

    // Runs the work handed over by other threads, in order, on the UI thread.
    Q_INVOKABLE void RunPosted();

private:
    // From the worker's or the monitor's thread: the hand-over is a queue of
    // our own under a lock, so that ThreadSanitizer sees it; Qt carries only
    // the wake-up.
    void Post(std::function<void()> work);
    void ShowProgress(const QString& name, std::uint32_t done, std::uint32_t total);
    void ShowPresence(const ReaderPresence& presence);
    void ShowCardPresent();
    void LogAtrDecode();

    QWidget* m_dialog;
    CKovalenView& m_view;
    CReadReport& m_report;
    QProgressBar* m_progress = nullptr;
    QLabel* m_cardPresent = nullptr;
    ReaderPresence m_presence;   // the last the monitor told
    CWorkQueue m_posted;
    std::unique_ptr<CReaderMonitor> m_monitor;   // last: its thread ends first
};
