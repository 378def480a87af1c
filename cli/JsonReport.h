// The --json objects of kovalen-cli's commands, built from what the command
// left in the headless view: its log, its controls, its pictures, and for a
// read the run's measurements. The members are documented in README.md.
#pragma once

#include "cli/JsonText.h"

#include <string>
#include <vector>

class CCliView;
struct CycleTiming;

// Members every object has: "command", "reader", "status", "log".
nlohmann::json CommandJson(CCliView& view, const std::string& command, int status);

// info: "atr", "info", "cardType", "ats", "description", and with --atr "atrDecode".
void AddInfoJson(nlohmann::json* object, CCliView& view, const std::string& atrDecode);
// params read / rf read: "reply" and the edits ("params" or "chip" and "registers").
void AddParamsJson(nlohmann::json* object, CCliView& view);
void AddRfJson(nlohmann::json* object, CCliView& view);
// read: "atr", "cardName", "cardType", "cycles", "summary", "access", "document", "images".
void AddReadJson(nlohmann::json* object, CCliView& view, const std::vector<CycleTiming>& cycles);
// read --verify: "verification" from the verification lines ("hash DG<n>: …",
// "signature: …", "chain: …", "active authentication: …", "mrz key: …",
// "verdict: …").
void AddVerificationJson(nlohmann::json* object, const std::vector<std::string>& lines);
// script: "file", "result", "lines".
void AddScriptJson(nlohmann::json* object, const std::string& file, int result, const std::string& posted);
