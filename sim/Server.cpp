/*
 * Plays the reader and its card towards vpcd: connects, answers messages with simulated timing,
 * and acts out removal and lifting. Run keeps the connection loop and decides from Serve's outcome
 * how long the card stays away and whether another takes its place. Serve handles one connection,
 * giving one-byte messages to Control and the others to Answer. The command count, the repeat
 * count and the reader's parameters outlive a connection, while the card is powered on afresh for
 * each.
 */
#include "sim/Server.h"

#include "sim/AirTime.h"
#include "sim/Atr.h"
#include "sim/ReaderCommands.h"

#include <cstdio>
#include <thread>

namespace {

// The longest message the vpcd link carries (its 2-byte length field).
constexpr std::size_t kLinkCapacity = 0xFFFF;
constexpr long kDefaultAwayMs = 1000;

}  // namespace

CReaderServer::CReaderServer(const VOptions& options, CSimCard* card, CFaults* faults,
                             CExchangeLog* log, CSimCard* next)
    : m_options(options), m_card(card), m_next(next), m_faults(faults), m_log(log)
{
    m_reader.description = options.readerDesc;
    m_reader.sysParams = options.sysParams;
    m_reader.rfParams = options.rfParams;
}

void CReaderServer::Pause(long ms, const std::atomic<bool>& stop)
{
    // Short slices let a stop request end the wait within about 10 ms; 25 ms becomes 10, 10 and 5.
    for (long waited = 0; waited < ms && !stop; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10L, ms - waited)));
}

int CReaderServer::Run(const std::atomic<bool>& stop)
{
    CVpcdLink link;
    bool waitingNoted = false;
    while (!stop) {
        if (!link.Connect(m_options.host, m_options.port)) {
            if (!waitingNoted)
                std::fprintf(stderr, "kovalen-vreader: waiting for vpcd on %s:%d (is pcscd running?)\n",
                             m_options.host.c_str(), m_options.port);
            waitingNoted = true;
            Pause(100, stop);
            continue;
        }
        waitingNoted = false;
        m_log->Note("card inserted (connected to " + m_options.host + ":" +
                    std::to_string(m_options.port) + ")");
        m_card->PowerOn();
        const Outcome outcome = Serve(&link, stop);
        link.Close();
        if (outcome == Outcome::CardRemoved) {
            m_log->Note("card removed after " + std::to_string(m_options.removeAfter) + " commands");
            // Stays away unless a reinsertion time was given.
            if (m_options.reinsertAfterMs < 0)
                break;
            Pause(m_options.reinsertAfterMs, stop);
        } else if (outcome == Outcome::CardLifted) {
            m_log->Note("card lifted after " + std::to_string(m_options.liftAfterRepeats) +
                        " repeats of one command");
            // The second card comes in once; after later lifts that same card returns.
            if (m_next != nullptr) {
                m_card = m_next;
                m_next = nullptr;
            }
            Pause(m_options.reinsertAfterMs >= 0 ? m_options.reinsertAfterMs : kDefaultAwayMs, stop);
        } else if (outcome == Outcome::LinkClosed) {
            m_log->Note("link closed by vpcd");
            Pause(100, stop);
        }
    }
    // Also reached when a removed card stays away for good: the process then idles until it is
    // stopped.
    while (!stop)
        Pause(1000, stop);
    return 0;
}

CReaderServer::Outcome CReaderServer::Serve(CVpcdLink* link, const std::atomic<bool>& stop)
{
    Bytes message;
    for (;;) {
        const int rc = link->Receive(&message, stop);
        if (rc < 0)
            return Outcome::Stopped;
        if (rc == 0)
            return Outcome::LinkClosed;
        if (message.size() == 1) {
            Bytes reply;
            if (Control(message[0], &reply) && !link->Send(reply))
                return Outcome::LinkClosed;
            continue;
        }
        ++m_commands;
        m_log->Command(message);
        // With removeAfter 3 the fourth command is received and left unanswered. m_removed lets
        // this happen only once, since the count keeps growing after reinsertion.
        if (m_options.removeAfter >= 0 && !m_removed && m_commands > m_options.removeAfter) {
            m_removed = true;
            return Outcome::CardRemoved;   // pulled during this exchange: no answer
        }
        if (Lifts(message))
            return Outcome::CardLifted;
        // Taken before the answer is computed, so computing time counts towards the simulated time
        // instead of adding to it.
        const timespec start = Now();
        Bytes response = Answer(message);
        // Replaced before the timing below, so the air time is that of the answer really sent.
        if (response.size() > kLinkCapacity)
            response = StatusOnly(0x6700);   // more than the reader's buffer holds
        SleepUntil(start, AirTimeNs(message.size(), response.size(), Rate()) +
                              m_card->ProcessingNs(message, response));
        if (m_options.stallMs > 0 && m_commands >= m_options.stallFrom)
            Pause(m_options.stallMs, stop);
        m_log->Response(response);
        if (!link->Send(response))
            return Outcome::LinkClosed;
    }
}

bool CReaderServer::Lifts(const Bytes& command)
{
    if (m_options.liftAfterRepeats <= 0)
        return false;
    // With liftAfterRepeats 3 the third identical command in a row lifts the card; a different one
    // starts the count again at 1.
    m_repeats = command == m_lastCommand ? m_repeats + 1 : 1;
    m_lastCommand = command;
    if (m_repeats < m_options.liftAfterRepeats)
        return false;
    // Cleared so that the command must repeat the full number of times again once a card is back.
    m_repeats = 0;
    m_lastCommand.clear();
    return true;
}

int CReaderServer::Rate() const
{
    if (m_options.rate != kRateFromSpeed)
        return m_options.rate;
    // Speed limit: bits 7-4 Type B, bits 3-0 Type A.
    const std::uint8_t speed = m_reader.sysParams.size() > 6 ? m_reader.sysParams[6] : 0;
    // Worked out anew for each exchange, so a write of the system parameters takes effect at once.
    // A speed byte of hex 42 gives code 2 for Type A and 4 for Type B.
    return RateOfSpeedCode(m_card->TypeB() ? speed >> 4 : speed & 0x0F);
}

bool CReaderServer::Control(std::uint8_t code, Bytes* reply)
{
    switch (code) {
    case 0x00:
        m_log->Note("power off");
        // The card's state is left alone here; the next power on or reset clears it.
        return false;
    case 0x01:
        m_log->Note("power on");
        m_card->PowerOn();
        return false;
    case 0x02:
        m_log->Note("reset");
        m_card->PowerOn();
        return false;
    case 0x04:
        *reply = m_options.noPcscAtr ? PlainAtr() : PcscAtr(m_card->CardName(), m_card->TypeB());
        m_log->Note("atr " + ToHex(*reply));
        return true;
    default:
        m_log->Note("unknown control " + ToHex(&code, 1));
        return false;
    }
}

Bytes CReaderServer::Answer(const Bytes& command)
{
    std::uint16_t sw = 0;
    // Faults come first, so a command they hit reaches neither the reader's handlers nor the
    // card's Process.
    if (m_faults->SwFor(command, &sw))
        return StatusOnly(sw);
    // m_commands already includes this command, so the first one is number 1. The card is handed
    // the status word through Refuse and may frame it in its own way; a reader command gets it
    // bare.
    if (m_faults->SwAt(m_commands, &sw))
        return IsReaderCommand(command) ? StatusOnly(sw) : m_card->Refuse(command, sw);
    if (IsReaderCommand(command))
        return ReaderCommand(command, &m_reader, *m_card, *m_faults, m_options.chunk);
    return m_card->Process(command);
}
