#include "session/ReadWorker.h"

#include "session/CardName.h"
#include "session/Elapsed.h"

#include "crypto/Hex.h"
#include "idcard/IdCardFlow.h"
#include "mrtd/PaceKeys.h"
#include "idcard/IdCardRead.h"
#include "reader/Atr.h"
#include "reader/ControlIds.h"
#include "reader/KovalenView.h"
#include "reader/ReaderSession.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

constexpr int kRunStop = 0;
constexpr int kRunOnce = 1;
constexpr auto kRetryPause = std::chrono::milliseconds(50);
constexpr auto kPauseStep = std::chrono::milliseconds(10);
constexpr int kPauseSteps = 50;

// The card name as the bytes of the ATR alone give it.
ReadCardSeen CardSeen(const unsigned char* atr, DWORD atrLength)
{
    ReadCardSeen card{{atr, atr + atrLength}, std::nullopt};
    if (atrLength == 0)
        return card;
    unsigned char padded[kCardNameAtrSize] = {};
    std::memcpy(padded, atr, std::min<std::size_t>(atrLength, sizeof padded));
    card.cardName = CardNameFromAtr(padded);
    return card;
}

} // namespace

int ReadThreadProc(CKovalenView& view, const ReadRequest& request)
{
    CReadWorker worker(view, request);
    worker.Run();
    return 0;
}

long CCancellablePassport::Transmit(const unsigned char* command, unsigned long commandLength,
                                   unsigned char* response, unsigned long* responseLength)
{
    if (m_cancelled) {
        *responseLength = 0;
        return SCARD_E_CANCELLED;
    }
    return RFPassport::Transmit(command, commandLength, response, responseLength);
}

CReadWorker::CReadWorker(CKovalenView& view, ReadRequest request)
    : m_view(view), m_request(std::move(request)), m_shared(view.Shared()), m_state(ReadRunStateOf(view)),
      m_report(ReadReportOf(view)), m_session(m_state.cancelled),
      m_file(kFileBufferSize, 0)
{
    m_session.m_pObserver = &m_report;
}

CReadWorker::~CReadWorker()
{
    ReleaseContext();
}

void CReadWorker::Log(const std::string& text)
{
    m_view.AppendLog(text.c_str());
}

void CReadWorker::LogFile(const std::string& text)
{
    // A full disk is reported once; the read itself goes on.
    if (!m_log.Write(text))
        Log("Log 文件写入失败!\n");
}

std::string CReadWorker::FileHex() const
{
    const std::uint32_t length = std::min(m_nFileLength, static_cast<std::uint32_t>(m_file.size()));
    return BytesToHex(m_file.data(), length);
}

void CReadWorker::Run()
{
    // The final log is named after this run's DG1 only, never an earlier run's.
    m_shared.m_strHolderName.clear();
    m_report.SetTimingLines(m_request.timingLines);
    m_report.BeginRun(m_view, m_shared.m_nRunMode == 2);
    // With timing on, the working log keeps the timing lines too.
    m_report.SetFileSink([this](const std::string& text) { LogFile(text); });
    {
        std::lock_guard<std::mutex> guard(m_state.keyLock);
        m_state.key = m_request.key;
    }
    {
        std::lock_guard<std::mutex> guard(m_state.resultLock);
        m_state.card.reset();
        m_state.access.reset();
    }
    if (!m_log.Open()) {
        Log("Log 文件创建失败!\n");
        m_shared.m_nRunMode = kRunStop;
    }
    const std::size_t keyLength = m_request.key.size();
    if (keyLength != 24 && !(keyLength == 6 && IsCardAccessNumber(m_request.key))) {
        Log("机读码输入错误!\n");
        m_shared.m_nRunMode = kRunStop;
    }
    StartVerification();
    while (m_shared.m_nRunMode != kRunStop)
        Cycle();
    Finish();
}

void CReadWorker::Disconnect()
{
    if (m_hCard != 0)
        SCardDisconnect(m_hCard, SCARD_EJECT_CARD);
    m_hCard = 0;
}

