/*
 * Turns numeric results into words by searching constant tables of code and name pairs. The
 * Meaning and Name functions return an empty string for a code they do not know, and the two Text
 * functions build on them, putting the hex number first and the words in brackets when there are
 * any. Status words get a second chance: when the exact value is not listed, the high byte picks a
 * general meaning. Codes are compared as 32-bit unsigned values, whatever the width of long.
 */
#include "reader/StatusNames.h"

#include <PCSC/winscard.h>

#include <cstdint>
#include <cstdio>

namespace {

// One table row. The name must not be empty, because callers take an empty lookup result as "not
// found".
struct NamedCode {
    std::uint32_t code;
    const char* name;
};

// The # operator takes the argument as written, so the row keeps the constant's name even though
// the constant is itself a macro. The cast brings the value to the 32-bit form the lookups use and
// avoids a narrowing error inside the braces.
#define KV_CODE(name) {static_cast<std::uint32_t>(name), #name}
const NamedCode kPcscCodes[] = {
    KV_CODE(SCARD_S_SUCCESS), KV_CODE(SCARD_F_INTERNAL_ERROR), KV_CODE(SCARD_E_CANCELLED),
    KV_CODE(SCARD_E_INVALID_HANDLE), KV_CODE(SCARD_E_INVALID_PARAMETER), KV_CODE(SCARD_E_INVALID_TARGET),
    KV_CODE(SCARD_E_NO_MEMORY), KV_CODE(SCARD_F_WAITED_TOO_LONG), KV_CODE(SCARD_E_INSUFFICIENT_BUFFER),
    KV_CODE(SCARD_E_UNKNOWN_READER), KV_CODE(SCARD_E_TIMEOUT), KV_CODE(SCARD_E_SHARING_VIOLATION),
    KV_CODE(SCARD_E_NO_SMARTCARD), KV_CODE(SCARD_E_UNKNOWN_CARD), KV_CODE(SCARD_E_CANT_DISPOSE),
    KV_CODE(SCARD_E_PROTO_MISMATCH), KV_CODE(SCARD_E_NOT_READY), KV_CODE(SCARD_E_INVALID_VALUE),
    KV_CODE(SCARD_E_SYSTEM_CANCELLED), KV_CODE(SCARD_F_COMM_ERROR), KV_CODE(SCARD_F_UNKNOWN_ERROR),
    KV_CODE(SCARD_E_INVALID_ATR), KV_CODE(SCARD_E_NOT_TRANSACTED), KV_CODE(SCARD_E_READER_UNAVAILABLE),
    KV_CODE(SCARD_P_SHUTDOWN), KV_CODE(SCARD_E_PCI_TOO_SMALL), KV_CODE(SCARD_E_READER_UNSUPPORTED),
    KV_CODE(SCARD_E_DUPLICATE_READER), KV_CODE(SCARD_E_CARD_UNSUPPORTED), KV_CODE(SCARD_E_NO_SERVICE),
    KV_CODE(SCARD_E_SERVICE_STOPPED), KV_CODE(SCARD_E_UNEXPECTED), KV_CODE(SCARD_E_ICC_INSTALLATION),
    KV_CODE(SCARD_E_ICC_CREATEORDER), KV_CODE(SCARD_E_DIR_NOT_FOUND), KV_CODE(SCARD_E_FILE_NOT_FOUND),
    KV_CODE(SCARD_E_NO_DIR), KV_CODE(SCARD_E_NO_FILE), KV_CODE(SCARD_E_NO_ACCESS), KV_CODE(SCARD_E_WRITE_TOO_MANY),
    KV_CODE(SCARD_E_BAD_SEEK), KV_CODE(SCARD_E_INVALID_CHV), KV_CODE(SCARD_E_UNKNOWN_RES_MNG),
    KV_CODE(SCARD_E_NO_SUCH_CERTIFICATE), KV_CODE(SCARD_E_CERTIFICATE_UNAVAILABLE),
    KV_CODE(SCARD_E_NO_READERS_AVAILABLE), KV_CODE(SCARD_E_COMM_DATA_LOST), KV_CODE(SCARD_E_NO_KEY_CONTAINER),
    KV_CODE(SCARD_E_SERVER_TOO_BUSY), KV_CODE(SCARD_W_UNSUPPORTED_CARD), KV_CODE(SCARD_W_UNRESPONSIVE_CARD),
    KV_CODE(SCARD_W_UNPOWERED_CARD), KV_CODE(SCARD_W_RESET_CARD), KV_CODE(SCARD_W_REMOVED_CARD),
    KV_CODE(SCARD_W_SECURITY_VIOLATION), KV_CODE(SCARD_W_WRONG_CHV), KV_CODE(SCARD_W_CHV_BLOCKED),
    KV_CODE(SCARD_W_EOF), KV_CODE(SCARD_W_CANCELLED_BY_USER), KV_CODE(SCARD_W_CARD_NOT_AUTHENTICATED),
    KV_CODE(SCARD_E_UNSUPPORTED_FEATURE),
};
#undef KV_CODE

// Status words with a fixed meaning (ISO/IEC 7816-4, 5.1.3).
const NamedCode kStatusWords[] = {
    {0x9000, "no further qualification"},
    {0x6281, "part of returned data may be corrupted"},
    {0x6282, "end of file or record reached before reading Ne bytes"},
    {0x6283, "selected file deactivated"},
    {0x6284, "file control information not formatted"},
    {0x6285, "selected file in termination state"},
    {0x6286, "no input data available from a sensor"},
    {0x6300, "verification failed"},
    {0x6381, "file filled up by the last write"},
    {0x6400, "execution error, state of non-volatile memory unchanged"},
    {0x6401, "immediate response required by the card"},
    {0x6500, "execution error, state of non-volatile memory changed"},
    {0x6581, "memory failure"},
    {0x6700, "wrong length"},
    {0x6800, "functions in CLA not supported"},
    {0x6881, "logical channel not supported"},
    {0x6882, "secure messaging not supported"},
    {0x6883, "last command of the chain expected"},
    {0x6884, "command chaining not supported"},
    {0x6900, "command not allowed"},
    {0x6981, "command incompatible with file structure"},
    {0x6982, "security status not satisfied"},
    {0x6983, "authentication method blocked"},
    {0x6984, "reference data not usable"},
    {0x6985, "conditions of use not satisfied"},
    {0x6986, "command not allowed (no current EF)"},
    {0x6987, "expected secure messaging data objects missing"},
    {0x6988, "incorrect secure messaging data objects"},
    {0x6A00, "wrong parameters P1-P2"},
    {0x6A80, "incorrect parameters in the command data field"},
    {0x6A81, "function not supported"},
    {0x6A82, "file or application not found"},
    {0x6A83, "record not found"},
    {0x6A84, "not enough memory space in the file"},
    {0x6A85, "Nc inconsistent with TLV structure"},
    {0x6A86, "incorrect parameters P1-P2"},
    {0x6A87, "Nc inconsistent with parameters P1-P2"},
    {0x6A88, "referenced data or reference data not found"},
    {0x6A89, "file already exists"},
    {0x6A8A, "DF name already exists"},
    {0x6B00, "wrong parameters P1-P2"},
    {0x6D00, "instruction code not supported or invalid"},
    {0x6E00, "class not supported"},
    {0x6F00, "no precise diagnosis"},
};

// The read's and the script runner's own result codes (README.md).
const NamedCode kResultCodes[] = {
    {0x1100, "script file cannot be opened"},
    {0x1200, "BAC: GET CHALLENGE failed"},
    {0x1201, "BAC: the chip refused MUTUAL AUTHENTICATE (wrong MRZ key?)"},
    {0x1202, "BAC: the MRZ key is not valid"},
    {0x1203, "PACE did not open the document and BAC was not to be tried"},
};

// Linear search in which the first match wins: if two rows share a code, the earlier one names it.
// Returns a null pointer when no row matches.
const char* Find(const NamedCode* table, std::size_t count, std::uint32_t code)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (table[i].code == code)
            return table[i].name;
    }
    return nullptr;
}

