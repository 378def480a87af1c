// What a read leaves to look at: the files in the working directory's Logs
// folder, and how often a text holds a part.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

inline std::vector<std::filesystem::path> LogFiles()
{
    std::vector<std::filesystem::path> logs;
    for (const auto& entry : std::filesystem::directory_iterator("Logs"))
        logs.push_back(entry.path());
    return logs;
}

inline int Count(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
