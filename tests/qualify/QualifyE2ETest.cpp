// kovalen-cli qualify end to end, against pcscd and the virtual reader: the
// whole battery with the test card and, put on by the virtual reader's
// operator, the specimen passport; the report's JSON against its schema, its
// CSV, its HTML rendered by headless Chromium with the plots drawn; extended
// lengths refused; an interrupted run; a card that is no test card; usage
// errors.
#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/VReader.h"

#include <QColor>
#include <QImage>
#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <csignal>
#include <map>

namespace fs = std::filesystem;

namespace {

// Runs the command-line program as a child process against a virtual reader and judges it by its
// exit status, its output and the report files it leaves. Each battery test starts the reader,
// runs qualify, then loads report.json and looks its checks up by id. Report paths are relative,
// so the child and the test must share a working directory. The tests expect status 0 when no
// check failed, 1 when one did, 2 for usage errors or a missing reader, and 3 when the battery was
// interrupted or had checks skipped.
constexpr auto kBattery = std::chrono::minutes(6);
const char* kSpecimenKey = "L898902C3674081221204159";

// The test card, read at 424 kbit/s as found; polled for 20 times in a row
// (the battery waiting for the card to leave), the operator lifts it and
// puts the specimen passport on, whose air time follows the speed setting.
std::vector<std::string> TestCardThenPassport()
{
    // The system parameters given here are the starting value that the tests expect to find again
    // after a run, so a change here must be made in those comparisons too.
    return {"--card", "pcsc-test", "--rate", "speed", "--sysparams", "0001000A0003AAA8",
            "--lift-after-repeats", "20", "--reinsert-after-ms", "500", "--next-card", "passport"};
}

ChildResult Qualify(const std::string& reader, const std::vector<std::string>& arguments,
                    std::chrono::milliseconds limit = kBattery)
{
    // --reader belongs to the program and goes before the subcommand; the caller's arguments
    // follow "qualify".
    std::vector<std::string> args = {"--reader", reader, "qualify"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    return RunChild(KOVALEN_CLI_PATH, args, {}, limit);
}

nlohmann::json ReportOf(const fs::path& dir)
{
    // With exceptions switched off, malformed JSON gives a discarded value that a caller can test
    // for, instead of ending the test with a parse error.
    return nlohmann::json::parse(ReadWhole(dir / "report.json"), nullptr, false);
}

std::map<std::string, nlohmann::json> ChecksOf(const nlohmann::json& report)
{
    // Indexing by id makes a test independent of the order of the checks. If an id occurred twice,
    // the later check would replace the earlier one.
    std::map<std::string, nlohmann::json> checks;
    for (const nlohmann::json& check : report["checks"])
        checks[check["id"].get<std::string>()] = check;
    return checks;
}

std::string SchemaFaults(const fs::path& document)
{
    const ChildResult run = RunChild(PYTHON_PATH, {VALIDATOR_PATH, SCHEMA_PATH, document.string()});
    // Returning the validator's text rather than a bool lets a comparison with "" print what is
    // wrong with the document.
    return run.exitStatus == 0 ? "" : run.out + run.err;
}

std::string SystemParameters(const std::string& reader)
{
    // Asks the reader itself through a separate run, so the result does not rest on what the
    // report claims. The reply carries the status word, which is why callers expect 9000 after the
    // parameters.
    const ChildResult run = RunChild(KOVALEN_CLI_PATH, {"--reader", reader, "params", "read", "--json"});
    const nlohmann::json object = nlohmann::json::parse(run.out, nullptr, false);
    // If the output is no JSON it is returned as it is, so that the failed comparison shows what
    // the program printed.
    return object.is_discarded() ? run.out : object["reply"].get<std::string>();
}

// The page rendered by headless Chromium, as the operator's browser would
// show it: nothing fetched, a profile of its own.
QImage Render(const fs::path& page, const fs::path& scratch)
{
    const fs::path shot = scratch / "report.png";
    // The screenshot covers the window, not the page's full length, so the height of 6000 has to
    // hold the plots whose pixels are counted later.
    const ChildResult run = RunChild(CHROMIUM_PATH,
                                     {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                                      "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                      "--user-data-dir=" + (scratch / "chromium-profile").string(), "--hide-scrollbars",
                                      "--window-size=1200,6000", "--screenshot=" + shot.string(),
                                      "file://" + fs::absolute(page).string()},
                                     {}, std::chrono::seconds(120));
    // A missing screenshot is reported with the browser's own messages. The image returned is then
    // null, which the caller has to check before counting pixels.
    EXPECT_TRUE(fs::exists(shot)) << run.err;
    return QImage(QString::fromStdString(shot.string()));
}

// Pixels close to a colour: the plots draw their series in colours the
// page's own styles never use.
int PixelsNear(const QImage& image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Each channel may differ by up to 11, which allows for blended edges: for (0, 114,
            // 178) green may run from 103 to 125 and blue from 167 to 189.
            if (std::abs(pixel.red() - colour.red()) < 12 && std::abs(pixel.green() - colour.green()) < 12 &&
                std::abs(pixel.blue() - colour.blue()) < 12)
                ++count;
        }
    return count;
}

TEST(QualifyE2E, TheWholeBatteryPassesAndItsReportRendersWithItsPlots)
{
    CScratchDir dir;
    // The documents part is refused when this folder is missing, as the usage errors test shows,
    // so it must exist before the battery starts.
    fs::create_directory("Logs");
    CVirtualReader reader(TestCardThenPassport());
    ASSERT_TRUE(reader.Ok());
    const ChildResult run = Qualify(reader.ReaderName(), {"--report", "report", "--mrz", kSpecimenKey, "--cycles", "3"});
    // finished is asserted first because an exit status means something only if the child ended
    // within its limit.
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    const nlohmann::json report = ReportOf("report");
    ASSERT_FALSE(report.is_discarded());
    EXPECT_EQ(SchemaFaults("report/report.json"), "");
    EXPECT_TRUE(report["complete"].get<bool>());
    const auto checks = ChecksOf(report);
    for (const char* id : {"identity.reader-commands", "identity.atr", "transport.select", "transport.case1",
                           "transport.case2", "transport.case3", "transport.case4", "transport.case2-extended",
                           "transport.case3-extended", "transport.waiting-time", "presence.card",
                           "documents.speed-106", "documents.speed-212", "documents.speed-424", "documents.speed-848",
                           "reader.parameters-restored"}) {
        // The presence of the id is asserted first, since at() throws on a missing key and would
        // hide which check is absent.
        ASSERT_TRUE(checks.count(id)) << id;
        EXPECT_EQ(checks.at(id)["status"], "passed") << id << ": " << checks.at(id)["reason"];
    }
    // The virtual reader's link carries 65,535 bytes a message: that is
    // where its extended lengths end.
    EXPECT_EQ(checks.at("transport.case2-extended")["detail"], "up to 65533 bytes; 65534 refused (SW 6700)");
    // Here the command is the long message: 4 header bytes and 3 for the extended length leave
    // 65,535 - 7 = 65,528 for data.
    EXPECT_NE(checks.at("transport.case3-extended")["detail"].get<std::string>().find("up to 65528 bytes"),
              std::string::npos);
    // The air time follows the speed: each faster setting reads faster.
    double previous = 0;
    // The loop relies on the report listing the speeds from slow to fast, as each one must beat
    // the one before. The measured rate must also stay below the nominal rate, because protocol
    // overhead and the card's own time take their share.
    for (const nlohmann::json& speed : report["speeds"]) {
        EXPECT_EQ(speed["errors"], 0);
        EXPECT_GT(speed["kbitPerSecond"].get<double>(), previous) << speed.dump();
        EXPECT_LT(speed["kbitPerSecond"].get<double>(), speed["kbps"].get<double>());
        previous = speed["kbitPerSecond"].get<double>();
    }
    // Four speeds with the 3 cycles asked for on the command line.
    EXPECT_EQ(report["cycles"].size(), 12u);
    EXPECT_EQ(report["parameters"]["before"], "0001000A0003AAA8");
    EXPECT_EQ(report["parameters"]["after"], "0001000A0003AAA8");
    // Read from the reader once the run is over, to confirm the report's "after" value
    // independently.
    EXPECT_EQ(SystemParameters(reader.ReaderName()), "0001000A0003AAA89000");
    // The raw samples, one line each beside the header.
    const std::string exchanges = ReadWhole("report/exchanges.csv");
    // Counts line ends: one for each exchange in the JSON and one for the header, so the last line
    // must end with a line break as well.
    EXPECT_EQ(std::count(exchanges.begin(), exchanges.end(), '\n'), static_cast<long>(report["exchanges"].size()) + 1);
    // rfind with position 0 can match only at the start, which makes this a test that the file
    // begins with the header.
    EXPECT_EQ(ReadWhole("report/cycles.csv").rfind("speed_kbps,number,at_s,ms,bytes,apdus,failed,failed_step\n", 0), 0u);
    EXPECT_TRUE(fs::exists("report/presence.csv"));
    // The page: self-contained (nothing it would fetch), its plots drawn.
    const std::string html = ReadWhole("report/report.html");
    // Each of these strings would mean that the page loads something or runs a script, so none may
    // occur.
    for (const char* fetch : {"src=\"http", "href=\"http", "<script", "@import"})
        EXPECT_EQ(html.find(fetch), std::string::npos) << fetch;
    // The SVG refers to its own clip paths and gradients only.
    for (std::size_t at = html.find("url("); at != std::string::npos; at = html.find("url(", at + 1))
        EXPECT_EQ(html.substr(at, 5), "url(#") << html.substr(at, 40);
    const QImage page = Render("report/report.html", dir.Path());
    ASSERT_FALSE(page.isNull());
    // The counts are lower bounds, set to show that the series were drawn, not how they look. They
    // depend on the colours, the plot sizes and the window width used in Render.
    EXPECT_GT(PixelsNear(page, QColor(0, 114, 178)), 1000);   // throughput bars, extended case 2, histogram edges
    EXPECT_GT(PixelsNear(page, QColor(230, 159, 0)), 300);    // case 2 points, extended case 3, p50 lines
    EXPECT_GT(PixelsNear(page, QColor(0, 158, 115)), 100);    // case 3 points, p95 lines
}

TEST(QualifyE2E, ExtendedLengthsRefusedAreReportedAsNotSupportedUnlessRequired)
{
    CScratchDir dir;
    // --short-only makes the virtual card refuse extended lengths, while the short cases still
    // have to pass.
    CVirtualReader reader({"--card", "pcsc-test", "--short-only"});
    ASSERT_TRUE(reader.Ok());
    const ChildResult run = Qualify(reader.ReaderName(), {"--report", "report", "--parts", "identity,transport"});
    // A check that is "not supported" does not spoil the result by itself; only a requirement
    // turns it into a failure.
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    auto checks = ChecksOf(ReportOf("report"));
    for (const char* id : {"transport.case2-extended", "transport.case3-extended"}) {
        EXPECT_EQ(checks.at(id)["status"], "not supported") << id;
        EXPECT_EQ(checks.at(id)["reason"], "the first extended length (1) was refused: SW 6700");
    }
    EXPECT_EQ(checks.at("transport.case4")["status"], "passed");
    EXPECT_NE(run.out.find("not supported Case 2, extended"), std::string::npos) << run.out;

    // The same card again, but now extended lengths up to 4096 are demanded: the status changes to
    // "failed" and the exit status to 1.
    const ChildResult required = Qualify(reader.ReaderName(), {"--report", "required", "--parts", "transport",
                                                               "--require-extended", "4096"});
    EXPECT_EQ(required.exitStatus, 1) << required.out;
    checks = ChecksOf(ReportOf("required"));
    EXPECT_EQ(checks.at("transport.case2-extended")["status"], "failed");
    EXPECT_EQ(SchemaFaults("required/report.json"), "");
}

TEST(QualifyE2E, CtrlCEndsWithAPartialReportAndTheParametersPutBack)
{
    CScratchDir dir;
    fs::create_directory("Logs");
    CVirtualReader reader(TestCardThenPassport());
    ASSERT_TRUE(reader.Ok());
    // CChild is used directly because the test has to send a signal while the program is still
    // running, and Qualify returns only after it has ended.
    CChild run(KOVALEN_CLI_PATH, {"--reader", reader.ReaderName(), "qualify", "--report", "report", "--parts",
                                  "presence,documents", "--mrz", kSpecimenKey, "--cycles", "10", "--speeds",
                                  "848,424,212"});
    // Interrupted in the soak at 424 kbit/s, after the speed was changed twice.
    ASSERT_TRUE(run.WaitForOutput([&run](const std::string&) {
        // The predicate ignores the text passed to it and searches the error output, where the
        // progress lines appear. Waiting for this line puts the signal after the 848 soak has
        // finished and while 424 has begun.
        return run.Errors().find("documents: Reads at 424 kbit/s") != std::string::npos;
    }, kBattery));
    run.Signal(SIGINT);
    // The program still has to put the parameters back and write its report after the signal, so
    // it gets a minute to end by itself.
    const ChildResult result = run.Finish(std::chrono::seconds(60));
    EXPECT_EQ(result.exitStatus, 3) << result.out << result.err;
    const nlohmann::json report = ReportOf("report");
    // A partial report must satisfy the same schema as a complete one.
    EXPECT_EQ(SchemaFaults("report/report.json"), "");
    EXPECT_FALSE(report["complete"].get<bool>());
    EXPECT_EQ(report["endReason"], "interrupted (Ctrl-C)");
    const auto checks = ChecksOf(report);
    EXPECT_EQ(checks.at("documents.speed-848")["status"], "passed");
    // A speed cut off halfway counts as "not run", the same as 212, which was never reached.
    EXPECT_EQ(checks.at("documents.speed-424")["status"], "not run");
    EXPECT_EQ(checks.at("documents.speed-212")["status"], "not run");
    EXPECT_EQ(checks.at("reader.parameters-restored")["status"], "passed");
    // The speed changes went to the reader's parameters, so the starting value must be back even
    // though the run was cut short.
    EXPECT_EQ(SystemParameters(reader.ReaderName()), "0001000A0003AAA89000");
    EXPECT_NE(ReadWhole("report/report.html").find("Incomplete report."), std::string::npos);
}

TEST(QualifyE2E, ACardThatIsNoTestCardAndNobodyMovingItLeaveTheirChecksSkipped)
{
    CScratchDir dir;
    // No lift or next-card options are given, so the card stays where it is for the whole run.
    CVirtualReader reader({"--card", "passport"});
    ASSERT_TRUE(reader.Ok());
    // --wait 2 limits the wait for someone to move the card, and the same 2 s turn up in the
    // reason checked below.
    const ChildResult run =
        Qualify(reader.ReaderName(), {"--report", "report", "--parts", "identity,transport,presence", "--wait", "2"});
    // Skipped checks leave the battery incomplete, so the status is 3 although no check is
    // expected to fail.
    EXPECT_EQ(run.exitStatus, 3) << run.out << run.err;
    const auto checks = ChecksOf(ReportOf("report"));
    EXPECT_EQ(checks.at("identity.atr")["status"], "passed");
    EXPECT_EQ(checks.at("transport.case2")["status"], "skipped");
    EXPECT_NE(checks.at("transport.case2")["reason"].get<std::string>().find("no PC/SC test applet on the card"),
              std::string::npos);
    EXPECT_EQ(checks.at("presence.card")["status"], "skipped");
    EXPECT_EQ(checks.at("presence.card")["reason"], "nobody took the card off within 2 s");
}

// One faulty command line: the arguments in full, and a part of the message expected on the error
// output.
struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* says;
};

TEST(QualifyE2E, UsageErrorsAndAMissingReaderExitWithStatus2)
{
    CScratchDir dir;
    // No virtual reader is started, as these runs must end before they need one. The documents row
    // gives no --parts and works because this test, unlike the full battery, does not create Logs.
    const UsageCase cases[] = {
        {"no report folder", {"qualify"}, "--report is required"},
        {"an unknown part", {"qualify", "--report", "r", "--parts", "identity,radio"}, "unknown part 'radio'"},
        {"an unknown speed", {"qualify", "--report", "r", "--parts", "identity", "--speeds", "300"}, "unknown speed"},
        {"a key of no form", {"qualify", "--report", "r", "--mrz", "L898"}, "--mrz takes"},
        {"both keys", {"qualify", "--report", "r", "--mrz", kSpecimenKey, "--can", "123456"}, "excludes"},
        {"documents without Logs/", {"qualify", "--report", "r"}, "lacks"},
        {"a waiting counter too large", {"qualify", "--report", "r", "--parts", "transport", "--waiting-counters", "70000"},
         "waiting counter"},
        {"no such reader", {"--reader", "No Such Reader 00", "qualify", "--report", "r", "--parts", "identity"},
         "no reader available"},
    };
    for (const UsageCase& c : cases) {
        // RunChild is called directly because each row brings its own subcommand, and one its own
        // --reader, which Qualify would add itself.
        const ChildResult run = RunChild(KOVALEN_CLI_PATH, c.arguments);
        EXPECT_EQ(run.exitStatus, 2) << c.name << "\n" << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << "\n" << run.err;
        // A refused command line must not leave a report folder behind, which would also affect
        // the rows after it.
        EXPECT_FALSE(fs::exists("r")) << c.name;
    }
}

} // namespace
