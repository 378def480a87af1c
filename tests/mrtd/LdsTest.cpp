// LDS tag lookup and EF.COM parsing on sample and hostile data.
#include "tests/mrtd/CardOracle.h"
#include "tests/support/ByteStrings.h"

#include "mrtd/Lds.h"
#include "mrtd/RFPassport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Stops at the first zero byte, so data holding zeros has to be written with Hex instead.
Bytes Text(const char* text)
{
    return Bytes(text, text + std::strlen(text));
}

const Bytes kMrz = Text("P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<"
                        "L898902C36UTO7408122F1204159ZE184226B<<<<<10");
// 0x58 is the 88 characters of the MRZ, and 0x5B is those plus three bytes for the tag 5F1F and
// its length.
const Bytes kDg1 = Cat({Hex("61 5B 5F1F 58"), kMrz});
// DG11 with elements that have no row (5F2B full birth date, 5F11 place
// of birth) around the name.
const Bytes kDg11 = Cat({Hex("6B 27 5C 06 5F0E 5F2B 5F11"), Hex("5F2B 04"), Text("1974"),
                            Hex("5F0E 0D"), Text("ERIKSSON ANNA"), Hex("5F11 05"), Text("ZENIT")});
// Nested as 75 { 7F61 { 02, 7F60 { A1, 5F2E } } }, so a lookup must descend two templates to reach
// the face block. The block holds zero bytes, which is why results are compared by length and not
// as C strings.
const Bytes kDg2 = Hex("75 1C 7F61 19 02 01 01 7F60 13 A1 06 80 02 01 01 87 00"
                       "5F2E 08 46 41 43 00 30 31 30 00");

// The value is compared only where the result is 0, so refused rows leave it empty.
struct Lookup {
    const char* name;
    Bytes data;
    std::uint32_t tag;
    int result;
    Bytes value;
    std::uint32_t capacity = 256;
};

} // namespace

// A known tag that the file lacks is no error: the result is 0 with an empty value. Result 1 is
// also given for a tag that has no row in the lookup's own table, even if the file contains it, as
// with 5F2B in DG11. Callers that care about absence must look at the length.
TEST(LdsFindTag, LooksUpValuesInSampleFiles)
{
    const Lookup cases[] = {
        {"DG1 MRZ", kDg1, 0x5F1F, 0, kMrz},
        {"DG1 with 81 lengths", Cat({Hex("61 81 5C 5F1F 81 58"), kMrz}), 0x5F1F, 0, kMrz},
        {"DG11 name among unlisted tags", kDg11, 0x5F0E, 0, Text("ERIKSSON ANNA")},
        {"DG11 tag list", kDg11, 0x5C, 0, Hex("5F0E 5F2B 5F11")},
        {"DG11 without the name", Hex("6B 0A 5C 02 5F0F 5F0F 03 41 42 43"), 0x5F0E, 0, {}},
        {"last occurrence counts", Hex("6B 0A 5F0F 01 41 5F0F 03 42 43 44"), 0x5F0F, 0, Text("BCD")},
        {"unlisted three-byte tag stepped over", Hex("6B 0A BF8102 02 0102 5F0E 01 41"), 0x5F0E, 0, Text("A")},
        {"unlisted 82 length stepped over", Hex("6B 0B 5F2B 82 0002 3139 5F0E 01 41"), 0x5F0E, 0, Text("A")},
        {"DG1 with 83 lengths", Cat({Hex("61 83 00005E 5F1F 83 000058"), kMrz}), 0x5F1F, 0, kMrz},
        {"unlisted 83 length stepped over", Hex("6B 0C 5F2B 83 000002 3139 5F0E 01 41"), 0x5F0E, 0, Text("A")},
        {"DG2 face block", kDg2, 0x5F2E, 0, Hex("46 41 43 00 30 31 30 00")},
        {"DG2 instance count", kDg2, 0x02, 0, Hex("01")},
        {"DG2 header template skipped whole", kDg2, 0xA1, 0, Hex("80 02 01 01 87 00")},
        {"element ends at the end", Hex("60 05 5F01 02 3031"), 0x5F01, 0, Text("01")},
        {"last element two bytes", Hex("60 07 5F01 02 3031 5C 00"), 0x5C, 0, {}},
        {"empty outer value", Hex("60 00"), 0x5C, 0, {}},
        {"value cut to the buffer", kDg1, 0x5F1F, 0, Bytes(kMrz.begin(), kMrz.begin() + 9), 10},
        {"tag without a row", kDg11, 0x5F2B, 1, {}},
        {"tag of three bytes without a row", kDg11, 0x5F0E00, 1, {}},
        {"no room for the terminator", kDg1, 0x5F1F, 1, {}, 0},
    };
    for (const Lookup& c : cases) {
        SCOPED_TRACE(c.name);
        // The eight bytes beyond the capacity keep their 0xEE filling unless the lookup writes too
        // far.
        Bytes out(c.capacity + 8, 0xEE);
        std::uint32_t length = 99;
        ASSERT_EQ(LdsFindTag(c.tag, c.data.data(), static_cast<std::uint32_t>(c.data.size()),
                             out.data(), &length, c.capacity),
                  c.result);
        if (c.result != 0)
            continue;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + length), c.value);
        // The terminator takes one byte of the capacity, so a capacity of 10 returns at most 9
        // value bytes, and a capacity of 0 is refused.
        EXPECT_EQ(out[length], 0);
        EXPECT_EQ(out[c.capacity], 0xEE);
    }
}

