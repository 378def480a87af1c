// kovalen-cli: the dialog's commands without the dialog.
#include "cli/CliError.h"
#include "cli/CliView.h"
#include "cli/Commands.h"
#include "cli/HelpAll.h"
#include "cli/ReaderChoice.h"
#include "mrtd/ReadSize.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

// --json anywhere on the command line: a usage error is a JSON object too.
bool AsksForJson(int argc, char** argv)
{
    // Scans the raw arguments because a failed parse may leave options.json unset. Only the exact
    // word counts, at whatever place it stands.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0)
            return true;
    }
    return false;
}

// The command a parse error belongs to, as "params write"; empty for the program.
std::string ParsedCommand(CLI::App& app)
{
    std::string path;
    CLI::App* at = &app;
    for (;;) {
        // Without an argument this returns the subcommands that were parsed, not all that exist.
        // Following the first one at each level leads from the program to "params" and then to
        // "params write".
        const std::vector<CLI::App*> chosen = at->get_subcommands();
        if (chosen.empty())
            return path;
        at = chosen.front();
        path += (path.empty() ? "" : " ") + at->get_name();
    }
}

// A field typed into a hex edit: only hex digits go to the handler (which
// judges their number and value); anything else is a usage error naming it.
bool CheckHexFields(const std::string& command, const std::vector<std::string>& names,
                    const std::vector<std::string>& fields, bool json, int* status)
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string& field = fields[i];
        // An empty field is refused too, since find_first_not_of finds nothing wrong in it.
        if (!field.empty() && field.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos)
            continue;
        // Where the caller has no names, the field is called by its position counted from 1, so
        // the third one is "field 3".
        const std::string name = i < names.size() ? names[i] : "field " + std::to_string(i + 1);
        *status = ReportCliError(command, "", json,
                                 UsageError(name, name + " \"" + field + "\" is not hex (1 or 2 digits 0-9 A-F)"));
        // Stops at the first bad field, so one run reports one error.
        return false;
    }
    return true;
}

// A count or a time that may be 0 but not less.
const CLI::Validator kNotNegative(
    [](std::string& text) {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // The whole text must be a number, so "5x" is refused at the x. Writing !(value >= 0) also
        // refuses NaN, which a test for value < 0 would let through.
        if (end == text.c_str() || *end != '\0' || !(value >= 0))
            return "\"" + text + "\" is not a number of 0 or more";
        // For CLI11 an empty string means the value is accepted; other text is the error message.
        return std::string();
    },
    "", "not negative");

} // namespace

