#include "session/ReadVerification.h"

#include "platform/Profile.h"

ReadVerifySettings VerifySettingsFromProfile()
{
    ReadVerifySettings settings;
    settings.enable = ProfileReadString("Verify", "Enable", "0", kConfigPath) == "1";
    settings.cscaPath = ProfileReadString("Verify", "CscaPath", "", kConfigPath);
    settings.eacDir = ProfileReadString("EAC", "TerminalDir", "", kConfigPath);
    settings.toLogPane = true;
    return settings;
}
