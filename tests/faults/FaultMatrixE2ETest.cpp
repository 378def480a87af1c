// Faults at every exchange: for a passport read, an identity-card read and a
// script run, a clean run counts the exchanges; then one kovalen-cli run per
// fault and index: the card pulled after exchange N, a wrong MAC on the Nth
// protected response, a status word (6A82, 6982, 6700) at command N. Each
// run must end in time without a crash, with exit status 1; a read must
// count the error, finish its working log under the name the holder gives
// (or PassportData.tmp when no DG1 was shown), and show no earlier
// document's picture. Prints one summary line per fault kind and a total.
#include "tests/faults/FaultFlows.h"
#include "tests/faults/FaultRun.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ReaderLock.h"
#include "tests/support/TestService.h"
#include "tests/support/VReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

namespace fs = std::filesystem;

namespace {

constexpr auto kWatchdog = std::chrono::seconds(60);
const char* const kStatusWords[] = {"6A82", "6982", "6700"};

// One run with one fault.
struct FaultCase {
    const FaultFlow* flow;
    const Baseline* baseline;
    std::string kind;                 // summary group
    std::vector<std::string> fault;   // kovalen-vreader options
    unsigned failingCommand;          // 1-based index of the command the fault hits
    // A status word answered to the EF.CardAccess probe says the chip offers
    // no PACE: the read goes on with BAC and must succeed.
    bool readGoesOn = false;
};

struct CaseResult {
    bool hung = false;
    bool crashed = false;
    bool logFault = false;       // working log lost, unfinished or misnamed
    unsigned picturesShown = 0;  // image: lines checked
    std::vector<std::string> problems;
};

std::vector<FaultCase> CasesFor(const FaultFlow& flow, const Baseline& b)
{
    std::vector<FaultCase> cases;
    for (unsigned n = 0; n < b.commands; ++n)
        cases.push_back({&flow, &b, flow.name + ", card pulled", {"--remove-after", std::to_string(n)}, n + 1});
    for (unsigned k = 1; k <= b.protectedCommands; ++k)
        cases.push_back({&flow, &b, flow.name + ", wrong MAC", {"--corrupt-mac", std::to_string(k)},
                         b.firstProtected - 1 + k});
    for (const char* sw : kStatusWords) {
        for (unsigned n = 1; n <= b.commands; ++n)
            cases.push_back({&flow, &b, flow.name + ", status " + sw, {"--sw-at", std::to_string(n) + "=" + sw}, n,
                             n == b.cardAccessProbe});
    }
    return cases;
}

// kovalen-cli on the reader in the working directory dir; a run still going
// after the watchdog's time is killed. Thread-safe: the working directory of
// this process is left alone.
ChildResult RunCliIn(const fs::path& dir, const std::string& readerName, const std::vector<std::string>& command)
{
    std::vector<std::string> args = {"--reader", readerName};
    args.insert(args.end(), command.begin(), command.end());
    ChildSetup setup;
    setup.workingDirectory = dir;
    return RunChild(KOVALEN_CLI_PATH, args, setup, kWatchdog);
}

// The working log: one file, ending with the failed cycle's statistics, named
// after the holder once DG1 was shown.
void CheckWorkingLog(const FaultCase& c, const fs::path& dir, CaseResult* r)
{
    std::vector<fs::path> logs;
    for (const auto& entry : fs::directory_iterator(dir / "Logs"))
        logs.push_back(entry.path());
    if (logs.size() != 1) {
        r->logFault = true;
        r->problems.push_back(std::to_string(logs.size()) + " files in Logs/");
        return;
    }
    const std::string name = logs[0].filename().string();
    const bool holderKnown =
        c.readGoesOn || (c.baseline->holderKnownAfter != 0 && c.failingCommand > c.baseline->holderKnownAfter);
    const std::regex named(c.baseline->documentNumber + " .+ [0-9]{14}\\.log");
    if (holderKnown ? !std::regex_match(name, named) : name != "PassportData.tmp") {
        r->logFault = true;
        r->problems.push_back("working log named \"" + name + "\"");
    }
    static const std::regex failed("Num\\. 0001; Err 0001; Time:[0-9]{2}:[0-9]{3}ms; \r\n$");
    static const std::regex succeeded("Num\\. 0001; Err 0000; Time:[0-9]{2}:[0-9]{3}ms; \r\n$");
    if (!std::regex_search(ReadWhole(logs[0]), c.readGoesOn ? succeeded : failed)) {
        r->logFault = true;
        r->problems.push_back("working log does not end with the failed cycle's statistics");
    }
}

// Every picture the run shows is this document's, as far as it arrived
// (bytes that never came are zero), never the earlier document's.
void CheckPictures(const FaultCase& c, const fs::path& dir, const std::string& out, CaseResult* r)
{
    for (const std::string& picture : ShownPictures(out)) {
        r->picturesShown += 1;
        const std::string shown = ReadWhole(dir / picture);
        const auto earlier = kEarlierPictures.find(picture);
        const auto clean = c.baseline->pictures.find(picture);
        bool ours = clean != c.baseline->pictures.end() && shown.size() == clean->second.size();
        for (std::size_t i = 0; ours && i < shown.size(); ++i)
            ours = shown[i] == clean->second[i] || shown[i] == 0;
        if (!ours || (earlier != kEarlierPictures.end() && shown == earlier->second))
            r->problems.push_back("shows " + picture + ", which is not this document's picture");
    }
}

CaseResult RunCase(const FaultCase& c, const fs::path& dir, int port)
{
    CaseResult r;
    PrepareWorkDir(dir, *c.flow);
    std::vector<std::string> readerArgs = c.flow->readerArgs;
    readerArgs.insert(readerArgs.end(), c.fault.begin(), c.fault.end());
    CVirtualReader reader(readerArgs, port);
    if (!reader.Ok()) {
        r.problems.push_back("the virtual reader did not start");
        return r;
    }
    const ChildResult run = RunCliIn(dir, reader.ReaderName(), c.flow->cliArgs);
    r.hung = !run.finished;
    r.crashed = run.finished && run.signal != 0;
    if (r.hung || r.crashed) {
        r.problems.push_back(r.hung ? "did not end in time" : "crashed");
        return r;
    }
    if (run.exitStatus != (c.readGoesOn ? 0 : 1))
        r.problems.push_back("exit status " + std::to_string(run.exitStatus));
    if (c.flow->isRead) {
        if (run.out.find(c.readGoesOn ? "Num. 0001; Err 0000; Time:" : "Num. 0001; Err 0001; Time:") == std::string::npos)
            r.problems.push_back(c.readGoesOn ? "the read did not go on" : "the error is not counted");
        CheckWorkingLog(c, dir, &r);
        CheckPictures(c, dir, run.out, &r);
    }
    if (!r.problems.empty())
        r.problems.push_back("output:\n" + run.out);
    return r;
}

// A clean run of the flow on the first slot, with the exchange log.
Baseline CleanRun(const FaultFlow& flow, const fs::path& dir)
{
    PrepareWorkDir(dir, flow);
    const std::string exchangeLog = (dir / "exchanges.log").string();
    std::vector<std::string> readerArgs = flow.readerArgs;
    readerArgs.insert(readerArgs.end(), {"--exchange-log", exchangeLog});
    ChildResult run;
    {
        CVirtualReader reader(readerArgs);
        EXPECT_TRUE(reader.Ok());
        run = RunCliIn(dir, reader.ReaderName(), flow.cliArgs);
    }
    EXPECT_TRUE(run.finished && run.exitStatus == 0) << flow.name << ": " << run.out;
    return BaselineOf(flow, ReadWhole(exchangeLog), dir, run.out);
}

struct Tally {
    unsigned injected = 0, survived = 0, hangs = 0, crashes = 0, logFaults = 0;
};

void PrintTally(const std::string& kind, const Tally& t)
{
    std::printf("fault matrix: %s: %u injected, %u survived, %u hangs, %u crashes, %u lost or misnamed log files\n",
                kind.c_str(), t.injected, t.survived, t.hangs, t.crashes, t.logFaults);
}

TEST(FaultMatrix, EveryExchangeOfEveryFlowSurvivesEachFault)
{
    // On the machine's pcscd the lock is held here, for the whole table, so
    // both slots stay ours; a pcscd of the test's own is ours anyway.
    std::shared_ptr<CReaderLock> lock;
    if (!PrivateTestService()) {
        lock = CReaderLock::Acquire();
        ASSERT_TRUE(lock->Held());
    }
    CScratchDir scratch;
    const std::vector<FaultFlow> flows = FaultFlows();
    std::vector<Baseline> baselines;
    std::vector<FaultCase> cases;
    baselines.reserve(flows.size());
    for (const FaultFlow& flow : flows) {
        baselines.push_back(CleanRun(flow, scratch.Path() / ("clean " + flow.name)));
        ASSERT_GT(baselines.back().commands, 0u) << flow.name;
        const std::vector<FaultCase> more = CasesFor(flow, baselines.back());
        cases.insert(cases.end(), more.begin(), more.end());
    }
    ASSERT_GT(baselines[0].protectedCommands, 0u);
    ASSERT_FALSE(baselines[0].pictures.empty()) << "the clean passport read shows no face";

    const auto start = std::chrono::steady_clock::now();
    std::vector<CaseResult> results(cases.size());
    ForEachOnEverySlot(cases.size(), [&](std::size_t i, int port) {
        const fs::path dir = scratch.Path() / ("case " + std::to_string(i));
        results[i] = RunCase(cases[i], dir, port);
        if (results[i].problems.empty())
            fs::remove_all(dir);
    });

    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::vector<std::pair<std::string, Tally>> tallies;
    Tally total;
    unsigned picturesShown = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const FaultCase& c = cases[i];
        const CaseResult& r = results[i];
        picturesShown += r.picturesShown;
        if (tallies.empty() || tallies.back().first != c.kind)
            tallies.emplace_back(c.kind, Tally{});
        for (Tally* t : {&tallies.back().second, &total}) {
            t->injected += 1;
            t->survived += r.problems.empty() ? 1 : 0;
            t->hangs += r.hung ? 1 : 0;
            t->crashes += r.crashed ? 1 : 0;
            t->logFaults += r.logFault ? 1 : 0;
        }
        std::string fault;
        for (const std::string& word : c.fault)
            fault += " " + word;
        for (const std::string& problem : r.problems)
            ADD_FAILURE() << c.kind << " (" << fault.substr(1) << "): " << problem;
    }
    for (const auto& [kind, tally] : tallies)
        PrintTally(kind, tally);
    PrintTally("all", total);
    std::printf("fault matrix: %zu runs on %d slots in %.0f s; %u pictures shown by faulted runs, each checked\n",
                cases.size(), TestServiceSlots(), std::chrono::duration<double>(elapsed).count(), picturesShown);
    // A DG2 read that breaks after its header still shows what arrived:
    // the picture check must have met such runs.
    EXPECT_GT(picturesShown, 0u);
}

} // namespace
