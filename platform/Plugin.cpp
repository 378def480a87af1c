// Shared libraries are loaded only by absolute path, so the library search
// path can never choose which code runs, and only from files no one else
// can replace: the file checked is the file loaded (its descriptor).
#include "platform/Plugin.h"

#include <dlfcn.h>

namespace {

void* Load(const COpenPluginFile& file)
{
    const std::string path = file.LoadPath();
    return path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

} // namespace

CPlugin::CPlugin(const std::string& absolutePath)
{
    const COpenPluginFile file(absolutePath);
    m_handle = Load(file);
}

CPlugin::CPlugin(const COpenPluginFile& file) : m_handle(Load(file)) {}

CPlugin::~CPlugin()
{
    if (m_handle)
        dlclose(m_handle);
}

void* CPlugin::Symbol(const char* name) const
{
    if (!m_handle || !name)
        return nullptr;
    return dlsym(m_handle, name);
}
