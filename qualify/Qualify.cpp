#include "qualify/Qualify.h"

#include "qualify/IdentityProbe.h"
#include "qualify/Percentile.h"
#include "qualify/PresenceProbe.h"
#include "qualify/ReadAdapter.h"
#include "qualify/ReaderParams.h"
#include "qualify/TestCardApplet.h"

#include "platform/FormatText.h"
#include "platform/LocalTime.h"
#include "reader/Atr.h"
#include "reader/MemoryView.h"
#include "session/CardName.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

namespace {

using Clock = std::chrono::steady_clock;

const ByteString kSelectMasterFile = {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x3F, 0x00};

class CRun {
public:
    CRun(CMemoryView& view, const QualifyOptions& options, const std::atomic<int>& interrupts, CQualifySink& sink,
         QualifyResult& result, std::vector<std::string>* readsLog)
        : m_view(view), m_options(options), m_interrupts(interrupts), m_sink(sink), m_result(result),
          m_readsLog(readsLog), m_reader(view.Shared().Reader())
    {
        SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &m_context);
    }
    ~CRun()
    {
        if (m_context != 0)
            SCardReleaseContext(m_context);
    }

    void Identity();
    void Transport();
    void Presence();
    void Documents();
    void RestoreParameters();

private:
    void Add(const char* id, const char* part, const std::string& title, CheckStatus status,
             const std::string& reason = "", const std::string& detail = "")
    {
        m_result.checks.push_back({id, part, title, status, reason, detail});
    }
    double SinceStart() const { return std::chrono::duration<double>(Clock::now() - m_start).count(); }
    // What the documents soak finds on the reader; "" when it can read it.
    std::string DocumentOnReader(std::string* key);
    bool SetSpeed(std::uint8_t speed, std::string* reason, bool* accepted);
    void Soak(int kbps, std::uint8_t speed, bool accepted, const std::string& key);

    CMemoryView& m_view;
    const QualifyOptions& m_options;
    const std::atomic<int>& m_interrupts;
    CQualifySink& m_sink;
    QualifyResult& m_result;
    std::vector<std::string>* m_readsLog;
    const std::string m_reader;
    SCARDCONTEXT m_context = 0;
    const Clock::time_point m_start = Clock::now();
    int m_appletVersion = 0;
    ByteString m_original;          // the system parameters as found
    bool m_changed = false;         // the run wrote them
};

void CRun::Identity()
{
    m_sink.Say("identity: reader attributes, description, parameters, ATR and ATS");
    ProbeIdentity(m_view, &m_result);
}

void CRun::Transport()
{
    CPcscLink link(m_context, m_reader);
    const LONG rc = link.Connect();
    CTransportChecks checks(link, m_options.transportOptions, m_interrupts,
                            [this](const std::string& what, std::size_t done, std::size_t total) {
                                m_sink.Progress("transport: " + what, done, total);
                            });
    if (rc != SCARD_S_SUCCESS) {
        checks.Skip(&m_result, FormatText("no card on the reader (SCardConnect 0x%08lX)", static_cast<unsigned long>(rc)));
        return;
    }
    m_sink.Say("transport: the PC/SC test card, every short length, extended lengths, late answers");
    checks.Run(&m_result);
    m_appletVersion = checks.AppletVersion();
    if (m_appletVersion != 0)
        m_result.identity.appletAid = HexOf(TestAppletAid(m_appletVersion));
}

