// A shared library loaded by absolute path and freed when the object goes.
#pragma once

#include <string>

class CPlugin {
public:
    explicit CPlugin(const std::string& absolutePath);
    ~CPlugin();
    CPlugin(const CPlugin&) = delete;
    CPlugin& operator=(const CPlugin&) = delete;
    bool IsLoaded() const { return m_handle != nullptr; }
    void* Symbol(const char* name) const;   // nullptr when missing
private:
    void* m_handle = nullptr;
};
