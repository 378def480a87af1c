/*
 * Ends a log text with CR LF, judging by the first CR LF found in it.
 */
#include "platform/LogText.h"

std::string ApplyLogLineEnd(const char* text)
{
    std::string line = text ? text : "";
    const std::size_t first = line.find("\r\n");
    if (first == std::string::npos || first + 2 != line.size())
        line += "\r\n";
    return line;
}
