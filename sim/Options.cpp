#include "sim/Options.h"

#include "sim/OptionTable.h"

#include <CLI/CLI.hpp>

#include <iostream>

namespace {

// What --help prints around the option groups, and what --version prints.
void Describe(CLI::App* app)
{
    app->description(
        "A virtual contactless reader for pcscd: connects to vpcd as the card (TCP,\n"
        "each message a 2-byte big-endian length and its bytes), answers the reader's\n"
        "own FF commands and emulates the card placed on it. Closing the link removes\n"
        "the card; when vpcd goes away it reconnects every 100 ms. SIGTERM or SIGINT\n"
        "ends it cleanly. --version prints the program's version.\n"
        "The sample data (data/...) is the folder data/ beside the executable in the\n"
        "build tree, ../share/kovalen/data from the executable's folder when installed.");
    app->footer("Exit status: 0 after SIGTERM/SIGINT, 2 for a usage or data error.");
    app->formatter(MakeHelpFormat());
    app->set_version_flag("--version", "kovalen-vreader " KOVALEN_VERSION);
}

// 0: parsed; 1: help or version printed; 2: usage error printed.
int Parse(CLI::App* app, int argc, char** argv)
{
    try {
        app->parse(argc, argv);
    } catch (const CLI::Success& printed) {   // --help, --version
        app->exit(printed);
        return 1;
    } catch (const CLI::ParseError& error) {
        std::cerr << "kovalen-vreader: " << error.what() << " (see --help)\n";
        return 2;
    }
    return 0;
}

}  // namespace

int ParseCommandLine(int argc, char** argv, VOptions* options)
{
    // Profiles go first so that every option on the command line overrides
    // them: a first pass checks the command line and collects the profiles,
    // the second stores its values over theirs.
    std::vector<std::string> profiles;
    VOptions unused;
    CLI::App first{"", "kovalen-vreader"};
    Describe(&first);
    AddOptions(&first, &unused, "", &profiles);
    if (const int parsed = Parse(&first, argc, argv); parsed != 0)
        return parsed;
    for (const std::string& name : profiles) {
        std::string error;
        if (!LoadProfile(ResolveProfilePath(name, argv[0]), options, &error)) {
            std::cerr << "kovalen-vreader: " << error << "\n";
            return 2;
        }
    }
    std::vector<std::string> loaded;
    CLI::App second{"", "kovalen-vreader"};
    AddOptions(&second, options, "", &loaded);
    return Parse(&second, argc, argv);
}
