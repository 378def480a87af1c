// One read run of the worker thread: the loop of read cycles, the passport
// flow, the statistics and the working log.
#pragma once

#include "session/PassportReadObserver.h"
#include "session/ReadReport.h"
#include "session/ReadSession.h"
#include "session/WorkingLog.h"

#include "mrtd/RFPassport.h"
#include "platform/FormatText.h"
#include "platform/LocalTime.h"

#include <PCSC/winscard.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CKovalenView;
struct KovalenShared;

// The worker's card session: once the run is cancelled no further command
// reaches the card, so a cycle on a slow or stalled card ends at its next
// exchange instead of after all of them.
class CCancellablePassport final : public RFPassport {
public:
    explicit CCancellablePassport(const std::atomic<bool>& cancelled) : m_cancelled(cancelled) {}

protected:
    long Transmit(const unsigned char* command, unsigned long commandLength, unsigned char* response,
                  unsigned long* responseLength) override;

private:
    const std::atomic<bool>& m_cancelled;
};

class CReadWorker {
public:
    CReadWorker(CKovalenView& view, ReadRequest request);
    ~CReadWorker();
    CReadWorker(const CReadWorker&) = delete;
    CReadWorker& operator=(const CReadWorker&) = delete;

    void Run();

    // One buffer serves every elementary file of a cycle.
    static constexpr std::uint32_t kFileBufferSize = 65540;

private:
    void Cycle();
    // The request's wait for a card: true once no card came within it.
    bool WaitedTooLong(bool reached, std::chrono::steady_clock::time_point attempt);
    bool ReadCycle(bool* failed);   // false: no card reached
    bool ConnectAndReadAtr(unsigned char* atr, DWORD* atrLength);
    LONG Connect();
    LONG EstablishContext();
    void ReleaseContext();
    void Pause();
    void ResetCard();   // before the access step of a passport cycle
    bool RunPassportFlow();   // true when the cycle failed
    // textShown: DG1 went to the document edit; faceShown: DG2 to the picture.
    int ReadDataGroups(bool* textShown, bool* faceShown);
    int ReadFile(unsigned short fileId);
    // The access line after the access step (ReadAccessStep.cpp).
    void ReportAccess();
    // Document verification (off unless enabled): ReadVerifyStep.cpp.
    void StartVerification();
    // The files verification needs that the flow did not read (chip
    // authentication once DG14 is among them), then its active
    // authentication, then terminal authentication with DG3 and DG4, each a
    // step of its own: 0, or the failing result.
    // A DG1 read this way is shown as a listed one is (textShown).
    int ReadForVerification(bool* textShown);
    bool ReportVerification(bool failed);   // the cycle's failed flag, FAILED verdicts added
    // Chip and terminal authentication in a verified read (ReadEacStep.cpp):
    // 0, or the status that broke the exchange.
    void BeginEac();
    int ChipAuthenticationStep();       // once DG14 is in
    int TerminalAuthenticationStep();   // then DG3 and DG4 when the chip grants them
    int ReadBiometric(unsigned short fileId);
    void Statistics(bool failed);
    void Finish();
    void Disconnect();

    void Log(const std::string& text);
    void LogFile(const std::string& text);
    bool Verbose() const { return m_bFirstCycle; }
    std::string FileHex() const;

    CKovalenView& m_view;
    const ReadRequest m_request;   // the key parsed
    std::string m_key;             // this passport cycle's key (ChangeRunningReadKey)
    KovalenShared& m_shared;
    ReadRunState& m_state;
    CReadReport& m_report;   // timing, run summary, progress
    CCancellablePassport m_session;
    SCARDCONTEXT m_hContext = 0;   // this thread's own context
    SCARDHANDLE m_hCard = 0;
    std::vector<unsigned char> m_file;
    std::uint32_t m_nFileLength = 0;
    LocalTime m_cycleStart{};
    bool m_bFirstCycle = true;
    bool m_bComParsed = false;
    bool m_bVerdictFailed = false;   // the cycle failed by its verdict alone
    int m_nCycles = 0;
    int m_nErrors = 0;
    CWorkingLog m_log;
    std::optional<std::chrono::steady_clock::time_point> m_waitingSince;   // of the attempts without a card
    std::unique_ptr<CPassportReadObserver> m_pObserver;   // null: no verification
    std::vector<unsigned char> m_dg14;         // this cycle's DG14, for chip authentication
    bool m_bCaDone = false;                    // chip authentication was decided this cycle
    std::vector<unsigned char> m_caKeyComp;    // Comp() of the ephemeral key TA signs, once the chip is proven
};

