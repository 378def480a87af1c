#include "app/DlgReports.h"

#include "app/DialogBuilder.h"

#include "platform/Profile.h"
#include "reader/Atr.h"
#include "reader/AtrDecode.h"
#include "reader/ControlIds.h"
#include "reader/KovalenView.h"
#include "reader/ReaderList.h"
#include "session/ReadReport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>

#include <mutex>

namespace {

// Places in dialog units, in the free area between the passport group
// (ending at y 325) and button "清除" (from y 380), clear of the hidden 1005.
constexpr int kProgressPlace[4] = {340, 331, 280, 10};
constexpr int kCardPresentPlace[4] = {340, 345, 160, 8};

QRect Place(const DialogUnits& units, const int (&place)[4])
{
    return QRect(units.X(place[0]), units.Y(place[1]), units.X(place[2]), units.Y(place[3]));
}

bool ProfileFlag(const std::string& key, const std::string& path)
{
    return ProfileReadString("Display", key, "0", path) == "1";
}

} // namespace

DisplayOptions ReadDisplayOptions(const std::string& configPath)
{
    return {ProfileFlag("Timing", configPath), ProfileFlag("AtrDecode", configPath)};
}

CDlgReports::CDlgReports(QWidget* dialog, CKovalenView& view, const DialogUnits& units, QObject* deviceInfoButton)
    : QObject(dialog), m_dialog(dialog), m_view(view), m_report(ReadReportOf(view))
{
    m_progress = new QProgressBar(dialog);
    m_progress->setObjectName(QStringLiteral("readProgress"));
    m_progress->setGeometry(Place(units, kProgressPlace));
    m_progress->setTextVisible(true);
    m_progress->hide();
    m_cardPresent = new QLabel(dialog);
    m_cardPresent->setObjectName(QStringLiteral("cardPresent"));
    m_cardPresent->setGeometry(Place(units, kCardPresentPlace));

    CReadReport& report = m_report;
    report.SetSummaryAtEnd(true);
    // The worker's thread reports; the bar is set on the UI thread. The
    // worker ends before this object goes (the dialog joins it first).
    report.SetProgress([this](const char* name, std::uint32_t done, std::uint32_t total) {
        const QString file = QString::fromUtf8(name);
        Post([this, file, done, total] { ShowProgress(file, done, total); });
    });

    if (auto* button = qobject_cast<QAbstractButton*>(deviceInfoButton))
        connect(button, &QAbstractButton::clicked, this, &CDlgReports::LogAtrDecode);

    // Choosing another reader shows that reader's card.
    if (auto* readers = dialog->findChild<QComboBox*>(QString::number(IDC_READER_LIST)))
        connect(readers, &QComboBox::activated, this, &CDlgReports::ShowCardPresent);

    // The monitor's thread is joined in the destructor, before the queue goes.
    m_monitor = std::make_unique<CReaderMonitor>([this](const ReaderPresence& presence) {
        Post([this, presence] { ShowPresence(presence); });
    });
}

void CDlgReports::Post(std::function<void()> work)
{
    m_posted.Push(std::move(work));
    QMetaObject::invokeMethod(this, "RunPosted", Qt::QueuedConnection);
}

void CDlgReports::RunPosted()
{
    m_posted.RunAll();
}

CDlgReports::~CDlgReports()
{
    m_monitor.reset();
    m_report.SetProgress(nullptr);
}

void CDlgReports::ShowProgress(const QString& name, std::uint32_t done, std::uint32_t total)
{
    if (done >= total) {
        m_progress->hide();
        return;
    }
    m_progress->setRange(0, static_cast<int>(total));
    m_progress->setValue(static_cast<int>(done));
    m_progress->setFormat(QStringLiteral("%1 %2/%3").arg(name).arg(done).arg(total));
    m_progress->show();
}

// The reader list follows the service (reader/ReaderList.h); the card of
// the chosen reader is shown.
void CDlgReports::ShowPresence(const ReaderPresence& presence)
{
    FollowReaderList(m_view, presence.readers);
    m_presence = presence;
    ShowCardPresent();
}

void CDlgReports::ShowCardPresent()
{
    const auto card = m_presence.cardPresent.find(m_view.Shared().ReaderSnapshot().second);
    if (card == m_presence.cardPresent.end())
        m_cardPresent->setText(QString());
    else
        m_cardPresent->setText(QString::fromUtf8(card->second ? "卡片: 已放置" : "卡片: 无"));
}

void CDlgReports::LogAtrDecode()
{
    const SCARDHANDLE card = m_view.Shared().m_hCard;
    if (card == 0 || !ReadDisplayOptions().atrDecode)
        return;
    unsigned char atr[kAtrCapacity] = {};
    DWORD length = kAtrCapacity;
    if (ReadCardAtr(card, atr, &length) != SCARD_S_SUCCESS)
        return;
    m_view.AppendLog(DecodeAtr(atr, length).c_str());
}