LONG CReadWorker::EstablishContext()
{
    if (m_hContext != 0)
        return SCARD_S_SUCCESS;
    const LONG rc = SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &m_hContext);
    if (rc != SCARD_S_SUCCESS)
        m_hContext = 0;
    m_state.context = m_hContext;
    return rc;
}

void CReadWorker::ReleaseContext()
{
    Disconnect();
    m_state.context = 0;
    if (m_hContext != 0)
        SCardReleaseContext(m_hContext);
    m_hContext = 0;
}

// Connects through the worker's context to the reader chosen now. A context
// that the service dropped (pcscd stopped or restarted) is established anew
// and the connect tried once more, so a restart between two cycles goes
// unnoticed and a service that is away reports its code.
LONG CReadWorker::Connect()
{
    auto connect = [this] {
        LONG rc = EstablishContext();
        if (rc != SCARD_S_SUCCESS)
            return rc;
        const std::string reader = m_shared.Reader();
        DWORD protocol = 0;
        return SCardConnect(m_hContext, reader.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, &m_hCard, &protocol);
    };
    LONG rc = connect();
    if (IsContextLost(rc)) {
        ReleaseContext();
        rc = connect();
        if (IsContextLost(rc))
            ReleaseContext();
    }
    return rc;
}

bool CReadWorker::ConnectAndReadAtr(unsigned char* atr, DWORD* atrLength)
{
    m_state.phase = ReadPhase::WaitingForCard;
    Disconnect();
    LONG rc = Connect();
    if (rc != SCARD_S_SUCCESS) {
        m_hCard = 0;
        Log(FormatText("请放卡 0x%08X\r\n", static_cast<unsigned>(rc)));
        // A single read that cannot reach the service ends, having said so
        // once; a continuous one keeps waiting for the service to return.
        int once = kRunOnce;
        if (IsContextLost(rc))
            m_shared.m_nRunMode.compare_exchange_strong(once, kRunStop);
        return false;
    }
    m_session.m_phCard = &m_hCard;
    *atrLength = kAtrCapacity;
    rc = ReadCardAtr(m_hCard, atr, atrLength);
    if (rc != SCARD_S_SUCCESS) {
        // The handle stays until the next cycle's disconnect.
        Log(FormatText("SCardGetAttrib Error 0x%X\r\n", static_cast<unsigned>(rc)));
        return false;
    }
    return true;
}

// One cycle holds the card gate, and the card in a PC/SC transaction, from
// its connect to the end of its flow: a command of the dialog, or of another
// program, waits for the cycle's end instead of putting its APDUs inside the
// cycle's secure-messaging session.
void CReadWorker::Cycle()
{
    std::unique_lock<std::mutex> gate(m_shared.m_cardGate, std::defer_lock);
    while (!gate.try_lock()) {
        if (m_shared.m_nRunMode == kRunStop)
            return;
        std::this_thread::sleep_for(kPauseStep);
    }
    bool failed = false;
    const auto attempt = std::chrono::steady_clock::now();
    const bool reached = ReadCycle(&failed);
    gate.unlock();
    if (WaitedTooLong(reached, attempt)) {
        m_state.timedOut = true;
        m_shared.m_nRunMode = kRunStop;
        return;
    }
    if (!reached) {
        std::this_thread::sleep_for(kRetryPause);
        return;
    }
    if (m_state.cancelled)
        return;   // cut short: not a cycle of the statistics
    Statistics(failed);
    Pause();
}

// The wait runs from the first attempt of a row that reached no card.
bool CReadWorker::WaitedTooLong(bool reached, std::chrono::steady_clock::time_point attempt)
{
    const auto now = std::chrono::steady_clock::now();
    if (reached) {
        m_waitingSince.reset();
        return false;
    }
    if (!m_waitingSince)
        m_waitingSince = attempt;
    return m_request.waitSeconds > 0 &&
           std::chrono::duration<double>(now - *m_waitingSince).count() > m_request.waitSeconds;
}

