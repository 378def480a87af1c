/*
 * Fills a map of fixed command and response pairs from a text file, one hex pair per line, split
 * at the first '='. A later line for the same command replaces the earlier one. A bad line ends
 * the load, but the pairs read before it stay in the table.
 */
#include "sim/CpuCard.h"

#include <fstream>

bool LoadApduTable(const std::string& path, std::map<Bytes, Bytes>* table, std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        *error = "cannot open APDU table " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#' || line[first] == ';')
            continue;
        const auto eq = line.find('=');
        Bytes command, response;
        // The least sizes are the four header bytes of a command and the two status bytes of a
        // response.
        if (eq == std::string::npos || !ParseHex(line.substr(0, eq), &command) ||
            !ParseHex(line.substr(eq + 1), &response) || command.size() < 4 ||
            response.size() < 2) {
            *error = path + ":" + std::to_string(number) + ": expected COMMANDHEX = RESPONSEHEX";
            return false;
        }
        (*table)[command] = response;
    }
    return true;
}
