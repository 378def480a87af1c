#include "ReadWorker.h"

#include "CardName.h"
#include "Elapsed.h"

#include "crypto/Hex.h"
#include "idcard/IdCardFlow.h"
#include "idcard/IdCardRead.h"
#include "reader/Atr.h"
#include "reader/ControlIds.h"
#include "reader/KovalenView.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr int kRunStop = 0;
constexpr int kRunOnce = 1;
constexpr auto kRetryPause = std::chrono::milliseconds(50);
constexpr auto kPauseStep = std::chrono::milliseconds(10);
constexpr int kPauseSteps = 50;

} // namespace

int ReadThreadProc(CKovalenView& view)
{
    CReadWorker worker(view);
    worker.Run();
    return 0;
}

CReadWorker::CReadWorker(CKovalenView& view)
    : m_view(view), m_shared(view.Shared()), m_state(ReadRunStateOf(view)), m_file(kFileBufferSize, 0)
{
}

CReadWorker::~CReadWorker()
{
    Disconnect();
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
    const std::uint32_t length = std::min(m_nFileLength, kFileBufferSize);
    return BytesToHex(m_file.data(), length);
}

void CReadWorker::Run()
{
    // The final log is named after this run's DG1 only, never an earlier run's.
    m_shared.m_strHolderName.clear();
    if (!m_log.Open()) {
        Log("Log 文件创建失败!\n");
        m_shared.m_nRunMode = kRunStop;
    }
    if (m_shared.Mrz().size() != 24) {
        Log("机读码输入错误!\n");
        m_shared.m_nRunMode = kRunStop;
    }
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

bool CReadWorker::ConnectAndReadAtr(unsigned char* atr, DWORD* atrLength)
{
    m_state.phase = ReadPhase::WaitingForCard;
    Disconnect();
    const auto [context, reader] = m_shared.ReaderSnapshot();
    DWORD protocol = 0;
    LONG rc = SCardConnect(context, reader.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, &m_hCard, &protocol);
    if (rc != SCARD_S_SUCCESS) {
        m_hCard = 0;
        Log(FormatText("请放卡 0x%08X\r\n", static_cast<unsigned>(rc)));
        std::this_thread::sleep_for(kRetryPause);
        return false;
    }
    m_session.m_phCard = &m_hCard;
    *atrLength = kAtrCapacity;
    rc = ReadCardAtr(m_hCard, atr, atrLength);
    if (rc != SCARD_S_SUCCESS) {
        // The handle stays until the next cycle's disconnect.
        Log(FormatText("SCardGetAttrib Error 0x%X\r\n", static_cast<unsigned>(rc)));
        std::this_thread::sleep_for(kRetryPause);
        return false;
    }
    return true;
}

void CReadWorker::Cycle()
{
    unsigned char atr[kCardNameAtrSize] = {};
    static_assert(kCardNameAtrSize >= kAtrCapacity);
    DWORD atrLength = 0;
    if (!ConnectAndReadAtr(atr, &atrLength))
        return;
    m_state.phase = ReadPhase::Reading;
    if (Verbose()) {
        const std::string text = "Attrib: " + BytesToHex(atr, atrLength) + "\r\n";
        Log(text);
        LogFile(text);
    }
    const unsigned cardName = CardNameFromAtr(atr);
    m_cycleStart = GetLocalTime();
    bool failed;
    if (cardName == CARD_NAME_TYPE_A || cardName == CARD_NAME_TYPE_B) {
        failed = RunPassportFlow();
    } else if (cardName == CARD_NAME_ID_CARD) {
        failed = RunIdCardCycle(m_session, m_view) != IDCARD_OK;
    } else {
        // A card was reached and nothing could be read from it.
        Log(FormatText("读取流程不支持 %04X\r\n", cardName));
        failed = true;
    }
    Statistics(failed);
}

void CReadWorker::Statistics(bool failed)
{
    const std::string elapsed = FormatElapsed(m_cycleStart);
    m_nCycles += 1;
    if (failed)
        m_nErrors += 1;
    const std::string text = FormatText("Num. %04d; Err %04d; Time:%s; \r\n", m_nCycles, m_nErrors, elapsed.c_str());
    Log(text);
    LogFile(text);
    m_state.errors = m_nErrors;
    m_state.cycles = m_nCycles;
    m_bFirstCycle = false;

    int once = kRunOnce;
    if (m_shared.m_nRunMode.compare_exchange_strong(once, kRunStop))
        return;
    m_state.phase = ReadPhase::Pausing;
    for (int step = 0; step < kPauseSteps && m_shared.m_nRunMode != kRunStop; ++step)
        std::this_thread::sleep_for(kPauseStep);
}

void CReadWorker::Finish()
{
    Disconnect();
    m_log.Close();
    std::string& holder = m_shared.m_strHolderName;
    holder.erase(std::remove(holder.begin(), holder.end(), '<'), holder.end());
    if (!holder.empty())
        CWorkingLog::MoveToFinalName(SafeLogFileStem(holder), GetLocalTime());
    m_view.SetItemText(IDC_READ, "读取");
}