// Takes the array by reference so that N is deduced from the table; rows can be added without
// keeping a count.
template <std::size_t N>
std::string Lookup(const NamedCode (&table)[N], std::uint32_t code)
{
    const char* name = Find(table, N, code);
    // A std::string must not be built from a null pointer, so "not found" becomes the empty string
    // here.
    return name ? name : "";
}

// Formats the low 32 bits in upper case, padded with zeros to at least the given digits.
std::string Hex(long code, int digits, bool prefix)
{
    char text[24];
    // The step through uint32_t drops sign extension: where long has 64 bits, -2146435060 prints
    // as 8010000C and not with eight leading F digits. The outer cast matches the l in the format.
    std::snprintf(text, sizeof text, prefix ? "0x%0*lX" : "%0*lX", digits,
                  static_cast<unsigned long>(static_cast<std::uint32_t>(code)));
    return text;
}

} // namespace

// Zero is listed too, so a success gives "SCARD_S_SUCCESS" and not an empty string.
std::string PcscCodeName(long code)
{
    return Lookup(kPcscCodes, static_cast<std::uint32_t>(code));
}

std::string StatusWordMeaning(unsigned sw)
{
    // The exact value goes first because it says more than its high byte: 0x6982 is "security
    // status not satisfied", while the switch would give just "command not allowed".
    const std::string fixed = Lookup(kStatusWords, sw);
    if (!fixed.empty())
        return fixed;
    // Not masked, so a value above 0xFFFF gives an sw1 above 0xFF and ends in the default branch.
    const unsigned sw1 = sw >> 8;
    const unsigned sw2 = sw & 0xFF;
    char text[80];
    switch (sw1) {
    case 0x61:
        // The low byte is a count in which 00 stands for 256: 0x6110 gives 16 bytes, 0x6100 gives
        // 256.
        std::snprintf(text, sizeof text, "%u bytes still available", sw2 ? sw2 : 256);
        return text;
    case 0x6C:
        // Same count rule as for 0x61: 0x6C00 means 256 bytes.
        std::snprintf(text, sizeof text, "wrong Le field; %u bytes available", sw2 ? sw2 : 256);
        return text;
    case 0x62:
        return "warning, state of non-volatile memory unchanged";
    case 0x63:
        // The low byte Cx carries a retry counter in its lower four bits: 0x63C3 gives
        // "verification failed, 3 tries left". Other low bytes not in the table, such as 0x6310,
        // fall through to the general warning.
        if ((sw2 & 0xF0) == 0xC0) {
            std::snprintf(text, sizeof text, "verification failed, %u tries left", sw2 & 0x0F);
            return text;
        }
        return "warning, state of non-volatile memory changed";
    case 0x64:
        return "execution error, state of non-volatile memory unchanged";
    case 0x65:
        return "execution error, state of non-volatile memory changed";
    case 0x66:
        return "security-related issue";
    case 0x67:
        return "wrong length";
    case 0x68:
        return "functions in CLA not supported";
    case 0x69:
        return "command not allowed";
    case 0x6A:
        return "wrong parameters P1-P2";
    // Also reached by high bytes that have a meaning with 00 alone: 0x6D00 is found in the table,
    // 0x6D01 ends here with an empty string.
    default:
        return {};
    }
}

