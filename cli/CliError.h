// How kovalen-cli reports an outcome that is not a success: one line on
// standard error naming the command and the file, argument or reason, and
// with --json the same as an "error" member. Exit status 2 for usage and
// input errors and for no service, reader, connection or card, 1 when the
// card or reader reported a failure, 130 after Ctrl-C.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

struct CliError {
    int status = kExitUsage;
    std::string kind;      // usage, service, reader, connection, file, script, card, timeout, interrupted
    std::string message;   // what standard error says after "kovalen-cli COMMAND: "
    std::optional<long> pcscCode;   // a PC/SC result code, named beside its number
    std::optional<unsigned> sw;     // a status word, its meaning beside it
    std::string argument;  // the argument or option at fault
    std::string file;      // the file at fault, with line when known
    int line = 0;
};

// "kovalen-cli COMMAND: message" with the named code or status word.
void PrintCliError(const std::string& command, const CliError& error);
// The "error" member.
nlohmann::json ErrorJson(const CliError& error);
// Prints the error on standard error and, with json, the object
// {"command", "reader", "status", "error"} on standard output. Returns the
// exit status.
int ReportCliError(const std::string& command, const std::string& reader, bool json, const CliError& error);

// Usage error about one argument.
CliError UsageError(const std::string& argument, const std::string& message);
// The PC/SC service cannot be reached (rc from SCardEstablishContext or a
// later call): says so and how to start it.
CliError ServiceError(long rc);
