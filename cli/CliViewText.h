// Text bound for the operator's terminal. Card data (DG1, DG11, identity
// card text, the reader's description) reaches standard output; a chip
// must not be able to send the terminal escape sequences through it.
#pragma once

#include <string>

// The text with every control character but TAB, CR and LF written as
// \xNN: C0 controls, DEL, and the C1 controls U+0080 to U+009F (each byte
// of their UTF-8 form, or the byte itself where the text is not valid
// UTF-8 there). Everything else, multi-byte UTF-8 such as Chinese text
// included, stands as it is.
std::string EscapeControlCharacters(const std::string& text);

// The same for one value of card data on a line of its own: CR and LF are
// written as \x0D and \x0A too, so the value cannot start a line that
// looks like one of ours.
std::string EscapeCardValue(const std::string& text);