// An element must fit both the data and the value enclosing it. In 61 06 5F1F 58 50 55 54 the
// outer length is right, but the inner one asks for 88 bytes where three remain.
TEST(LdsFindTag, RefusesDataThatCannotBeWalked)
{
    // The indefinite row is filled so that 80 misread as a plain length of 128 would fit exactly:
    // three bytes of 5F1F 7D and 125 of value. Only rejecting the length form itself makes it
    // fail.
    const Lookup cases[] = {
        {"outer length past the data", Hex("61 5B 5F1F 58 5055"), 0x5F1F, 1, {}},
        {"inner length past the outer value", Hex("61 06 5F1F 58 50 55 54"), 0x5F1F, 1, {}},
        {"inner length past the data", Hex("61 05 5F1F 58 50 55"), 0x5F1F, 1, {}},
        {"outer 81 cut off", Hex("61 81"), 0x5F1F, 1, {}},
        {"outer 82 cut off", Hex("61 82 00"), 0x5F1F, 1, {}},
        {"inner 82 cut off", Hex("6B 04 5F0E 82 00"), 0x5F0E, 1, {}},
        {"inner length missing", Hex("6B 02 5F0E"), 0x5F0E, 1, {}},
        {"multi-byte tag runs off the end", Hex("6B 03 5F 81 82"), 0x5F0E, 1, {}},
        {"unlisted value past the end", Hex("6B 05 5F2B 09 31 32"), 0x5F0E, 1, {}},
        {"constructed value past the end", Hex("75 04 7F61 40 02"), 0x5F2E, 1, {}},
        {"outer 83 cut off", Hex("61 83 00 00"), 0x5F1F, 1, {}},
        // Not short lengths of 128 or 132 bytes: lengths no LDS file has.
        {"outer 84 form", Cat({Hex("61 84 5F1F 81 80"), Bytes(128, 0x41)}), 0x5F1F, 1, {}},
        {"inner 84 form", Cat({Hex("61 81 87 5F1F 84"), Bytes(132, 0x41)}), 0x5F1F, 1, {}},
        {"indefinite length", Cat({Hex("61 80 5F1F 7D"), Bytes(125, 0x41)}), 0x5F1F, 1, {}},
        {"one byte", Hex("61"), 0x5F1F, 1, {}},
        {"nothing", {}, 0x5F1F, 1, {}},
    };
    for (const Lookup& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly the bytes given, so the sanitizers catch a read past them.
        std::unique_ptr<unsigned char[]> exact(new unsigned char[c.data.size()]);
        // An empty vector may return a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!c.data.empty())
            std::memcpy(exact.get(), c.data.data(), c.data.size());
        unsigned char out[256];
        std::uint32_t length = 99;
        EXPECT_EQ(LdsFindTag(c.tag, exact.get(), static_cast<std::uint32_t>(c.data.size()), out,
                             &length, sizeof out),
                  c.result);
        // A refused lookup resets the length from 99 to 0, so a caller that ignores the result
        // still sees no value.
        EXPECT_EQ(length, 0u);
    }
}

TEST(ParseCom, ListsTheFilesOfTheTagList)
{
    struct Case {
        const char* name;
        Bytes com;
        int result;
        const char* summary;
        // Flags 1 to 16 are the data group numbers, 0 is COM and 17 is SOD. The summary always
        // starts with COM, but flag 0 is set only when the list itself holds 60. In the row with
        // every kind of byte, 62, 71 and FF leave no trace.
        std::vector<int> flags;
    } cases[] = {
        {"sample", Hex("60 16 5F01 04 30313037 5F36 06 303430303030 5C 04 61756B6C"), 0,
         "COM; DG1; DG2; DG11; DG12", {1, 2, 11, 12}},
        {"stored order kept", Hex("60 0B 5F01 04 30313037 5C 02 6B61"), 0, "COM; DG11; DG1", {1, 11}},
        {"every kind of byte", Hex("60 0A 5C 08 60 62 6E 70 71 77 FF 6F"), 0,
         "COM; DG14; DG16; SOD; DG15", {0, 14, 15, 16, 17}},
        {"empty list", Hex("60 02 5C 00"), 0, "COM", {}},
        {"no list", Hex("60 07 5F01 04 30313037"), 0, "COM", {}},
        {"truncated", Hex("60 16 5F01 04 3031"), 1, "COM", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RFPassport passport;
        // Old results are planted first, so the test shows that parsing clears both members even
        // when it then fails on truncated data.
        passport.m_strCom = "stale";
        std::memset(passport.m_present, 1, sizeof passport.m_present);
        EXPECT_EQ(passport.RF_Passport_ParseCom(c.com.data(), static_cast<std::uint32_t>(c.com.size())),
                  c.result);
        EXPECT_EQ(passport.m_strCom, c.summary);
        std::vector<int> flags;
        // Scans upwards, so the flags come out sorted while the summary keeps the order of the tag
        // list: 6B61 gives "DG11; DG1" but flags 1, 11.
        for (int i = 0; i < 18; ++i) {
            if (passport.m_present[i] != 0)
                flags.push_back(i);
        }
        EXPECT_EQ(flags, c.flags);
    }
}
