/*
 * Reads option profiles and finds where they lie. LoadProfile feeds each line through ApplyLine to
 * a CLI11 parser filled by AddOptions, so option names and value checks come from there.
 * ResolveProfilePath turns a bare name into a path, falling back on the sample data directory,
 * which is sought from the executable's own place.
 */
#include "sim/OptionTable.h"

#include <CLI/CLI.hpp>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

std::string DirOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool IsDirectory(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Checks and stores "name = value" (or a bare flag name) as the option
// --name would be; "" or why not. CLI11 takes the arguments last first.
std::string ApplyLine(CLI::App* app, const std::string& line)
{
    // Only the first '=' divides, so "a = b=c" gives the value b=c.
    const auto eq = line.find('=');
    const std::string name = CLI::detail::trim_copy(line.substr(0, eq));
    const std::string value = eq == std::string::npos ? "" : CLI::detail::trim_copy(line.substr(eq + 1));
    if (name == "profile")
        return "a profile cannot include another";
    const CLI::Option* option = app->get_option_no_throw("--" + name);
    if (name.empty() || option == nullptr)
        return "unknown option --" + name;
    // Joined to its name by '=', a value that begins with a dash is not taken for another option.
    std::vector<std::string> args{"--" + name + (value.empty() ? "" : "=" + value)};
    // An option that needs a value gets an explicit empty one; in reverse order the name is still
    // read first.
    if (value.empty() && option->get_expected_min() > 0)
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
    CLI::App app;
    app.set_help_flag();
    AddOptions(&app, options, DirOf(path), nullptr);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = CLI::detail::trim_copy(line);
        if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[')
            continue;
        // Loading stops at the first bad line. Blank and comment lines are counted too, so the
        // number matches the file.
        if (const std::string why = ApplyLine(&app, line); !why.empty()) {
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
    // A readable file in the working directory wins over a sample of the same name.
    if (FILE* f = std::fopen(nameOrPath.c_str(), "r")) {
        std::fclose(f);
        return nameOrPath;
    }
    return SampleDataDir(argv0) + "/" + nameOrPath + ".ini";
}

std::string SampleDataDir(const char* argv0)
{
    char resolved[4096];
    // argv0 may lack a directory when the program was found through PATH, so the link to the
    // running binary is tried first.
    return SampleDataDirOf(realpath("/proc/self/exe", resolved) ? resolved : argv0);
}

std::string SampleDataDirOf(const std::string& executable)
{
    const std::string beside = DirOf(executable) + "/data";
    if (IsDirectory(beside))
        return beside;
    const std::string installed = DirOf(executable) + "/" KOVALEN_INSTALLED_DATA_DIR;
    // With neither directory present the one beside the executable is returned.
    return IsDirectory(installed) ? installed : beside;
}
