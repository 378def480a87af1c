/*
 * Splits profile text into classified lines and edits it by splicing at their offsets.
 * ScanProfileLines finds where each line begins and ends, then has section headers and entries
 * classified; comments and lines that fit neither form stay Other. SetProfileValue scans the text,
 * walks the lines to find the key or the place for it, and returns a new string. The offsets hold
 * only for the exact string that was scanned, so an edited text must be scanned again.
 */
#include "platform/ProfileLines.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

std::size_t SkipBlanks(const std::string& text, std::size_t i, std::size_t end)
{
    while (i < end && IsBlank(text[i]))
        ++i;
    return i;
}

std::size_t TrimBlanksBack(const std::string& text, std::size_t from, std::size_t to)
{
    // from is the lower bound, so a range of blanks shrinks to empty and not beyond.
    while (to > from && IsBlank(text[to - 1]))
        --to;
    return to;
}

// "[name]" with blanks allowed inside the brackets; the rest of the line
// after ']' is ignored. A line without ']' is no section header.
void ClassifySection(const std::string& text, ProfileLine& line, std::size_t open)
{
    const std::size_t nameBegin = SkipBlanks(text, open + 1, line.end);
    // find may run on into later lines, hence the test against line.end below. "[ a ] x" gives the
    // name "a".
    const std::size_t close = text.find(']', nameBegin);
    if (close == std::string::npos || close >= line.end)
        return;
    line.kind = ProfileLine::Kind::Section;
    line.name = text.substr(nameBegin, TrimBlanksBack(text, nameBegin, close) - nameBegin);
}

// "key=value"; a line without '=' or with an empty key is no entry.
void ClassifyEntry(const std::string& text, ProfileLine& line, std::size_t keyBegin)
{
    const std::size_t equals = text.find('=', keyBegin);
    if (equals == std::string::npos || equals >= line.end || equals == keyBegin)
        return;
    line.kind = ProfileLine::Kind::Entry;
    line.name = text.substr(keyBegin, TrimBlanksBack(text, keyBegin, equals) - keyBegin);
    // For "a = 1" the name is "a" and valueBegin is 4. For "a=" it equals line.end, so a new value
    // is simply inserted there.
    line.valueBegin = SkipBlanks(text, equals + 1, line.end);
}

std::string LineEndOf(const std::string& text)
{
    const std::size_t first = text.find_first_of("\r\n");
    if (first == std::string::npos)
        return "\n";
    // A CR alone is a line end of its own; only CR directly followed by LF makes the pair.
    if (text[first] == '\r')
        return text.compare(first, 2, "\r\n") == 0 ? "\r\n" : "\r";
    return "\n";
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::vector<ProfileLine> ScanProfileLines(const std::string& text)
{
    std::vector<ProfileLine> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        ProfileLine line;
        line.begin = i;
        line.end = i;
        while (line.end < text.size() && !IsLineEnd(text[line.end]))
            ++line.end;
        line.next = line.end;
        // CR LF counts as one line end: in "a\r\nb" the first line has end 1 and next 3. A last
        // line without a line end keeps next equal to end, which SetProfileValue relies on.
        if (line.next < text.size())
            line.next += text.compare(line.next, 2, "\r\n") == 0 ? 2 : 1;

        const std::size_t first = SkipBlanks(text, line.begin, line.end);
        if (first < line.end && text[first] == '[')
            ClassifySection(text, line, first);
        else if (first < line.end && text[first] != ';' && text[first] != '#')
            ClassifyEntry(text, line, first);
        lines.push_back(line);
        // next lies past begin even for an empty line, so the loop moves on each time.
        i = line.next;
    }
    return lines;
}

bool SameProfileName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

std::string SetProfileValue(const std::string& text, const std::string& section,
                            const std::string& key, const std::string& value)
{
    const std::vector<ProfileLine> lines = ScanProfileLines(text);
    const std::string lineEnd = LineEndOf(text);
    bool inSection = false;
    int blocksSeen = 0;              // headers of this section met so far
    const ProfileLine* insertAfter = nullptr;

    for (const ProfileLine& line : lines) {
        if (line.kind == ProfileLine::Kind::Section) {
            // Every header decides anew, so a section that appears twice is searched in both
            // blocks.
            inSection = SameProfileName(line.name, section);
            // Only the first block sets the insertion point; later blocks are searched for the key
            // but not extended.
            if (inSection && ++blocksSeen == 1)
                insertAfter = &line;
        } else if (line.kind == ProfileLine::Kind::Entry && inSection) {
            // The splice stops at line.end, so the line end survives: "a = 1\r\n" set to 2 becomes
            // "a = 2\r\n".
            if (SameProfileName(line.name, key))
                return text.substr(0, line.valueBegin) + value + text.substr(line.end);
            if (blocksSeen == 1)
                insertAfter = &line;
        }
    }

    const std::string entry = key + "=" + value + lineEnd;
    if (insertAfter) {
        // When the text stops right after this line, a line end must come first: "[s]" becomes
        // "[s]", a line end, then the entry.
        const bool ended = insertAfter->next > insertAfter->end;
        return text.substr(0, insertAfter->next) + (ended ? "" : lineEnd) + entry +
               text.substr(insertAfter->next);
    }
    const bool ended = text.empty() || IsLineEnd(text.back());
    return text + (ended ? "" : lineEnd) + "[" + section + "]" + lineEnd + entry;
}
