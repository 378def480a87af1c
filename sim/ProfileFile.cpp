#include "sim/OptionTable.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>

namespace {

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string DirOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Checks and stores one "name = value" line as the option --name; "" or why not.
std::string ApplyLine(CLI::App* app, const std::string& name, const std::string& value)
{
    const CLI::Option* option = app->get_option_no_throw("--" + name);
    if (name.empty() || option == nullptr)
        return "unknown option --" + name;
    // A bare flag name sets it; CLI11 takes the arguments last first.
    std::vector<std::string> args{"--" + name};
    if (!value.empty())
        args = {"--" + name + "=" + value};
    else if (option->get_expected_min() > 0)
        args = {"", "--" + name};
    try {
        app->parse(args);
    } catch (const CLI::ParseError& error) {
        return error.what();
    }
    return "";
}

}  // namespace

bool LoadProfile(const std::string& path, VOptions* options, std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        *error = "cannot open profile " + path;
        return false;
    }
    // The command line's own options check and store every line; a profile
    // cannot include another, so this table has no --profile.
    CLI::App app;
    app.set_help_flag();
    AddOptions(&app, options, DirOf(path), nullptr);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[')
            continue;
        const auto eq = line.find('=');
        const std::string name = Trim(line.substr(0, eq));
        const std::string why = name == "profile" ? "a profile cannot include another"
                                                  : ApplyLine(&app, name, eq == std::string::npos ? "" : Trim(line.substr(eq + 1)));
        if (!why.empty()) {
            *error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        }
    }
    return true;
}

std::string ResolveProfilePath(const std::string& nameOrPath, const char* argv0)
{
    if (nameOrPath.find('/') != std::string::npos)
        return nameOrPath;
    FILE* f = std::fopen(nameOrPath.c_str(), "r");
    if (f != nullptr) {
        std::fclose(f);
        return nameOrPath;
    }
    return SampleDataDir(argv0) + "/" + nameOrPath + ".ini";
}

std::string SampleDataDir(const char* argv0)
{
    char resolved[4096];
    const char* self = realpath("/proc/self/exe", resolved) ? resolved : argv0;
    return DirOf(self) + "/data";
}
