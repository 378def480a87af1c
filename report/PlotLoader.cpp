// Finds kovalen-plots.so beside the running executable (the build tree) or
// in the installed plug-in folder relative to it (never on a search path,
// never in the working directory) and calls it.
#include "report/ReportPlots.h"

#include <dlfcn.h>

#include <filesystem>

bool DrawQualifyPlots(const QualifyResult& result, QualifyPlots* plots, std::string* error)
{
    std::error_code code;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", code);
    if (code) {
        *error = "the program's own location is unknown: " + code.message();
        return false;
    }
    std::filesystem::path module = self.parent_path() / "kovalen-plots.so";
    if (!std::filesystem::exists(module, code))
        module = self.parent_path() / KOVALEN_INSTALLED_PLUGIN_DIR / "kovalen-plots.so";
    // Kept loaded for the rest of the process: Qt's application object lives in it.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        *error = reason != nullptr ? reason : ("cannot load " + module.string());
        return false;
    }
    const auto draw = reinterpret_cast<DrawQualifyPlotsFunction>(dlsym(handle, "KovalenDrawQualifyPlots"));
    if (draw == nullptr) {
        *error = module.string() + " has no KovalenDrawQualifyPlots";
        return false;
    }
    return draw(&result, plots) == 0;
}
