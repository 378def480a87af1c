// The main dialog: construction, start-up, painting, posted texts, closing.
#include "app/KovalenDlg.h"

#include "app/DialogBuilder.h"
#include "app/DlgPages.h"
#include "app/DlgReports.h"
#include "app/PostInforEvent.h"

#include "platform/PostInfor.h"
#include "reader/ControlIds.h"
#include "reader/ReaderSession.h"
#include "res/AppIcon.h"
#include "session/ReadSession.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <mutex>

namespace {

constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

bool IsEnterKey(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

CKovalenDlg::CKovalenDlg(QWidget* parent) : QDialog(parent, kDialogFlags)
{
    m_hIcon = LoadAppIcon();
    const DialogTemplate& dialogTemplate = MainDialogTemplate();
    setWindowTitle(QString::fromUtf8(dialogTemplate.caption));
    setFont(DialogFont(dialogTemplate));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, DialogBackground());
    setPalette(colours);

    const DialogUnits units = MeasureDialogUnits(font());
    setFixedSize(units.X(dialogTemplate.cx), units.Y(dialogTemplate.cy));
    m_controls = BuildDialogControls(this, dialogTemplate, units);
    m_tab = Control<QTabWidget>(IDC_TAB);
    m_editLog = Control<QPlainTextEdit>(IDC_LOG);
    OnInitDialog();
    m_pReports = new CDlgReports(this, *this, units, Control<QAbstractButton>(IDC_DEVICE_INFO));
}

CKovalenDlg::~CKovalenDlg()
{
    OnDestroy();
}

void CKovalenDlg::OnInitDialog()
{
    setWindowIcon(m_hIcon);
    setWindowTitle(QString::fromUtf8(kMainWindowTitle));
    m_shared.m_hContext = 0;
    m_shared.m_hCard = 0;
    BindHandlers();
    EnumerateReaders();

    // The pane keeps all its text; appends are not undo steps.
    m_editLog->setMaximumBlockCount(0);
    m_editLog->setUndoRedoEnabled(false);
    for (int id : {IDC_LOG, IDC_DOCUMENT})
        Control<QPlainTextEdit>(id)->installEventFilter(this);

    m_pageCard = new CDlgCard(m_tab);
    m_pagePara = new CDlgPara(m_tab);
    m_tab->addTab(m_pageCard, QStringLiteral("卡片"));
    m_tab->addTab(m_pagePara, QStringLiteral("参数"));
    m_tab->setCurrentIndex(0);

    QtWindowSystem().Register(this);
}

void CKovalenDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (isMinimized()) {
        const QSize size = m_hIcon.actualSize(QSize(32, 32));
        const int x = (width() - size.width() + 1) / 2;
        const int y = (height() - size.height() + 1) / 2;
        m_hIcon.paint(&painter, QRect(QPoint(x, y), size));
        return;
    }
    painter.fillRect(rect(), DialogBackground());
}

bool CKovalenDlg::event(QEvent* event)
{
    if (event->type() == CPostInforEvent::kType) {
        const auto* posted = static_cast<CPostInforEvent*>(event);
        OnPostInfor(posted->WParam(), posted->Text());
        return true;
    }
    return QDialog::event(event);
}

// The multi-line edits do not take Enter: as in any dialog, it runs the
// default button. Ctrl+Enter starts a new line.
bool CKovalenDlg::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<QPlainTextEdit*>(watched);
    if (!edit || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!IsEnterKey(key))
        return false;
    if (key->modifiers() & Qt::ControlModifier) {
        if (!edit->isReadOnly())
            edit->insertPlainText(QStringLiteral("\n"));
    } else if (auto* button = Control<QPushButton>(IDC_DEVICE_INFO); button && button->isEnabled()) {
        button->click();
    }
    return true;
}

long CKovalenDlg::OnPostInfor(std::uintptr_t wParam, const char* text)
{
    if (wParam == 0)
        AppendLog(text);
    else
        ClearLog();
    return 0;
}

void CKovalenDlg::done(int result)
{
    OnDestroy();
    QDialog::done(result);
}

// Closing cuts the running cycle short instead of waiting for its end.
void CKovalenDlg::StopReadWorker() { RequestCancelReadWorker(*this); }
bool CKovalenDlg::ReadWorkerRunning() { return IsReadWorkerRunning(*this); }
void CKovalenDlg::JoinWorker() { JoinReadWorker(*this); }

void CKovalenDlg::RunCardCommand(void (CKovalenDlg::*handler)())
{
    // A read cycle takes seconds on a real reader: wait for its end while
    // serving the worker's calls and painting. Operator input is held back
    // (not lost) until the command has run, so commands never overlap.
    std::unique_lock<std::mutex> gate(m_shared.m_cardGate, std::defer_lock);
    while (!gate.try_lock()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(2);
    }
    (this->*handler)();
}

void CKovalenDlg::OnDestroy()
{
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    QtWindowSystem().Unregister(this);
    // The worker may be waiting for the UI thread (a getter, or its log):
    // keep serving its calls until it has ended. Operator input is held
    // back so that nothing new starts meanwhile.
    StopReadWorker();
    while (ReadWorkerRunning()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(1);
    }
    JoinWorker();
    // The reports stop watching the service before the session goes.
    delete m_pReports;
    m_pReports = nullptr;
    ReleaseReaderSession(*this);
}
