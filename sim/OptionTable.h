// The options of kovalen-vreader as one CLI11 table, shared by the command
// line and the profile files, and the help text drawn from it.
#pragma once

#include "sim/Options.h"

#include <memory>
#include <string>
#include <vector>

namespace CLI {
class App;
class Formatter;
}

// Adds every option, grouped as the help shows them, each storing its value
// into *options as it is checked. Relative paths are taken from baseDir
// (empty: as given). profiles collects the --profile names; without it
// there is no --profile option (a profile cannot include another).
void AddOptions(CLI::App* app, VOptions* options, const std::string& baseDir,
                std::vector<std::string>* profiles);

// Prints the help of an application built by AddOptions: its description,
// then each group with its options in two columns and its footer.
std::shared_ptr<CLI::Formatter> MakeHelpFormat();

// Reads a profile: "name = value" lines, each checked and stored as the
// option --name; [sections] and ';'/'#' comments are skipped. Errors name
// the file and line.
bool LoadProfile(const std::string& path, VOptions* options, std::string* error);

// A profile name without a path resolves to <name>.ini of the sample data (SampleDataDir).
std::string ResolveProfilePath(const std::string& nameOrPath, const char* argv0);
