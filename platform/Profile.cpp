// Profile files with the Windows profile-function semantics. Reads go
// through SimpleIni (names without case, first of duplicate keys wins,
// keys in file order); writes edit the file's lines in place.
#include "platform/Profile.h"

#include "platform/ProfileLines.h"
#include "platform/ProfileText.h"

// Header-only use: the packaged header compiles its template bodies only
// with SI_IMPLEMENTATION, and the narrow-text class needs no converter.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Parses the profile at path; false when it is missing or unreadable.
bool LoadIni(const std::string& path, CSimpleIniA& ini)
{
    ProfileText profile;
    if (LoadProfileText(path, profile) != ProfileLoad::Loaded)
        return false;
    return ini.LoadData(profile.text) >= 0;
}

// A value written in matching single or double quotes is read without them.
std::string Unquoted(std::string value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// At most limit bytes of text, cut back so no UTF-8 character is split.
std::size_t WholeCharacterPrefix(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

std::string TrimBlanks(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Names and values that would read back as something else (or inject
// lines) are refused: line breaks anywhere, ']' in a section name, '=' in
// a key, a key that would read as a comment or a section header.
bool IsWritable(const std::string& section, const std::string& key, const std::string& value)
{
    const auto hasLineBreak = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
    if (section.empty() || key.empty())
        return false;
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value))
        return false;
    if (section.find(']') != std::string::npos || key.find('=') != std::string::npos)
        return false;
    return key[0] != ';' && key[0] != '#' && key[0] != '[';
}

std::mutex g_writeMutex;   // one read-modify-write of a profile at a time

} // namespace

std::string ProfileReadString(const std::string& section, const std::string& key,
                              const std::string& def, const std::string& path)
{
    CSimpleIniA ini(true, true, false);
    if (!LoadIni(path, ini))
        return def;
    const char* value = ini.GetValue(section.c_str(), key.c_str(), nullptr);
    return value ? Unquoted(value) : def;
}

unsigned ProfileReadString(const char* section, const char* key, const char* def,
                           char* out, unsigned size, const char* path)
{
    if (!out || size == 0)
        return 0;
    const std::string fallback = def ? def : "";
    const std::string value = (section && key && path)
                                  ? ProfileReadString(section, key, fallback, path)
                                  : fallback;
    const std::size_t count = WholeCharacterPrefix(value, size - 1);
    std::memcpy(out, value.data(), count);
    out[count] = '\0';
    return static_cast<unsigned>(count);
}

std::vector<std::string> ProfileReadSection(const std::string& section, const std::string& path)
{
    std::vector<std::string> entries;
    CSimpleIniA ini(true, true, false);
    if (!LoadIni(path, ini))
        return entries;
    const CSimpleIniA::TKeyVal* keys = ini.GetSection(section.c_str());
    if (!keys)
        return entries;
    std::vector<std::pair<int, std::string>> ordered;
    for (const auto& [entry, value] : *keys)
        ordered.emplace_back(entry.nOrder, std::string(entry.pItem) + "=" + value);
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& item : ordered)
        entries.push_back(std::move(item.second));
    return entries;
}

bool ProfileWriteString(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& path)
{
    const std::string sectionName = TrimBlanks(section);
    const std::string keyName = TrimBlanks(key);
    if (!IsWritable(sectionName, keyName, value))
        return false;
    std::lock_guard<std::mutex> lock(g_writeMutex);
    ProfileText profile;
    if (LoadProfileText(path, profile) == ProfileLoad::Failed)
        return false;   // never replace a file that could not be read
    profile.text = SetProfileValue(profile.text, sectionName, keyName, value);
    return SaveProfileText(path, profile);
}
