// A profile file as text: read whole and decoded to UTF-8, written back
// whole by replacing the file.
#pragma once

#include <string>

struct ProfileText {
    std::string text;         // UTF-8, without a byte order mark
    bool hasBom = false;      // the file started with the UTF-8 byte order mark
};

enum class ProfileLoad { Loaded, Missing, Failed };

// Missing: no such file. Failed: it exists but cannot be read, or is too
// large to be a profile.
ProfileLoad LoadProfileText(const std::string& path, ProfileText& profile);

// Writes the text (UTF-8, with the mark again when it had one) to a new file
// beside the old one and renames it over the old one, so that a failure
// never leaves a half-written profile. The old file's permissions are kept.
bool SaveProfileText(const std::string& path, const ProfileText& profile);