bool CReadWorker::ReadCycle(bool* failed)
{
    unsigned char atr[kCardNameAtrSize] = {};
    static_assert(kCardNameAtrSize >= kAtrCapacity);
    DWORD atrLength = 0;
    if (!ConnectAndReadAtr(atr, &atrLength))
        return false;
    m_bVerdictFailed = false;
    const bool transaction = SCardBeginTransaction(m_hCard) == SCARD_S_SUCCESS;
    m_state.phase = ReadPhase::Reading;
    m_report.BeginCycle();
    const unsigned cardName = CardNameFromAtr(atr);
    if (Verbose()) {
        const std::string text = "Attrib: " + BytesToHex(atr, atrLength) + "\r\n";
        Log(text);
        LogFile(text);
        std::lock_guard<std::mutex> guard(m_state.resultLock);
        if (!m_state.card)
            m_state.card = CardSeen(atr, atrLength);
    }
    m_cycleStart = GetLocalTime();
    if (cardName == CARD_NAME_TYPE_A || cardName == CARD_NAME_TYPE_B) {
        ResetCard();
        *failed = ReportVerification(RunPassportFlow());
    } else if (cardName == CARD_NAME_ID_CARD) {
        m_report.BeginStep(ReadStep::IdentityRecord);
        const int status = RunIdCardCycle(m_session, m_view);
        m_report.EndStep(status);
        *failed = status != IDCARD_OK;
    } else {
        // A card was reached and nothing could be read from it.
        Log(FormatText("读取流程不支持 %04X\r\n", cardName));
        *failed = true;
    }
    if (transaction)
        SCardEndTransaction(m_hCard, SCARD_LEAVE_CARD);
    return true;
}

// A card left powered by the cycle before (a disconnect with
// SCARD_EJECT_CARD leaves it on under pcsc-lite) may still hold that
// cycle's secure-messaging session, or the session of another program: a
// reset gives the access step the chip as it is after power-on. A reset
// that fails leaves the card as it is; its first exchange then tells.
void CReadWorker::ResetCard()
{
    DWORD protocol = 0;
    SCardReconnect(m_hCard, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, SCARD_RESET_CARD, &protocol);
}

void CReadWorker::Statistics(bool failed)
{
    const std::string elapsed = FormatElapsed(m_cycleStart);
    m_report.EndCycle(failed, m_bVerdictFailed);
    m_nCycles += 1;
    if (failed)
        m_nErrors += 1;
    const std::string text = FormatText("Num. %04d; Err %04d; Time:%s; \r\n", m_nCycles, m_nErrors, elapsed.c_str());
    Log(text);
    LogFile(text);
    m_state.errors = m_nErrors;
    m_state.cycles = m_nCycles;
    m_bFirstCycle = false;
}

void CReadWorker::Pause()
{
    int once = kRunOnce;
    if (m_shared.m_nRunMode.compare_exchange_strong(once, kRunStop))
        return;
    if (m_request.continuous && m_request.cycles > 0 && m_nCycles >= m_request.cycles) {
        m_shared.m_nRunMode = kRunStop;
        return;
    }
    m_state.phase = ReadPhase::Pausing;
    for (int step = 0; step < kPauseSteps && m_shared.m_nRunMode != kRunStop; ++step)
        std::this_thread::sleep_for(kPauseStep);
}

void CReadWorker::Finish()
{
    ReleaseContext();
    m_report.SetFileSink(nullptr);
    if (m_report.TimingLines() && m_report.ContinuousRun() && m_nCycles > 0) {
        const RunSummary summary = SummarizeRun(m_report.Cycles());
        LogFile(SummaryLine(summary));
        LogFile(ErrorsLine(summary));
    }
    m_log.Close();
    std::string& holder = m_shared.m_strHolderName;
    holder.erase(std::remove(holder.begin(), holder.end(), '<'), holder.end());
    if (!holder.empty())
        CWorkingLog::MoveToFinalName(SafeLogFileStem(holder), GetLocalTime());
    m_report.EndRun();
    m_view.SetItemText(IDC_READ, "读取");
}
