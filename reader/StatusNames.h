// Names beside numbers for the operator: PC/SC result codes by their
// constant, ISO/IEC 7816-4 status words by their meaning, and the read's
// own result codes as the README documents them. Only the command line's
// diagnostics and its JSON use them; the log pane keeps its bare numbers.
#pragma once

#include <string>

// "SCARD_W_REMOVED_CARD" for 0x80100069; empty for a code not known.
std::string PcscCodeName(long code);
// "security status not satisfied" for 0x6982; "" for none known.
std::string StatusWordMeaning(unsigned sw);
// The meaning of a result code of a read or script step: the documented
// 0x11xx/0x12xx codes, a status word, or a PC/SC code; empty when unknown.
std::string ResultCodeMeaning(long code);
// "0x8010000C (SCARD_E_NO_SMARTCARD)", or the hex alone for a code not known.
std::string PcscCodeText(long code);
// "6982 (security status not satisfied)", or the hex alone.
std::string StatusWordText(unsigned sw);
