// The document verification as an observer of the read flow.
#pragma once

#include "session/PassportReadObserver.h"
#include "session/ReadSession.h"

#include <memory>

// Null when verification is off in the settings.
std::unique_ptr<CPassportReadObserver> MakeReadVerification(const ReadVerifySettings& settings);

// The dialog's settings: section [Verify] of ./config.ini, keys Enable
// (0 or 1, default 0) and CscaPath, and of [EAC] key TerminalDir (the
// terminal's folder for terminal authentication, used when Enable is 1).
// The lines go to the log pane and the working log.
ReadVerifySettings VerifySettingsFromProfile();
