/*
 * Reads the virtual reader's exchange log into memory, so that tests can compare the commands and
 * answers that really passed. Each line is sorted by its prefix, and its hex is brought to one
 * form first, which lets the lookups compare plain strings. It also hands out the path under which
 * such a log is written.
 */
#include "tests/reader/ExchangeRecord.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

std::string Normalised(const std::string& hex)
{
    std::string out;
    for (char c : hex)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

std::vector<std::string> ExchangeRecord::CommandsStartingWith(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const Exchange& exchange : exchanges)
        if (exchange.command.rfind(prefix, 0) == 0)
            found.push_back(exchange.command);
    return found;
}

std::string ExchangeRecord::ResponseTo(const std::string& command) const
{
    std::string response;
    for (const Exchange& exchange : exchanges)
        if (exchange.command == command)
            response = exchange.response;
    return response;
}

ExchangeRecord ReadExchangeRecord(const std::string& path)
{
    ExchangeRecord record;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        // An answer belongs to the command before it; one without a command is dropped, and lines
        // with other prefixes are ignored. A file that cannot be opened gives an empty record.
        if (line.rfind("> ", 0) == 0)
            record.exchanges.push_back({Normalised(line.substr(2)), {}});
        else if (line.rfind("< ", 0) == 0 && !record.exchanges.empty())
            record.exchanges.back().response = Normalised(line.substr(2));
        else if (line.rfind("# atr ", 0) == 0)
            record.atr = Normalised(line.substr(6));
    }
    return record;
}

std::string NewExchangeLogPath()
{
    char pattern[] = "/tmp/kovalen-exchange-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0)
        close(fd);
    // mkstemp creates the file to find an unused name; it is removed again, so the path returned
    // does not exist yet.
    unlink(pattern);
    return pattern;
}
