/*
 * Reads the log afresh on each call, so a file size noted earlier works as offset for later
 * commands; an unreadable file gives an empty list.
 */
#include "tests/script/CommandsLogged.h"

#include <fstream>

std::vector<std::string> CommandsLogged(const std::filesystem::path& exchangeLog, std::size_t offset)
{
    std::ifstream in(exchangeLog, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::vector<std::string> commands;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("> ", 0) == 0)
            commands.push_back(line.substr(2));
    }
    return commands;
}