void CRun::Presence()
{
    std::vector<PresenceRound> rounds;
    std::string skipped;
    for (int round = 1; round <= m_options.presenceRounds && !m_interrupts; ++round) {
        PresenceRequest request;
        request.reader = m_reader;
        request.waitSeconds = m_options.waitSeconds;
        const bool testCard = m_appletVersion != 0 && round == 1;
        request.poll = testCard ? Case1Command() : kSelectMasterFile;
        if (testCard)
            request.before = SelectTestApplet(m_appletVersion);
        request.putBackPrompt = testCard && m_options.documents ? "the travel document or identity card"
                                                                  : "the card back";
        const PresenceRound measured = MeasurePresence(request, m_interrupts,
                                                       [this](const std::string& line) { m_sink.Say(line); });
        if (measured.removalMs >= 0)
            m_result.presence.push_back({round, measured.removalMs, measured.insertionMs});
        if (measured.end == PresenceRound::End::Measured)
            continue;
        switch (measured.end) {
        case PresenceRound::End::NobodyRemoved:
            skipped = FormatText("nobody took the card off within %.0f s", m_options.waitSeconds);
            break;
        case PresenceRound::End::NobodyReturned:
            skipped = FormatText("no card came back within %.0f s", m_options.waitSeconds);
            break;
        case PresenceRound::End::NoCard:
            skipped = "no card on the reader";
            break;
        default:
            skipped = "the run was interrupted";
            break;
        }
        break;
    }
    const std::string title = "Presence: card removal and arrival reported";
    std::vector<double> removal, insertion;
    for (const PresenceSample& sample : m_result.presence) {
        removal.push_back(sample.removalMs);
        if (sample.insertionMs >= 0)
            insertion.push_back(sample.insertionMs);
    }
    std::string detail;
    if (!removal.empty())
        detail = FormatText("removal reported %.0f ms after the card's last answer", Percentile(removal, 50));
    if (!insertion.empty())
        detail += FormatText("; the card answered %.0f ms after the reader reported it", Percentile(insertion, 50));
    if (skipped.empty())
        Add("presence.card", "presence", title, CheckStatus::Passed, "", detail);
    else
        Add("presence.card", "presence", title, m_interrupts ? CheckStatus::NotRun : CheckStatus::Skipped, skipped,
            detail);
}

std::string CRun::DocumentOnReader(std::string* key)
{
    if (!WaitForCard(m_reader, m_options.waitSeconds, m_interrupts))
        return m_interrupts ? "the run was interrupted"
                            : FormatText("no card on the reader within %.0f s", m_options.waitSeconds);
    CPcscLink link(m_context, m_reader);
    if (const LONG rc = link.Connect(); rc != SCARD_S_SUCCESS)
        return FormatText("no connection to the card (SCardConnect 0x%08lX)", static_cast<unsigned long>(rc));
    for (const int version : {2, 1}) {
        const CardExchange exchange = link.Transmit(SelectTestApplet(version));
        if (exchange.rc == SCARD_S_SUCCESS && CheckStatusOnly(exchange.answer).empty())
            return "the card on the reader is the PC/SC test card, not a travel document or identity card";
    }
    unsigned char atr[kCardNameAtrSize] = {};
    DWORD atrLength = kAtrCapacity;
    if (ReadCardAtr(link.Handle(), atr, &atrLength) != SCARD_S_SUCCESS)
        return "the card's ATR could not be read";
    const unsigned name = CardNameFromAtr(atr);
    if (name == CARD_NAME_ID_CARD) {
        *key = m_options.key.empty() ? "000000" : m_options.key;   // the identity card needs none
        return "";
    }
    if (name != CARD_NAME_TYPE_A && name != CARD_NAME_TYPE_B)
        return FormatText("the card on the reader (card name %04X) is no travel document or identity card", name);
    if (m_options.key.empty())
        return "a travel document is on the reader, and no --mrz or --can was given";
    *key = m_options.key;
    std::string unreadable;
    if (!ReadSystemBlock(link, &m_original, &unreadable))
        m_original.clear();
    return "";
}

bool CRun::SetSpeed(std::uint8_t speed, std::string* reason, bool* accepted)
{
    CPcscLink link(m_context, m_reader);
    if (const LONG rc = link.Connect(); rc != SCARD_S_SUCCESS) {
        *reason = FormatText("no connection to set the speed (SCardConnect 0x%08lX)", static_cast<unsigned long>(rc));
        return false;
    }
    ByteString block = m_original;
    block[kSpeedOffset] = speed;
    m_changed = true;
    if (!WriteSystemBlock(link, block, reason))
        return false;
    ByteString readBack;
    if (!ReadSystemBlock(link, &readBack, reason))
        return false;
    *accepted = readBack[kSpeedOffset] == speed;
    if (!*accepted)
        *reason = FormatText("the speed parameter reads back as %02X after %02X was written", readBack[kSpeedOffset], speed);
    return true;
}

