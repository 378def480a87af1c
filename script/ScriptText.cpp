/*
 * Reads a descriptor into a string and cleans or splits text byte by byte. NextLine keeps no
 * state: a caller walks a text by passing each next back as start until it is npos.
 */
#include "script/ScriptText.h"

#include <cerrno>
#include <unistd.h>

bool ReadWholeFile(int fd, std::string* text, std::size_t limit)
{
    text->clear();
    char chunk[65536];
    for (;;) {
        // Checked before each read, so exactly limit bytes still reach the end of file, while a
        // refused file leaves its partial content in text.
        if (text->size() > limit)
            return false;
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text->append(chunk, static_cast<std::size_t>(got));
    }
}

std::string WithoutBlanks(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != ' ' && c != '\t')
            out += c;
    }
    return out;
}

std::string UpperAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

LineSpan NextLine(const std::string& text, std::size_t start)
{
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos)
        return {text.size(), std::string::npos};
    std::size_t next = end + 1;
    if (text[end] == '\r' && next < text.size() && text[next] == '\n')
        ++next;
    // A final line end opens no empty extra line: "A\r\n" gives end 1 and next npos.
    return {end, next < text.size() ? next : std::string::npos};
}
