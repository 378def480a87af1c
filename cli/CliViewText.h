// Text bound for the operator's terminal. Card data (DG1, DG11, identity
// card text, the reader's description) reaches standard output; a chip
// must not be able to send the terminal escape sequences through it.
#pragma once

#include <string>

// The text with every control character but TAB, CR and LF written as
// \xNN: C0 controls, DEL, and the C1 controls in their UTF-8 form (each
// of their two bytes). Everything else stands as it is.
std::string EscapeControlCharacters(const std::string& text);
