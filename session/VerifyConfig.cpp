/*
 * Builds the verification settings afresh on each call from config.ini in the current working
 * directory; only the exact text "1" turns verification on.
 */
#include "session/ReadVerification.h"

#include "platform/Profile.h"

namespace {

constexpr const char* kConfigPath = "./config.ini";

} // namespace

ReadVerifySettings VerifySettingsFromProfile()
{
    ReadVerifySettings settings;
    settings.enable = ProfileReadString("Verify", "Enable", "0", kConfigPath) == "1";
    settings.cscaPath = ProfileReadString("Verify", "CscaPath", "", kConfigPath);
    settings.eacDir = ProfileReadString("EAC", "TerminalDir", "", kConfigPath);
    settings.toLogPane = true;
    return settings;
}
