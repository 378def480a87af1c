/*
 * Renders one CliError in two forms, a line for standard error and a JSON object. ReportCliError
 * ends a command: it prints the line, then with json the object, and hands the error's status back
 * for the caller to return. UsageError and ServiceError leave status at its default of 2. Optional
 * parts appear only when set: an empty string, a line of 0 or an unset code leaves its part out.
 */
#include "cli/CliError.h"

#include "cli/JsonText.h"
#include "reader/StatusNames.h"

#include <cstdio>

namespace {

// Upper-case hex, padded with zeros to at least digits places; a wider value is not cut. 0x82 with
// 4 gives 0082.
std::string Hex(unsigned long value, int digits)
{
    char text[24];
    std::snprintf(text, sizeof text, "%0*lX", digits, value);
    return text;
}

} // namespace

void PrintCliError(const std::string& command, const CliError& error)
{
    std::string text = "kovalen-cli";
    if (!command.empty())
        text += " " + command;
    text += ": ";
    if (!error.file.empty())
        text += error.file + (error.line > 0 ? std::string(":").append(std::to_string(error.line)) : std::string()) + ": ";
    text += error.message;
    if (error.pcscCode)
        text += ": " + PcscCodeText(*error.pcscCode);
    if (error.sw)
        text += ": SW " + StatusWordText(*error.sw);
    std::fprintf(stderr, "%s\n", text.c_str());
}

nlohmann::json ErrorJson(const CliError& error)
{
    nlohmann::json object = {{"kind", error.kind}, {"message", JsonText(error.message)}};
    if (error.pcscCode) {
        // Where long has 64 bits a negative code would print as sixteen digits; cut to 32 bits
        // first, -2146435063 gives 0x80100009.
        object["code"] = "0x" + Hex(static_cast<unsigned long>(static_cast<std::uint32_t>(*error.pcscCode)), 8);
        const std::string name = PcscCodeName(*error.pcscCode);
        // A code without a name keeps the member as null, so unknown stays distinct from absent.
        object["name"] = name.empty() ? nlohmann::json(nullptr) : nlohmann::json(name);
    }
    if (error.sw) {
        object["sw"] = Hex(*error.sw, 4);
        const std::string meaning = StatusWordMeaning(*error.sw);
        object["meaning"] = meaning.empty() ? nlohmann::json(nullptr) : nlohmann::json(meaning);
    }
    if (!error.argument.empty())
        object["argument"] = JsonText(error.argument);
    if (!error.file.empty())
        object["file"] = JsonText(error.file);
    if (error.line > 0)
        object["line"] = error.line;
    return object;
}

int ReportCliError(const std::string& command, const std::string& reader, bool json, const CliError& error)
{
    PrintCliError(command, error);
    if (json) {
        PrintJson({{"command", command.empty() ? nlohmann::json(nullptr) : nlohmann::json(command)},
                   {"reader", reader.empty() ? nlohmann::json(nullptr) : JsonText(reader)},
                   {"status", error.status},
                   {"error", ErrorJson(error)}});
    }
    return error.status;
}

CliError UsageError(const std::string& argument, const std::string& message)
{
    CliError error;
    error.kind = "usage";
    error.argument = argument;
    error.message = message;
    return error;
}

CliError ServiceError(long rc)
{
    CliError error;
    error.kind = "service";
    error.pcscCode = rc;
    error.message = "the PC/SC service (pcscd) is not reachable; start it with "
                    "\"sudo systemctl start pcscd.socket\" (or run pcscd), and check PCSCLITE_CSOCK_NAME";
    return error;
}
