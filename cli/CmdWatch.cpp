// kovalen-cli watch: the service's reader and card events as they happen,
// one timestamped line each, from SCardGetStatusChange over every reader
// and the plug-and-play notification reader. The state found at the start
// is the baseline, not an event.
#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/JsonText.h"

#include "crypto/Hex.h"
#include "platform/LocalTime.h"
#include "reader/StatusNames.h"

#include <PCSC/winscard.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Written by the signal handler and read by the loop in CmdWatch, then read again after it to tell
// an interrupted run from a finished one.
volatile std::sig_atomic_t g_stop = 0;

void OnStop(int)
{
    g_stop = 1;
}

constexpr DWORD kPollMs = 200;   // how soon Ctrl-C is noticed
const char kPnpReader[] = "\\\\?PnP?\\Notification";

// What the last wait reported for one reader. The state goes back to the service as the known
// state of the next wait; SCARD_STATE_UNAWARE makes that wait answer at once with the real one.
struct Slot {
    DWORD state = SCARD_STATE_UNAWARE;
    bool present = false;
};

std::string Timestamp()
{
    const LocalTime t = GetLocalTime();
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.millisecond);
    return text;
}

// Asks for the length first, then for the names. No readers and a failed call both give an empty
// list, so UpdateReaders then drops every slot it knows.
std::vector<std::string> ListNames(SCARDCONTEXT context)
{
    DWORD length = 0;
    std::vector<std::string> names;
    if (SCardListReaders(context, nullptr, nullptr, &length) != SCARD_S_SUCCESS)
        return names;
    std::string buffer(length, '\0');
    if (SCardListReaders(context, nullptr, buffer.data(), &length) != SCARD_S_SUCCESS)
        return names;
    // The names come as one block, each ended by a NUL and the list by one more. For "A\0B\0\0"
    // the loop takes A at 0 and B at 2, then stops at the NUL at 4.
    for (std::size_t at = 0; at < buffer.size() && buffer[at] != '\0';) {
        const std::size_t end = buffer.find('\0', at);
        names.push_back(buffer.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

class CWatch {
public:
    CWatch(int maxEvents, bool json) : m_maxEvents(maxEvents), m_bJson(json) {}

    // A limit of zero or less never ends the watch.
    bool Done() const { return m_maxEvents > 0 && m_count >= m_maxEvents; }
    int Count() const { return m_count; }
    const nlohmann::json& Events() const { return m_events; }

    void Event(const char* what, const std::string& reader, const std::string& atr = {})
    {
        // One wait can bring several changes, so the limit is checked here as well as in the
        // caller's loop: the count never passes it.
        if (Done())
            return;
        ++m_count;
        const std::string time = Timestamp();
        if (m_bJson) {
            m_events.push_back({{"time", time}, {"event", what}, {"reader", JsonText(reader)},
                                {"atr", atr.empty() ? nlohmann::json(nullptr) : nlohmann::json(atr)}});
            return;
        }
        std::printf("%s %s: %s%s%s\n", time.c_str(), what, reader.c_str(), atr.empty() ? "" : " ATR ", atr.c_str());
        // On a pipe or file stdout is buffered in blocks; without the flush a reader of the output
        // would see events late.
        std::fflush(stdout);
    }

private:
    int m_maxEvents;
    bool m_bJson;
    int m_count = 0;
    nlohmann::json m_events = nlohmann::json::array();
};

// Compares the readers listed now with those known: added and removed
// ones are events unless this is the baseline.
void UpdateReaders(SCARDCONTEXT context, std::map<std::string, Slot>* slots, CWatch* watch, bool baseline)
{
    const std::vector<std::string> names = ListNames(context);
    for (auto it = slots->begin(); it != slots->end();) {
        if (std::find(names.begin(), names.end(), it->first) == names.end()) {
            // A reader pulled out with its card gives two events, the card's first.
            if (it->second.present)
                watch->Event("card removed", it->first);
            watch->Event("reader removed", it->first);
            it = slots->erase(it);
        } else {
            ++it;
        }
    }
    for (const std::string& name : names) {
        // A new slot starts without a card, so a card already in an added reader shows up as
        // inserted at the next wait.
        if (slots->count(name) == 0) {
            (*slots)[name] = Slot{};
            if (!baseline)
                watch->Event("reader added", name);
        }
    }
}

// One wait for a change; false when the service went away.
bool WaitOnce(SCARDCONTEXT context, std::map<std::string, Slot>* slots, DWORD* pnpState, CWatch* watch,
              bool baseline, LONG* rc)
{
    std::vector<SCARD_READERSTATE> states;
    std::vector<std::string> names;
    for (const auto& [name, slot] : *slots)
        names.push_back(name);
    // names is complete before this loop and does not grow after it: the states keep pointers into
    // its strings, and states[i] belongs to names[i].
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCARD_READERSTATE state{};
        state.szReader = names[i].c_str();
        state.dwCurrentState = (*slots)[names[i]].state;
        states.push_back(state);
    }
    SCARD_READERSTATE pnp{};
    pnp.szReader = kPnpReader;
    pnp.dwCurrentState = *pnpState;
    // The notification entry goes last, which keeps the indexes of the readers aligned and lets
    // states.back() find it.
    states.push_back(pnp);
    *rc = SCardGetStatusChange(context, baseline ? 0 : kPollMs, states.data(), static_cast<DWORD>(states.size()));
    // A quiet interval counts as success and leaves the slots as they were; the caller gets to
    // look at g_stop.
    if (*rc == SCARD_E_TIMEOUT)
        return true;
    if (*rc != SCARD_S_SUCCESS)
        return false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        Slot& slot = (*slots)[names[i]];
        const DWORD event = states[i].dwEventState;
        // Everything but the changed flag is kept as the known state for the next wait.
        slot.state = event & ~SCARD_STATE_CHANGED;
        const bool present = (event & SCARD_STATE_PRESENT) != 0;
        // Only a flip of card presence is an event; other state changes, such as a card coming
        // into use, just update the slot.
        if (present != slot.present && !baseline) {
            const std::string atr = present ? BytesToHex(states[i].rgbAtr, states[i].cbAtr) : std::string();
            watch->Event(present ? "card inserted" : "card removed", names[i], atr);
        }
        slot.present = present;
    }
    const DWORD pnpEvent = states.back().dwEventState;
    if (pnpEvent & SCARD_STATE_CHANGED) {
        *pnpState = pnpEvent & ~SCARD_STATE_CHANGED;
        // Runs after the loop above because it adds and erases slots. It passes false even during
        // the baseline wait: the readers were listed before, so a difference is a real arrival or
        // removal.
        UpdateReaders(context, slots, watch, false);
    }
    return true;
}

} // namespace