void CRun::Soak(int kbps, std::uint8_t speed, bool accepted, const std::string& key)
{
    const std::string title = kbps > 0 ? FormatText("Reads at %d kbit/s (speed parameter %02X)", kbps, speed)
                                       : std::string("Reads at the reader's own speed");
    const std::string id = kbps > 0 ? FormatText("documents.speed-%d", kbps) : std::string("documents.speed");
    SoakReadRequest request{key, m_options.cycles, m_options.waitSeconds};
    const double offset = SinceStart();
    const SoakReadOutcome outcome = RunReadSoak(m_view, request, m_interrupts, [&](int done) {
        m_sink.Progress("documents: " + title, static_cast<std::size_t>(done), static_cast<std::size_t>(request.cycles));
    });
    if (m_readsLog)
        m_readsLog->insert(m_readsLog->end(), outcome.log.begin(), outcome.log.end());
    SpeedSummary summary;
    summary.kbps = kbps;
    summary.speedByte = speed;
    summary.accepted = accepted;
    std::vector<double> times;
    double ms = 0, bytes = 0;
    std::map<std::string, int> failedSteps;
    for (std::size_t i = 0; i < outcome.cycles.size(); ++i) {
        const SoakReadCycle& cycle = outcome.cycles[i];
        m_result.cycles.push_back({kbps, static_cast<int>(i + 1), offset + cycle.atSeconds, cycle.ms, cycle.bytes,
                                   cycle.apdus, cycle.failed, cycle.failedStep});
        ++summary.cycles;
        if (cycle.failed) {
            ++summary.errors;
            ++failedSteps[cycle.failedStep];
            continue;
        }
        times.push_back(cycle.ms);
        ms += cycle.ms;
        bytes += cycle.bytes;
    }
    summary.kbitPerSecond = ms > 0 ? bytes * 8 / ms : 0;
    summary.p50Ms = Percentile(times, 50);
    summary.p95Ms = Percentile(times, 95);
    summary.p99Ms = Percentile(times, 99);
    m_result.speeds.push_back(summary);

    std::string reason;
    if (!accepted && kbps > 0)
        reason = "the reader did not keep the speed setting";
    if (summary.errors > 0) {
        reason += (reason.empty() ? "" : "; ") + FormatText("%d of %d cycles failed (", summary.errors, summary.cycles);
        bool first = true;
        for (const auto& [step, count] : failedSteps) {
            reason += FormatText("%s%s %d", first ? "" : ", ", step.c_str(), count);
            first = false;
        }
        reason += ")";
    }
    CheckStatus status = reason.empty() ? CheckStatus::Passed : CheckStatus::Failed;
    switch (outcome.end) {
    case SoakReadOutcome::End::KeyRefused:
        status = CheckStatus::Failed;
        reason = "the read refused the key (" + key + ")";
        break;
    case SoakReadOutcome::End::NotStarted: {
        status = CheckStatus::Failed;
        std::string said;
        for (const std::string& line : outcome.log)
            said += line;
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r'))
            said.pop_back();
        reason = "the read did not start: " + said;
        break;
    }
    case SoakReadOutcome::End::NoCard:
        if (summary.cycles == 0) {
            status = CheckStatus::Skipped;
            reason = FormatText("no card on the reader within %.0f s", m_options.waitSeconds);
        } else {
            status = CheckStatus::Failed;
            reason = FormatText("the card left the reader after %d of %d cycles", summary.cycles, m_options.cycles) +
                     (reason.empty() ? "" : "; " + reason);
        }
        break;
    case SoakReadOutcome::End::Interrupted:
        if (status == CheckStatus::Passed) {
            status = CheckStatus::NotRun;
            reason = FormatText("interrupted after %d of %d cycles", summary.cycles, m_options.cycles);
        }
        break;
    case SoakReadOutcome::End::Done:
        break;
    }
    const std::string detail = summary.cycles > 0 && summary.cycles > summary.errors
        ? FormatText("%d cycles, %.1f kbit/s, p50 %.0f ms, p95 %.0f ms, p99 %.0f ms", summary.cycles,
                     summary.kbitPerSecond, summary.p50Ms, summary.p95Ms, summary.p99Ms)
        : "";
    m_result.checks.push_back({id, "documents", title, status, reason, detail});
}

