// Shared libraries are loaded only by absolute path, so the library search
// path can never choose which code runs, and only from files no one else
// can replace.
#include "platform/Plugin.h"

#include <dlfcn.h>

CPlugin::CPlugin(const std::string& absolutePath)
{
    if (CheckPluginFile(absolutePath) == PluginFile::Trusted)
        m_handle = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
}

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