int CmdWatch(int maxEvents, const CliOptions& options)
{
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    SCARDCONTEXT context = 0;
    LONG rc = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
    if (rc != SCARD_S_SUCCESS)
        return ReportCliError("watch", "", options.json, ServiceError(rc));
    CWatch watch(maxEvents, options.json);
    std::map<std::string, Slot> slots;
    DWORD pnpState = SCARD_STATE_UNAWARE;
    // The readers must be listed before the first wait, which builds its states from the slots.
    // That wait has a zero timeout and records which cards are already in.
    UpdateReaders(context, &slots, &watch, true);
    bool alive = WaitOnce(context, &slots, &pnpState, &watch, true, &rc);
    // Standard error: the baseline is taken, events from now on are seen.
    std::fprintf(stderr, "kovalen-cli watch: watching %zu readers (Ctrl-C ends)\n", slots.size());
    while (alive && !g_stop && !watch.Done())
        alive = WaitOnce(context, &slots, &pnpState, &watch, false, &rc);
    SCardReleaseContext(context);
    // Ctrl-C is how a watch without --events ends; with --events it cut the
    // count short.
    int status = 0;
    CliError error;
    if (!alive) {
        // rc still holds the code of the wait that ended the loop. A lost service takes precedence
        // over Ctrl-C.
        error = ServiceError(rc);
        status = error.status;
    } else if (g_stop && maxEvents > 0 && !watch.Done()) {
        // With a limit of 5 and Ctrl-C after 2 events this reads "interrupted after 2 of 5
        // events"; a signal that comes once the limit is reached leaves status 0.
        error.kind = "interrupted";
        error.message = "interrupted after " + std::to_string(watch.Count()) + " of " + std::to_string(maxEvents) +
                        " events";
        error.status = status = kExitInterrupted;
    }
    if (status != 0)
        PrintCliError("watch", error);
    if (options.json) {
        nlohmann::json object = {{"command", "watch"}, {"reader", nullptr}, {"status", status},
                                 {"log", nlohmann::json::array()}, {"events", watch.Events()}};
        if (status != 0)
            object["error"] = ErrorJson(error);
        PrintJson(object);
    }
    return status;
}
