// The --json objects of kovalen-cli's commands, built from what the command
// left in the headless view: its log, its controls, its pictures, and for a
// read the values the run produced. The members are documented in README.md.
#pragma once

#include "cli/JsonText.h"

#include <optional>
#include <string>
#include <vector>

class CCliView;
struct DeviceInfoValues;
struct ReadResult;
struct VerifyReport;

// Members every object has: "command", "reader", "status", "log".
nlohmann::json CommandJson(CCliView& view, const std::string& command, int status);

// info: "atr", "info", "cardType", "ats" from what the device information
// read (null where its call failed), "description" from the view, and with
// --atr "atrDecode".
void AddInfoJson(nlohmann::json* object, CCliView& view, const DeviceInfoValues& values, const std::string& atrDecode);
// params read / rf read: "reply" and the edits ("params" or "chip" and "registers").
void AddParamsJson(nlohmann::json* object, CCliView& view);
void AddRfJson(nlohmann::json* object, CCliView& view);
// read: "atr", "cardName", "cardType", "cycles", "summary", "access" from
// what the run produced, "document" and "images" from the view.
void AddReadJson(nlohmann::json* object, CCliView& view, const ReadResult& result);
// read --verify: "verification" from the last verified cycle's report, each
// check in the words of its line ("hashes", "signature", "chain", "verdict" ...);
// only "hashes", empty, when no cycle was verified.
void AddVerificationJson(nlohmann::json* object, const std::optional<VerifyReport>& report);
// script: "file", "result", "lines".
void AddScriptJson(nlohmann::json* object, const std::string& file, int result, const std::string& posted);
