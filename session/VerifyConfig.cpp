#include "session/ReadVerification.h"

#include "platform/Profile.h"

void LoadVerifySettingsFromProfile(CKovalenView& view)
{
    ReadVerifySettings settings;
    settings.enable = ProfileReadString("Verify", "Enable", "0", kConfigPath) == "1";
    settings.cscaPath = ProfileReadString("Verify", "CscaPath", "", kConfigPath);
    settings.eacDir = ProfileReadString("EAC", "TerminalDir", "", kConfigPath);
    settings.toLogPane = true;
    ReadRunState& state = ReadRunStateOf(view);
    std::lock_guard<std::mutex> guard(state.verifyLock);
    state.verify = settings;
}
