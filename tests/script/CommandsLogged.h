// The commands the virtual card logged as received.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The "> HEX" lines of the exchange log from byte offset on, without "> ".
std::vector<std::string> CommandsLogged(const std::filesystem::path& exchangeLog, std::size_t offset = 0);
