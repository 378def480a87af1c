/*
 * Lists the PC/SC readers and settles which one a command works on. ListReadersWithCards opens a
 * context of its own and needs no view. CliChooseReader has the view enumerate the readers, lets
 * MatchReader turn the argument into an index into that list, and stores the full name in the
 * shared state.
 */
#include "cli/ReaderChoice.h"

#include "reader/ControlIds.h"
#include "reader/MemoryView.h"
#include "reader/ReaderSession.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace {

bool IsIndex(const std::string& text)
{
    // At most three digits count as an index, so std::stoul cannot overflow; "0001" is treated as
    // part of a name.
    return !text.empty() && text.size() < 4 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The context's readers, sorted; rc of the listing.
LONG SortedReaders(SCARDCONTEXT context, std::vector<std::string>* names)
{
    DWORD length = 0;
    // The first call only asks for the length, the second fills a buffer of that size.
    LONG rc = SCardListReaders(context, nullptr, nullptr, &length);
    if (rc != SCARD_S_SUCCESS)
        return rc;
    std::string buffer(length, '\0');
    rc = SCardListReaders(context, nullptr, buffer.data(), &length);
    if (rc != SCARD_S_SUCCESS)
        return rc;
    // The names come one after another, each ended by a NUL, and an empty name ends the list:
    // "A\0B\0\0" gives A and B.
    for (std::size_t at = 0; at < buffer.size() && buffer[at] != '\0';) {
        const std::size_t end = buffer.find('\0', at);
        names->push_back(buffer.substr(at, end - at));
        at = end + 1;
    }
    std::sort(names->begin(), names->end());
    return names->empty() ? SCARD_E_NO_READERS_AVAILABLE : SCARD_S_SUCCESS;
}

} // namespace

LONG ListReadersWithCards(std::vector<ReaderEntry>* readers)
{
    SCARDCONTEXT context = 0;
    LONG rc = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
    if (rc != SCARD_S_SUCCESS)
        return rc;
    std::vector<std::string> names;
    rc = SortedReaders(context, &names);
    std::vector<SCARD_READERSTATE> states(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The state points into the string in names, so names must not change until the status
        // call has returned.
        states[i].szReader = names[i].c_str();
        states[i].dwCurrentState = SCARD_STATE_UNAWARE;
    }
    if (rc == SCARD_S_SUCCESS)
        rc = SCardGetStatusChange(context, 0, states.data(), static_cast<DWORD>(states.size()));
    // With a timeout of 0 the call does not wait; running out of time only means that there was
    // nothing to report, not that it failed.
    if (rc == SCARD_E_TIMEOUT)
        rc = SCARD_S_SUCCESS;
    // Entries are added even when the status call failed, so the caller has to look at the
    // returned code first.
    for (std::size_t i = 0; i < names.size(); ++i)
        readers->push_back({names[i], (states[i].dwEventState & SCARD_STATE_PRESENT) != 0});
    SCardReleaseContext(context);
    return rc;
}

// Tries the exact name, then the index, then a part of a name. An index out of range ends the
// search: "7" with two readers is an error even if a name contains a 7.
std::optional<std::size_t> MatchReader(const std::vector<std::string>& names, const std::string& argument,
                                       CliError* error)
{
    const auto exact = std::find(names.begin(), names.end(), argument);
    if (exact != names.end())
        return static_cast<std::size_t>(exact - names.begin());
    if (IsIndex(argument)) {
        const std::size_t index = std::stoul(argument);
        if (index < names.size())
            return index;
        *error = UsageError("--reader", "no reader with index " + argument + " (there are " +
                                            std::to_string(names.size()) + "; see kovalen-cli readers)");
        error->kind = "reader";
        return std::nullopt;
    }
    std::vector<std::size_t> matches;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // An empty argument would be found in every name, so it is kept from matching.
        if (!argument.empty() && names[i].find(argument) != std::string::npos)
            matches.push_back(i);
    }
    if (matches.size() == 1)
        return matches[0];
    std::string message = matches.empty() ? "no reader named or containing \"" + argument + "\""
                                          : "\"" + argument + "\" matches " + std::to_string(matches.size()) +
                                                " readers:";
    for (std::size_t i : matches)
        message += " \"" + names[i] + "\"";
    *error = UsageError("--reader", message);
    error->kind = "reader";
    return std::nullopt;
}

bool CliChooseReader(CMemoryView& view, const std::string& argument, std::string* chosen, CliError* error)
{
    // The service first: the dialog's enumeration fails silently.
    SCARDCONTEXT probe = 0;
    const LONG rc = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &probe);
    if (rc != SCARD_S_SUCCESS) {
        *error = ServiceError(rc);
        return false;
    }
    // The probe only tells whether the service answers; its context is not used further.
    SCardReleaseContext(probe);
    EnumerateReaders(view);
    const std::vector<std::string> names = view.ComboItems(IDC_READER_LIST);
    if (names.empty()) {
        error->kind = "reader";
        error->message = "no reader available (is the reader plugged in?)";
        error->pcscCode = SCARD_E_NO_READERS_AVAILABLE;
        return false;
    }
    KovalenShared& shared = view.Shared();
    if (argument.empty()) {
        *chosen = shared.ReaderSnapshot().second;
        // An empty name returns false with *error untouched, so the caller must supply a message
        // for that case.
        return !chosen->empty();
    }
    const std::optional<std::size_t> index = MatchReader(names, argument, error);
    if (!index)
        return false;
    *chosen = names[*index];
    // The shared name changes only after a match, and under the lock that guards it.
    std::lock_guard<std::mutex> guard(shared.m_lock);
    shared.m_strReader = *chosen;
    return true;
}
