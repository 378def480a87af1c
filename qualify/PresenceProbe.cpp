#include "qualify/PresenceProbe.h"

#include "platform/FormatText.h"

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollPause = std::chrono::milliseconds(5);
constexpr DWORD kWatchStepMs = 100;

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Waits through the reader's status until the card is gone (wantPresent
// false) or there (true); the moment the service reported it, or nothing
// at the deadline or an interrupt.
bool WatchReader(const std::string& reader, bool wantPresent, Clock::time_point deadline,
                 const std::atomic<int>& interrupts, Clock::time_point* reported)
{
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return false;
    SCARD_READERSTATE state{};
    state.szReader = reader.c_str();
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    bool seen = false;
    while (!interrupts && Clock::now() < deadline) {
        const LONG rc = SCardGetStatusChange(context, kWatchStepMs, &state, 1);
        if (rc != SCARD_S_SUCCESS && rc != SCARD_E_TIMEOUT)
            break;
        if (rc == SCARD_S_SUCCESS)
            state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
        const bool present = state.dwCurrentState & SCARD_STATE_PRESENT;
        if (present == wantPresent && (state.dwCurrentState & (SCARD_STATE_PRESENT | SCARD_STATE_EMPTY))) {
            *reported = Clock::now();
            seen = true;
            break;
        }
    }
    SCardReleaseContext(context);
    return seen;
}

} // namespace

bool WaitForCard(const std::string& reader, double waitSeconds, const std::atomic<int>& interrupts)
{
    Clock::time_point reported;
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long>(waitSeconds * 1000));
    return WatchReader(reader, true, deadline, interrupts, &reported);
}

PresenceRound MeasurePresence(const PresenceRequest& request, const std::atomic<int>& interrupts,
                              const std::function<void(const std::string&)>& say)
{
    PresenceRound round;
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS) {
        round.end = PresenceRound::End::NoCard;
        return round;
    }
    const auto wait = std::chrono::milliseconds(static_cast<long>(request.waitSeconds * 1000));
    {
        CPcscLink link(context, request.reader);
        if (link.Connect() != SCARD_S_SUCCESS) {
            SCardReleaseContext(context);
            round.end = PresenceRound::End::NoCard;
            return round;
        }
        if (!request.before.empty())
            link.Transmit(request.before);
        say(FormatText("presence: take the card off the reader (waiting up to %.0f s)", request.waitSeconds));
        // The reader's report is watched on a thread of its own while this
        // one polls, so neither waits for the other.
        Clock::time_point gone;
        bool removed = false;
        std::atomic<bool> watching{true};
        std::thread watcher([&] {
            removed = WatchReader(request.reader, false, Clock::now() + wait, interrupts, &gone);
            watching = false;
        });
        Clock::time_point lastAnswer = Clock::now();
        bool answering = true;
        while (watching) {
            if (answering) {
                const CardExchange exchange = link.Transmit(request.poll);
                if (exchange.rc == SCARD_S_SUCCESS)
                    lastAnswer = Clock::now();
                else
                    answering = false;
            }
            std::this_thread::sleep_for(kPollPause);
        }
        watcher.join();
        if (!removed) {
            SCardReleaseContext(context);
            round.end = interrupts ? PresenceRound::End::Interrupted : PresenceRound::End::NobodyRemoved;
            return round;
        }
        round.removalMs = Ms(lastAnswer, gone);
    }
    say(FormatText("presence: put %s on the reader (waiting up to %.0f s)", request.putBackPrompt.c_str(),
                   request.waitSeconds));
    Clock::time_point reported;
    if (!WatchReader(request.reader, true, Clock::now() + wait, interrupts, &reported)) {
        SCardReleaseContext(context);
        round.end = interrupts ? PresenceRound::End::Interrupted : PresenceRound::End::NobodyReturned;
        return round;
    }
    {
        CPcscLink link(context, request.reader);
        const auto readableBy = reported + wait;
        while (!interrupts && Clock::now() < readableBy) {
            if (link.Connect() == SCARD_S_SUCCESS && link.Transmit(request.poll).rc == SCARD_S_SUCCESS) {
                round.insertionMs = Ms(reported, Clock::now());
                break;
            }
            std::this_thread::sleep_for(kPollPause);
        }
    }
    SCardReleaseContext(context);
    if (round.insertionMs < 0)
        round.end = interrupts ? PresenceRound::End::Interrupted : PresenceRound::End::NobodyReturned;
    return round;
}
