// kovalen-cli qualify: runs the battery with progress on standard error,
// ends it cleanly on SIGINT or SIGTERM, writes the report and prints one
// line per check on standard output.
#include "cli/Commands.h"
#include "cli/CliViewText.h"

#include "qualify/Qualify.h"
#include "report/QualifyReport.h"
#include "reader/MemoryView.h"
#include "session/MrzHistory.h"

#include "platform/FormatText.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

// KOVALEN_VERSION has to be a string literal, since it is joined to the text at compile time.
const char* kTool = "kovalen-cli " KOVALEN_VERSION;

// Written by the signal thread while the run reads them, hence atomic. RunQualification is handed
// the count itself and can follow it as it rises.
std::atomic<int> g_interrupts{0};
std::atomic<int> g_lastSignal{0};

// SIGINT and SIGTERM are taken by one thread of their own (blocked in every
// other thread, so no PC/SC call is ever cut by them): the first ends the
// run at its next exchange, the second cuts a running read cycle short.
void WatchInterrupts()
{
    sigset_t interrupts;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    // A new thread inherits the mask of the one that starts it, so this must run before other
    // threads are started; one that already exists would still take the signals.
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
    // The set is captured by copy because the local is gone once the function returns. The thread
    // is detached and waits for signals until the process ends.
    std::thread([interrupts] {
        for (;;) {
            int signal = 0;
            if (sigwait(&interrupts, &signal) != 0)
                continue;
            // Stored before the count goes up, so code that sees the new count also finds the
            // signal behind it.
            g_lastSignal = signal;
            const int count = ++g_interrupts;
            if (count == 1)
                std::fputs("\nqualify: interrupted; ending at the next exchange, putting the reader's parameters "
                           "back and writing a partial report (again: cut a running read short)\n", stderr);
        }
    }).detach();
}

// Shows progress on a terminal as one row redrawn in place. Elsewhere it prints a stage's name
// when it changes, without the counts: ("x", 1, 9) followed by ("x", 2, 9) gives a single "x".
// m_shown tells that a progress row is on the screen.
class CTerminalSink final : public CQualifySink {
public:
    CTerminalSink() : m_terminal(isatty(STDERR_FILENO) == 1) {}

    void Say(const std::string& line) override
    {
        // Wiped first, or the line would be written onto the end of the progress row.
        Clear();
        std::fprintf(stderr, "%s\n", line.c_str());
        // Forgetting the stage makes the next Progress name it again after this line when standard
        // error is not a terminal.
        m_last.clear();
    }
    void Progress(const std::string& what, std::size_t done, std::size_t total) override
    {
        if (m_terminal) {
            std::fprintf(stderr, "\r\033[K%s %zu/%zu", what.c_str(), done, total);
            std::fflush(stderr);
            m_shown = true;
        } else if (what != m_last) {
            std::fprintf(stderr, "%s\n", what.c_str());
        }
        m_last = what;
    }
    // Leaves the cursor at the start of an emptied row. It does nothing when no row is shown, so a
    // redirected stream gets no escape sequences.
    void Clear()
    {
        if (m_shown)
            std::fputs("\r\033[K", stderr);
        m_shown = false;
    }

private:
    bool m_terminal;
    bool m_shown = false;
    std::string m_last;
};

// Empty items are dropped, so "a,,b" gives a and b, and an empty list gives nothing. Blanks are
// kept: "106, 212" yields " 212", which TakeOptions refuses as a speed.
std::vector<std::string> Split(const std::string& list)
{
    std::vector<std::string> items;
    std::stringstream stream(list);
    std::string item;
    while (std::getline(stream, item, ','))
        if (!item.empty())
            items.push_back(item);
    return items;
}

// Returns false so that TakeOptions can print and fail in one statement.
bool Usage(const std::string& message)
{
    std::fprintf(stderr, "kovalen-cli qualify: %s\n", message.c_str());
    return false;
}