// Sorts a mixed code by its value range. The ranges do not overlap, so the order of the tests does
// not change the answer. Both 0 and 0x9000 lie outside them and get an empty meaning.
std::string ResultCodeMeaning(long code)
{
    const auto value = static_cast<std::uint32_t>(code);
    const std::string own = Lookup(kResultCodes, value);
    if (!own.empty())
        return own;
    if (value >= 0x6000 && value <= 0x6FFF)
        return StatusWordMeaning(value);
    // The mask compares the upper 16 bits: 0x80100069 becomes 0x80100000 and is looked up. An
    // unlisted code in this range still gives an empty string.
    if ((value & 0xFFFF0000u) == 0x80100000u)
        return PcscCodeName(code);
    return {};
}

// Never empty: an unknown code still shows its eight hex digits.
std::string PcscCodeText(long code)
{
    const std::string name = PcscCodeName(code);
    const std::string hex = Hex(code, 8, true);
    return name.empty() ? hex : hex + " (" + name + ")";
}

// Four digits without 0x, the usual way to write a status word.
std::string StatusWordText(unsigned sw)
{
    const std::string meaning = StatusWordMeaning(sw);
    const std::string hex = Hex(sw, 4, false);
    return meaning.empty() ? hex : hex + " (" + meaning + ")";
}
