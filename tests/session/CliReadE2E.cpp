/*
 * Runs the command-line client against a virtual passport card and reduces its output and the
 * card's log to text that tests can compare. PassportCard prepares the reader's arguments and
 * RunCli those of the client. Normalised and VerifyLines work on what the client printed, while
 * Commands extracts the hex commands that Has and Shapes examine.
 */
#include "tests/session/CliReadE2E.h"

#include <regex>
#include <sstream>

namespace fs = std::filesystem;

std::string Key(const fs::path& set)
{
    std::string key = ReadWhole(set / "MRZ.txt");
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r'))
        key.pop_back();
    return key;
}

std::vector<std::string> PassportCard(const fs::path& set, const std::vector<std::string>& more)
{
    std::vector<std::string> args = {"--card", "passport", "--data", set.string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

ChildResult RunCli(const std::string& reader, const std::vector<std::string>& readArgs, const ChildSetup& setup)
{
    std::vector<std::string> args = {"--reader", reader, "read"};
    args.insert(args.end(), readArgs.begin(), readArgs.end());
    return RunChild(KOVALEN_CLI_PATH, args, setup);
}

std::string Normalised(const std::string& text)
{
    static const std::regex atr("Attrib: [0-9A-F]+");
    static const std::regex time("Time:[0-9]{2}:[0-9]{3}ms");
    return std::regex_replace(std::regex_replace(text, atr, "Attrib: ATR"), time, "Time:T");
}

std::string VerifyLines(const std::string& out)
{
    const auto start = out.find("\nhash DG");
    // Searched from the hash lines onward, so an earlier "verdict: " is not taken for the end of
    // the block.
    const auto verdict = out.find("verdict: ", start == std::string::npos ? 0 : start);
    if (start == std::string::npos || verdict == std::string::npos)
        return "";
    // Skips the line feed that find matched and keeps the one ending the verdict line; if that is
    // absent, the rest of the text is returned.
    return out.substr(start + 1, out.find('\n', verdict) + 1 - start - 1);
}

std::vector<std::string> Commands(const fs::path& log)
{
    std::vector<std::string> commands;
    std::istringstream in(ReadWhole(log));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("> ", 0) == 0)
            commands.push_back(line.substr(2));
    }
    return commands;
}

bool Has(const std::vector<std::string>& commands, const std::string& prefix)
{
    for (const std::string& c : commands) {
        if (c.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

std::vector<std::string> Shapes(const std::vector<std::string>& commands)
{
    std::vector<std::string> shapes;
    // For example, 00A4040007A0000000031010 becomes 00A40400/12.
    for (const std::string& c : commands)
        shapes.push_back(c.substr(0, 8) + "/" + std::to_string(c.size() / 2));
    return shapes;
}

void SampleSetE2E::SetUp()
{
    fs::create_directory("Logs");
    // A fatal failure in SetUp makes GoogleTest skip the test body.
    if (!fs::exists(SPECIMEN / "MRZ.txt") || !fs::exists(LARGE / "MRZ.txt"))
        FAIL() << "sample data missing (the build makes it: target kovalen-sim-data)";
}