// Declares the commands and their options, parses, checks what the parser cannot, and then runs
// the one command that was chosen. Argument errors are reported before a reader is looked for, so
// they show up without a PC/SC service as well. The value returned is the exit status.
int main(int argc, char** argv)
{
    CLI::App app{"kovalen-cli: contactless reader test commands without the dialog.\n"
                 "Standard output carries the log pane's text; other controls follow as labelled lines.\n"
                 "Exit status: 0 success, 1 the card or reader reported a failure, 2 usage or input error, no PC/SC "
                 "service, reader, connection or card, 130 interrupted (Ctrl-C). Standard error names the file, "
                 "argument or reason; with --json every outcome is one JSON object.",
                 "kovalen-cli"};
    // Exactly one command must be given; the dispatch at the end relies on it.
    app.require_subcommand(1);
    // The version is joined to the text at compile time, so KOVALEN_VERSION has to be a string
    // literal.
    app.set_version_flag("--version", "kovalen-cli " KOVALEN_VERSION);
    // Before the commands are added, which take the formatter over.
    app.formatter(MakeHelpAllFormat());
    std::string reader;
    CliOptions options;
    // This option belongs to the program and not to a command, so it stands before the command
    // name, as in "kovalen-cli --reader 0 info".
    app.add_option("--reader", reader, "Reader name (default: the alphabetically first reader)");

    auto* readers = app.add_subcommand(
        "readers", "List the readers, as the reader list shows them: index, card or no card, name "
                   "(--reader takes the name, the index or a part of the name that only one reader has)");
    auto* info = app.add_subcommand("info", "Device and card information (button 设备信息)");
    info->add_flag("--atr", options.atr, "Decode the ATR after the device information");

    auto* params = app.add_subcommand("params", "Reader system parameters");
    // "params" does nothing by itself, so leaving out read or write is a parse error.
    params->require_subcommand(1);
    auto* paramsRead = params->add_subcommand("read", "Read the system parameters");
    auto* paramsWrite = params->add_subcommand("write", "Write the system parameters");
    std::vector<std::string> paramFields;
    // One positional that takes exactly four values. They stay in the order typed, which is the
    // order of the names that CheckHexFields gets for its messages.
    paramsWrite->add_option("SAM POLL TYPES SPEED", paramFields, "Hex bytes as typed in the edits")
        ->expected(4)->required();

    auto* rf = app.add_subcommand("rf", "RF register parameters");
    rf->require_subcommand(1);
    auto* rfRead = rf->add_subcommand("read", "Read the RF registers");
    auto* rfWrite = rf->add_subcommand("write", "Write the RF registers");
    std::vector<std::string> rfFields;
    // Nine or eleven values are already refused by the parser, so the handler can count on ten.
    rfWrite->add_option("BYTES", rfFields,
                        "Ten hex bytes: Type A TxAmp TxCon TxI RxThreshold RxAna, then Type B the same")
        ->expected(10)->required();

    auto* read = app.add_subcommand("read", "Read a travel document or identity card (button 读取)");
    ReadRequest readRequest;
    // The options write straight into the request, so a value set here is the default that holds
    // when --wait is not given.
    readRequest.waitSeconds = 10;
    // The two keys are kept in separate strings until after the parse, so that the check below can
    // tell whether either was given.
    std::string mrz;
    std::string can;
    auto* mrzOption =
        read->add_option("--mrz", mrz, "MRZ key (24 characters) or an MRZ line of 30 or 44 characters");
    auto* canOption = read->add_option("--can", can, "Card Access Number (6 digits), for PACE, instead of --mrz");
    // Refuses both options together; the case of neither is caught after the parse.
    mrzOption->excludes(canOption);
    // The choice ignores case, so "PACE" is accepted as well as "pace".
    read->add_option("--access", readRequest.access, "Document access: auto (PACE when offered, else BAC), bac or pace; "
                                         "default: [Passport] Access of config.ini, else auto")
        ->check(CLI::IsMember({"auto", "bac", "pace"}, CLI::ignore_case));
    read->add_option("--read-size", readRequest.readSize,
                     "Bytes per protected READ BINARY: auto (extended lengths when the chip's EF.ATR/INFO "
                     "offers them and the reader carries them, else today's 223), or N (1..65535; 0: "
                     "today's 223); default: [Passport] ReadSize of config.ini, else 223")
        ->type_name("auto|N")
        ->check(CLI::Validator(
            [](std::string& value) {
                // The setting is parsed only to judge the text and is then dropped.
                ReadSizeSetting setting;
                return ParseReadSize(value, &setting) ? std::string() : "not auto or a number 0..65535";
            },
            ""));
    auto* continuousFlag = read->add_flag("--continuous", readRequest.continuous, "Read continuously (check box 连续)");
    // Without --continuous this option is a parse error and not silently ignored; a value of 0
    // passes the check.
    read->add_option("--cycles", readRequest.cycles, "With --continuous: stop after N cycles that reached a card")
        ->needs(continuousFlag)->check(kNotNegative);
    read->add_option("--wait", readRequest.waitSeconds, "Seconds to wait for a card (0: as long as it takes); then exit 2")
        ->check(kNotNegative);
    auto* verifyFlag = read->add_flag("--verify", readRequest.verify.enable,
                                      "Verify the document after the read (EF.SOD, chain, active authentication, "
                                      "MRZ key) and print the verification lines; exit 1 on verdict FAILED");
    // Tied to --verify, as is --eac-dir below, so that nobody gives certificates and gets a read
    // without verification.
    read->add_option("--csca", readRequest.verify.cscaPath,
                     "CSCA certificates: a DER or PEM file, a folder of them, or an ICAO master list")
        ->needs(verifyFlag);
    read->add_option("--eac-dir", readRequest.verify.eacDir,
                     "Terminal authentication after chip authentication: a folder with the terminal's CV "
                     "certificates (*.cvcert) and its private key (*.pkcs8); reads DG3 and DG4 when the "
                     "chip grants them")
        ->needs(verifyFlag);
    read->add_flag("--timing", options.timing,
                   "A timing line after each file and each cycle: bytes, APDUs, time in the reader and card");

    auto* script = app.add_subcommand("script", "Run a COS script file (button 执行)");
    std::string scriptFile;
    script->add_option("FILE", scriptFile, "Script file (*.cos)")->required();
    auto* qualify = app.add_subcommand(
        "qualify", "Qualify the reader: identity, transport with the PC/SC test card, card presence, reads of a "
                   "document at each speed setting; writes report.html, report.json and CSV into --report DIR.\n"
                   "Exit status: 0 every check passed, 1 a check failed, 2 usage error or no reader, 3 incomplete "
                   "(interrupted, or a part could not run)");
    // The defaults are the initial values in QualifyCliOptions. The help texts below repeat them
    // as plain words, so a changed default has to be changed in both places.
    QualifyCliOptions qualifyOptions;
    qualify->add_option("--report", qualifyOptions.reportDir, "Folder for the report (made when missing)")->required();
    qualify->add_option("--parts", qualifyOptions.parts,
                        "Parts to run, comma-separated (default identity,transport,presence,documents)");
    // --mrz and --can write to the same string; the exclusion keeps one from overwriting the
    // other. Neither is required.
    auto* qualifyMrz = qualify->add_option("--mrz", qualifyOptions.key, "MRZ key or line of the travel document");
    qualify->add_option("--can", qualifyOptions.key, "Card Access Number of the travel document, instead of --mrz")
        ->excludes(qualifyMrz);
    qualify->add_option("--cycles", qualifyOptions.cycles, "Read cycles per speed setting (default 10)")
        ->check(CLI::Range(1, 100000));
    qualify->add_option("--speeds", qualifyOptions.speeds,
                        "Speed settings for the reads, kbit/s, comma-separated (default 106,212,424,848)");
    qualify->add_option("--wait", qualifyOptions.waitSeconds,
                        "Seconds to wait for the operator to take a card off or put one on (default 10)")
        ->check(CLI::Range(0.5, 3600.0));
    qualify->add_option("--presence-rounds", qualifyOptions.presenceRounds,
                        "Card removals to time (default 1; the first puts the document on after the test card)")
        ->check(CLI::Range(1, 1000));
    qualify->add_flag("--case4-all", qualifyOptions.case4All,
                      "Case 4 with every pair of lengths (65,280 exchanges) instead of each length once");
    qualify->add_option("--extended-step", qualifyOptions.extendedStep,
                        "Extended lengths: the boundaries, powers of two and every multiple of this (default 8192)")
        ->check(CLI::Range(1, 65535));
    // The lower bound is one more than the 256 bytes that a short APDU can ask for, so the limit
    // always lies in the extended range.
    qualify->add_option("--extended-max", qualifyOptions.extendedMax, "Longest extended length tried (default 65535)")
        ->check(CLI::Range(257, 65535));
    // Left out, the value stays 0 and asks for nothing. The range starts at 1 and is checked only
    // for a value that was typed.
    qualify->add_option("--require-extended", qualifyOptions.requireExtended,
                        "Fail unless extended lengths up to N work (default: a reader may refuse them: "
                        "\"not supported\")")
        ->check(CLI::Range(1, 65535));
    qualify->add_option("--waiting-counters", qualifyOptions.waitingCounters,
                        "Waiting counters for the late answers, comma-separated (default 0,255)");

    auto* apdu = app.add_subcommand(
        "apdu", "Send command APDUs to the card and print each response, its status word decoded and the "
                "exchange time; exit 1 when an exchange failed or a status word is an error (64xx-6Fxx)");
    std::vector<std::string> apdus;
    // Each argument is one command, so a command written with blanks needs quotes: "00 A4 04 00"
    // is one APDU, while the same text without quotes is four arguments.
    apdu->add_option("HEX", apdus, "Command APDUs in hex (blanks allowed inside one argument)")->required();
    auto* watch = app.add_subcommand(
        "watch", "One timestamped line per reader or card event (reader added or removed, card inserted with "
                 "its ATR, card removed) until N events or Ctrl-C");
    int events = 0;
    // 0 stands for no limit and is reached only by leaving the option out, as the check refuses it
    // when typed.
    watch->add_option("--events", events, "Stop after N events (default: until Ctrl-C)")->check(CLI::PositiveNumber);

    // The flag of each listed command sets the same options.json. qualify is not in the list
    // because it writes its report to files.
    for (CLI::App* command : {readers, info, paramsRead, paramsWrite, rfRead, rfWrite, read, script, apdu, watch})
        command->add_flag("--json", options.json, "One JSON object on standard output instead of the text");
    // After the commands, so that only the program has it.
    app.set_help_all_flag("--help-all", "Print the help of every command and exit");

    // Must come before the parse, because the handler below needs the answer when the parse fails.
    const bool json = AsksForJson(argc, argv);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 also throws for help and version, with exit code 0; these print as plain text even
        // with --json. The library's own error codes are all turned into the usage status.
        if (error.get_exit_code() == 0 || !json) {
            const int code = app.exit(error);
            return code == 0 ? 0 : kExitUsage;
        }
        // Names the command as far as the parse got, which may be empty.
        return ReportCliError(ParsedCommand(app), reader, true, UsageError("", error.what()));
    }
    options.json = options.json || json;

    // The two are equal when both are empty, which is the case the parser lets through. An empty
    // --mrz "" counts as not given.
    if (*read && mrz.empty() == can.empty())
        return ReportCliError("read", reader, options.json, UsageError("--mrz", "give either --mrz or --can"));
    int status = 0;
    if (*paramsWrite && !CheckHexFields("params write", {"SAM", "POLL", "TYPES", "SPEED"}, paramFields, options.json,
                                        &status))
        return status;
    // No names are passed, so a bad byte is reported by its position.
    if (*rfWrite && !CheckHexFields("rf write", {}, rfFields, options.json, &status))
        return status;
    std::vector<std::vector<unsigned char>> commands;
    // The commands are converted here, before a reader is chosen, and used at the end by CmdApdu.
    if (*apdu && !ParseApdus(apdus, &commands, options.json, &status))
        return status;

    // These three return before a reader is chosen for the view. qualify gets the --reader
    // argument as it was typed, while readers and watch do not take it.
    if (*qualify)
        return CmdQualify(reader, qualifyOptions);
    if (*readers)
        return CmdReaders(options);
    if (*watch)
        return CmdWatch(events, options);
    CCliView view;
    // Needed only to name the command if choosing the reader fails.
    const std::string command = ParsedCommand(app);
    std::string chosen;
    CliError error;
    if (!CliChooseReader(view, reader, &chosen, &error)) {
        // CliChooseReader can fail without filling in the error, when no --reader was given and no
        // name was found; the report needs a reason in that case too.
        if (!error.pcscCode && error.kind.empty()) {
            error.kind = "reader";
            error.message = "no reader available";
        }
        return ReportCliError(command, reader, options.json, error);
    }
    // A subcommand tests true when it was on the command line, so just one of the branches is
    // taken.
    if (*info)
        return CmdInfo(view, options);
    if (*paramsRead)
        return CmdParamsRead(view, options);
    if (*paramsWrite)
        return CmdParamsWrite(view, paramFields, options);
    if (*rfRead)
        return CmdRfRead(view, options);
    if (*rfWrite)
        return CmdRfWrite(view, rfFields, options);
    if (*read) {
        // One of the two is not empty after the check above. The request is moved into CmdRead and
        // must not be used after that.
        readRequest.key = can.empty() ? mrz : can;
        return CmdRead(view, std::move(readRequest), options);
    }
    if (*script)
        return CmdScript(view, scriptFile, options);
    if (*apdu)
        return CmdApdu(view, commands, options);
    // Reached only by a command that was declared above but has no branch here, so a new command
    // needs both.
    return kExitUsage;
}
