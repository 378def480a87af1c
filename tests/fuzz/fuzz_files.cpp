// Fuzzes the files and texts an operator or another tool hands in: MRZ.dat
// through the line index, config.ini through the profile functions, the
// MRZ input rule, and the hex and token helpers of the scripts. Input:
// records (MRZ.dat, config.ini, an MRZ text, a hex text, a token text and
// its separators); missing ones are empty.
#include "tests/fuzz/FuzzReader.h"
#include "tests/fuzz/FuzzSession.h"

#include "crypto/Hex.h"
#include "platform/Profile.h"
#include "reader/RfParams.h"
#include "session/MrzHistory.h"

namespace {

std::string NextText(CFuzzRecords& records)
{
    Bytes record;
    records.Next(&record);
    return std::string(record.begin(), record.end());
}

void FuzzProfile(const std::string& text)
{
    WriteScratchFile("config.ini", text);
    for (const std::string& entry : ProfileReadSection("ScriptPath", "./config.ini"))
        ProfileReadString("ScriptPath", entry.substr(0, entry.find('=')), "", "./config.ini");
    char small[8];
    ProfileReadString("RFChip", "30", "", small, sizeof small, "./config.ini");
    ChipLine(0x30, "./config.ini");
}

void FuzzHex(const std::string& text, unsigned capacity)
{
    std::vector<unsigned char> out(capacity);
    int count = 0;
    if (HexToBytes(text, out.data(), static_cast<int>(capacity), &count) == 0 &&
        (count < 0 || static_cast<unsigned>(count) > capacity))
        __builtin_trap();
}

void FuzzTokens(const std::string& text, const std::string& seps)
{
    int pos = 0;
    for (int guard = 0; pos >= 0 && guard <= static_cast<int>(text.size()) + 1; ++guard) {
        const std::string token = Tokenize(text, seps, pos);
        if (pos >= 0)
            FuzzHex(token, 16);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    EnterScratchDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CFuzzRecords records(data, size);
    WriteScratchFile("MRZ.dat", NextText(records));
    std::string key;
    for (const std::string& entry : ReadMrzHistory("./MRZ.dat"))
        ParseMrzInput(entry, &key);
    FuzzProfile(NextText(records));
    ParseMrzInput(NextText(records), &key);
    const std::string hex = NextText(records);
    FuzzHex(hex, hex.empty() ? 1 : static_cast<unsigned char>(hex[0]) + 1u);
    const std::string tokens = NextText(records);
    FuzzTokens(tokens, NextText(records));
    return 0;
}