// The command line's options as the battery takes them; false (printed) on a usage error.
bool TakeOptions(const QualifyCliOptions& cli, QualifyOptions* options)
{
    // All four are switched off first, so the list alone decides what runs; an empty list leaves
    // them off.
    options->identity = options->transport = options->presence = options->documents = false;
    for (const std::string& part : Split(cli.parts)) {
        if (part == "identity")
            options->identity = true;
        else if (part == "transport")
            options->transport = true;
        else if (part == "presence")
            options->presence = true;
        else if (part == "documents")
            options->documents = true;
        else
            return Usage("unknown part '" + part + "' (identity, transport, presence, documents)");
    }
    options->speeds.clear();
    for (const std::string& speed : Split(cli.speeds)) {
        // Compared as text with the four allowed values, so std::stoi below cannot throw.
        if (speed != "106" && speed != "212" && speed != "424" && speed != "848")
            return Usage("unknown speed '" + speed + "' (106, 212, 424, 848)");
        options->speeds.push_back(std::stoi(speed));
    }
    if (options->speeds.empty())
        return Usage("--speeds names no speed");
    options->transportOptions.waitingCounters.clear();
    for (const std::string& counter : Split(cli.waitingCounters)) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(counter.c_str(), &end, 10);
        // Split yields no empty item, so a look at *end is enough: "12x" stops at the x, and 70000
        // is over the limit. "-1" wraps to a huge value and is refused too. Unlike the speeds, the
        // list may be empty.
        if (*end != '\0' || value > 0xFFFF)
            return Usage("a waiting counter is a number from 0 to 65535, not '" + counter + "'");
        options->transportOptions.waitingCounters.push_back(static_cast<unsigned>(value));
    }
    if (!cli.key.empty()) {
        std::string key;
        // Called for its verdict alone: the parsed form is dropped and the text goes on as it was
        // given.
        if (!ParseMrzInput(cli.key, &key))
            return Usage("--mrz takes an MRZ key (24 characters) or line (30 or 44), --can six digits");
        options->key = cli.key;
    }
    if (options->documents && !std::filesystem::is_directory("Logs"))
        return Usage("the documents part writes the reads' logs into Logs/, which this working directory lacks "
                     "(make it, or leave the part out with --parts)");
    options->transportOptions.fullCase4 = cli.case4All;
    options->transportOptions.extendedStep = cli.extendedStep;
    options->transportOptions.extendedMax = cli.extendedMax;
    options->transportOptions.requireExtended = cli.requireExtended;
    options->cycles = cli.cycles;
    options->waitSeconds = cli.waitSeconds;
    options->presenceRounds = cli.presenceRounds;
    return true;
}

void RecordSettings(const QualifyCliOptions& cli, QualifyResult* result)
{
    // Taken from the command line and not from QualifyOptions, so the lists stand in the report as
    // they were typed.
    result->settings = {
        {"parts", cli.parts},
        {"cycles", std::to_string(cli.cycles)},
        {"speeds", cli.speeds},
        {"waitSeconds", FormatText("%g", cli.waitSeconds)},
        {"presenceRounds", std::to_string(cli.presenceRounds)},
        {"case4", cli.case4All ? "every pair" : "each length once"},
        {"extendedStep", std::to_string(cli.extendedStep)},
        {"extendedMax", std::to_string(cli.extendedMax)},
        {"requireExtended", std::to_string(cli.requireExtended)},
        {"waitingCounters", cli.waitingCounters},
        {"documentKey", cli.key.empty() ? "none" : "given"},   // never the key itself
    };
}

void PrintChecks(const QualifyResult& result)
{
    for (const CheckResult& check : result.checks) {
        // A passed check shows its detail, any other status its reason; when that text is empty
        // the colon goes as well.
        std::string text = check.status == CheckStatus::Passed ? check.detail : check.reason;
        std::printf("%-13s %s%s%s\n", CheckStatusName(check.status), EscapeControlCharacters(check.title).c_str(),
                    text.empty() ? "" : ": ", EscapeControlCharacters(text).c_str());
    }
}

} // namespace

// Returns 2 for bad options, no reader or a report that could not be written, and otherwise what
// QualifyExitStatus makes of the result.
int CmdQualify(const std::string& readerName, const QualifyCliOptions& cli)
{
    QualifyOptions options;
    if (!TakeOptions(cli, &options))
        return 2;
    // Comes after the options are checked, so until then Ctrl-C ends the process in the usual way.
    // A signal during the choice of reader is counted, and the run starts with that count.
    WatchInterrupts();
    CMemoryView view;
    if (!CliSelectReader(view, readerName)) {
        std::fprintf(stderr, "kovalen-cli: no reader available%s%s\n", readerName.empty() ? "" : ": ",
                     readerName.c_str());
        return 2;
    }
    CTerminalSink sink;
    std::vector<std::string> readsLog;
    QualifyResult result = RunQualification(view, options, g_interrupts, sink, &readsLog);
    // Takes the last progress row away before messages go to standard error.
    sink.Clear();
    // Filled in, like the settings, before the report is written from the result. If both signals
    // came, the later one names the reason.
    if (!result.complete)
        result.endReason = g_lastSignal == SIGTERM ? "ended by SIGTERM" : "interrupted (Ctrl-C)";
    RecordSettings(cli, &result);
    const int status = QualifyExitStatus(result);
    std::string error, plotError;
    // Without a report the command returns 2 whatever the checks gave, and their lines are not
    // printed. Missing plots are only mentioned and leave the status as it is.
    if (!WriteReport(cli.reportDir, result, status, kTool, readsLog, &error, &plotError)) {
        std::fprintf(stderr, "kovalen-cli qualify: %s\n", error.c_str());
        return 2;
    }
    if (!plotError.empty())
        std::fprintf(stderr, "kovalen-cli qualify: the report has no plots: %s\n", plotError.c_str());
    PrintChecks(result);
    std::printf("report: %s\n", (std::filesystem::path(cli.reportDir) / ReportFiles().html).c_str());
    return status;
}