void CRun::Documents()
{
    m_sink.Say("documents: reads of the travel document or identity card at each speed setting");
    std::string key;
    const std::string absent = DocumentOnReader(&key);
    std::vector<int> speeds = m_options.speeds;
    if (absent.empty() && m_original.size() != kSystemBlockSize)
        speeds = {0};   // the reader's parameters cannot be read: its own speed only
    if (!absent.empty()) {
        for (const int kbps : speeds)
            Add(kbps > 0 ? FormatText("documents.speed-%d", kbps).c_str() : "documents.speed", "documents",
                kbps > 0 ? FormatText("Reads at %d kbit/s", kbps) : "Reads at the reader's own speed",
                m_interrupts ? CheckStatus::NotRun : CheckStatus::Skipped, absent);
        return;
    }
    m_result.paramsBefore = HexOf(m_original);
    for (const int kbps : speeds) {
        const std::string id = kbps > 0 ? FormatText("documents.speed-%d", kbps) : "documents.speed";
        std::uint8_t speed = kbps > 0 ? 0 : m_original[kSpeedOffset];
        SpeedByteOf(kbps, &speed);
        if (m_interrupts) {
            Add(id.c_str(), "documents", FormatText("Reads at %d kbit/s", kbps), CheckStatus::NotRun,
                "the run was interrupted");
            continue;
        }
        bool accepted = true;
        std::string reason;
        if (kbps > 0 && !SetSpeed(speed, &reason, &accepted)) {
            Add(id.c_str(), "documents", FormatText("Reads at %d kbit/s (speed parameter %02X)", kbps, speed),
                CheckStatus::Failed, reason);
            continue;
        }
        Soak(kbps, speed, accepted, key);
    }
}

void CRun::RestoreParameters()
{
    const std::string title = "Reader parameters put back as found";
    if (!m_changed) {
        if (!m_original.empty())
            m_result.paramsAfter = HexOf(m_original);
        return;
    }
    if (!WaitForCard(m_reader, 0.2, m_interrupts)) {
        m_sink.Say(FormatText("put a card on the reader to restore its parameters (waiting up to %.0f s)",
                              m_options.waitSeconds));
        std::atomic<int> none{0};   // an interrupt does not end this wait early: the parameters matter more
        WaitForCard(m_reader, m_options.waitSeconds, none);
    }
    std::string reason;
    CPcscLink link(m_context, m_reader);
    ByteString after;
    const bool written = link.Connect() == SCARD_S_SUCCESS && WriteSystemBlock(link, m_original, &reason) &&
                         ReadSystemBlock(link, &after, &reason);
    m_result.paramsAfter = HexOf(after);
    if (written && after == m_original) {
        Add("reader.parameters-restored", "reader", title, CheckStatus::Passed, "", HexOf(after));
        return;
    }
    if (reason.empty())
        reason = written ? "read back " + HexOf(after) + ", found " + HexOf(m_original) : "no card on the reader";
    const ByteString& o = m_original;
    Add("reader.parameters-restored", "reader", title, CheckStatus::Failed,
        reason + FormatText("; put them back with: kovalen-cli params write %02X %02X %02X %02X", o[1], o[3], o[5], o[6]));
}

} // namespace

QualifyResult RunQualification(CMemoryView& view, const QualifyOptions& options, const std::atomic<int>& interrupts,
                               CQualifySink& sink, std::vector<std::string>* readsLog)
{
    QualifyResult result;
    result.reader = view.Shared().Reader();
    const LocalTime now = GetLocalTime();
    result.started = FormatText("%04d-%02d-%02dT%02d:%02d:%02d", now.year, now.month, now.day, now.hour, now.minute,
                                now.second);
    const auto start = Clock::now();
    {
        CRun run(view, options, interrupts, sink, result, readsLog);
        if (options.identity && !interrupts)
            run.Identity();
        if (options.transport && !interrupts)
            run.Transport();
        if (options.presence && !interrupts)
            run.Presence();
        if (options.documents && !interrupts)
            run.Documents();
        run.RestoreParameters();
    }
    result.durationSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.complete = interrupts == 0;
    return result;
}
