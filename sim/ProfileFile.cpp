#include "sim/Options.h"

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

}  // namespace

bool LoadProfile(const std::string& path, VOptions* options, std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        *error = "cannot open profile " + path;
        return false;
    }
    const auto slash = path.rfind('/');
    const std::string baseDir = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[')
            continue;
        const auto eq = line.find('=');
        const std::string name = Trim(line.substr(0, eq));
        const std::string value = eq == std::string::npos ? "" : Trim(line.substr(eq + 1));
        if (name == "profile") {
            *error = path + ":" + std::to_string(number) + ": a profile cannot include another";
            return false;
        }
        std::string why;
        if (!ApplySetting(name, value, baseDir, options, &why)) {
            *error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        }
    }
    return true;
}
