// What the virtual reader saw: its exchange log read back as the ATR it
// gave and the command/response pairs, in order.
#pragma once

#include <string>
#include <vector>

struct Exchange {
    std::string command;    // upper-case hex, no blanks
    std::string response;
};

struct ExchangeRecord {
    std::string atr;                  // the last ATR handed out
    std::vector<Exchange> exchanges;

    // The commands whose hex starts with prefix.
    std::vector<std::string> CommandsStartingWith(const std::string& prefix) const;
    // The response to the last command equal to command; empty when none.
    std::string ResponseTo(const std::string& command) const;
};

ExchangeRecord ReadExchangeRecord(const std::string& path);

// A path for a new exchange log in the temporary folder.
std::string NewExchangeLogPath();
