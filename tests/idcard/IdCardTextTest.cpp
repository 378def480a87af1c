// Text of the three card kinds, the nation table and the sex codes.
#include "tests/idcard/IdCardFixtures.h"

#include "idcard/IdCardText.h"
#include "reader/ControlIds.h"
#include "reader/MemoryView.h"

#include <gtest/gtest.h>

namespace {

// This name and the address below fill their fields to the last byte, so the resident case shows
// them without trailing spaces.
const std::u16string FULL_NAME = u"欧阳司马诸葛上官东方皇甫尉迟公";   // 15 characters, 30 bytes
const std::u16string FULL_ADDRESS =
    u"北京市东城区景山前街四号院紫禁城博物馆东侧第一百二十三号楼五单元二零一";   // 35, 70 bytes

// The fields the resident card and the permit share, at the same places.
struct ResidentFields {
    // The blocks below initialise these by position, so the order must not change.
    std::u16string name, sex, nation, birth, address, number, authority, validFrom, validTo;
};

// Each field starts where the one before ends, from 0 up to byte 220. The rest stays spaces,
// including the kind letter at 248; a blank there means a resident card.
Bytes ResidentLayoutBlock(const ResidentFields& f)
{
    Bytes b = BlankTextBlock();
    PutField(&b, 0, 30, f.name);
    PutField(&b, 30, 2, f.sex);
    PutField(&b, 32, 4, f.nation);
    PutField(&b, 36, 16, f.birth);
    PutField(&b, 52, 70, f.address);
    PutField(&b, 122, 36, f.number);
    PutField(&b, 158, 30, f.authority);
    PutField(&b, 188, 16, f.validFrom);
    PutField(&b, 204, 16, f.validTo);
    return b;
}

Bytes ResidentBlock()
{
    return ResidentLayoutBlock({FULL_NAME, u"1", u"01", u"19800101", FULL_ADDRESS, u"11010119800101123X",
                                u"北京市公安局东城分局", u"20200101", u"20400101"});
}

// No nation: its field stays blank.
Bytes PermitBlock()
{
    Bytes b = ResidentLayoutBlock({u"陈大文", u"2", u"", u"19900215", u"香港特别行政区", u"810000199002150025",
                                   u"深圳市公安局", u"20210301", u"20260301"});
    // These fields lie behind the shared layout, and the 'J' at 248 makes the text code show them.
    PutField(&b, 220, 18, u"H12345678");
    PutField(&b, 238, 4, u"01");
    PutField(&b, 248, 2, u"J");
    return b;
}

// A layout of its own: the first name field takes 120 bytes, which moves the sex code from byte 30
// to 120. The fields follow one another without gaps up to byte 250.
Bytes ForeignBlock()
{
    Bytes b = BlankTextBlock();
    PutField(&b, 0, 120, u"MÜLLER, JOHANN");
    PutField(&b, 120, 2, u"1");
    PutField(&b, 122, 30, u"DEU110075061209");
    PutField(&b, 152, 6, u"DEU");
    PutField(&b, 158, 30, u"穆勒约翰");
    PutField(&b, 188, 16, u"20230501");
    PutField(&b, 204, 16, u"20330501");
    PutField(&b, 220, 16, u"19750612");
    PutField(&b, 236, 4, u"20");
    PutField(&b, 240, 8, u"1100");
    PutField(&b, 248, 2, u"I");
    return b;
}

std::string Spaces(std::size_t count) { return std::string(count, ' '); }

struct LayoutCase {
    const char* name;
    Bytes (*block)();
    std::string text;
};

// Padding is part of the expected text and counts characters, not UTF-8 bytes: the 14 characters
// of "MÜLLER, JOHANN" in a field of 60 leave 46 spaces. The lines need not follow the block's
// order; the foreign card's number sits at byte 122 but is shown next to last. No line break
// follows the last line.
const LayoutCase LAYOUTS[] = {
    {"resident", ResidentBlock,
     "居民身份证"
     "\r\n姓名: \t欧阳司马诸葛上官东方皇甫尉迟公"
     "\r\n性别: \t男"
     "\r\n民族: \t汉族"
     "\r\n出生: \t19800101"
     "\r\n地址: \t北京市东城区景山前街四号院紫禁城博物馆东侧第一百二十三号楼五单元二零一"
     "\r\n身份号码: 11010119800101123X"
     "\r\n签发机关: 北京市公安局东城分局" + Spaces(5) +
     "\r\n有效期限: 20200101 - 20400101"},
    {"permit", PermitBlock,
     "港澳台居民居住证"
     "\r\n姓名: \t陈大文" + Spaces(12) +
     "\r\n性别: \t女"
     "\r\n民族: \t未知  "
     "\r\n出生: \t19900215"
     "\r\n地址: \t香港特别行政区" + Spaces(28) +
     "\r\n身份号码: 810000199002150025"
     "\r\n签发机关: 深圳市公安局" + Spaces(9) +
     "\r\n有效期限: 20210301 - 20260301"
     "\r\n通行号码: H12345678"
     "\r\n签发次数: 01"},
    {"foreign", ForeignBlock,
     "外国人永久居留身份证"
     "\r\nName: MÜLLER, JOHANN" + Spaces(46) +
     "\r\n姓名: 穆勒约翰" + Spaces(11) +
     "\r\n性别/Sex: 男/M"
     "\r\n出生日期/Date of birth: 19750612"
     "\r\n国籍/Nationality: DEU"
     "\r\n有效期限: 20230501 - 20330501"
     "\r\n签发机关代码: 1100"
     "\r\n证件号码/Card No.: DEU110075061209"
     "\r\n证件版本: 20"},
};

TEST(IdCardText, EachLayoutShowsItsFieldsInOrderWithPadding)
{
    for (const LayoutCase& c : LAYOUTS) {
        SCOPED_TRACE(c.name);
        // The temporary block lives until the whole expression is evaluated, so the pointer stays
        // valid during the call.
        EXPECT_EQ(IdCardTextOf(c.block().data()), c.text);
    }
}

TEST(IdCardText, ShowReplacesTheDocumentTextFromRecordOffsetSix)
{
    CMemoryView view;
    // An earlier text is in place first, so appending instead of replacing would fail the
    // comparison.
    view.SetItemText(IDC_DOCUMENT, "a passport shown before");
    Bytes record = MakeRecord(ResidentBlock(), {}, {});
    ShowIDCardText(record.data(), view);
    EXPECT_EQ(view.GetItemText(IDC_DOCUMENT), LAYOUTS[0].text);
}

struct SexCase {
    unsigned char kind;
    unsigned char low;
    unsigned char high;
    const char* line;
};

// A code other than '1' or '2' is shown as its two bytes in hex, low byte first: 'X' with 0xAB
// gives "58 AB". The line breaks on both sides make the search match a whole line.
const SexCase SEX_CASES[] = {
    {' ', '1', 0, "\r\n性别: \t男\r\n"},
    {' ', '2', 0, "\r\n性别: \t女\r\n"},
    {' ', '9', 0, "\r\n性别: \t39 00\r\n"},
    {' ', '1', 0x4E, "\r\n性别: \t男\r\n"},        // only the low byte decides
    {'J', '2', 0, "\r\n性别: \t女\r\n"},
    {'J', 0, 0, "\r\n性别: \t00 00\r\n"},
    {'I', '1', 0, "\r\n性别/Sex: 男/M\r\n"},
    {'I', '2', 0, "\r\n性别/Sex: 女/F\r\n"},
    {'I', 'X', 0xAB, "\r\n性别/Sex: 58 AB\r\n"},
};

TEST(IdCardText, SexCodeShowsAWordOrBothBytesInHex)
{
    for (const SexCase& c : SEX_CASES) {
        SCOPED_TRACE(c.line);
        Bytes b = BlankTextBlock();
        b[248] = c.kind;
        // The foreign layout keeps the sex code at 120, the other two kinds at 30.
        const std::size_t at = c.kind == 'I' ? 120 : 30;
        b[at] = c.low;
        b[at + 1] = c.high;
        EXPECT_NE(IdCardTextOf(b.data()).find(c.line), std::string::npos) << IdCardTextOf(b.data());
    }
}

struct NationCase {
    unsigned char field[4];
    const char* name;
};

// The low bytes of the two characters form a decimal code, '5' and '6' giving 56. Codes 1, 56, 57
// and 58 have names here, while 0, 59, 97 and 98 show the word for unknown followed by the
// characters themselves. '/' lies one below '0' and ';' eleven above it, hence the sum noted in
// that row.
const NationCase NATIONS[] = {
    {{'0', 0, '1', 0}, "汉族"},
    {{'5', 0, '6', 0}, "基诺族"},
    {{'5', 0, '7', 0}, "其他"},
    {{'5', 0, '8', 0}, "外国血统"},
    {{'0', 0, '0', 0}, "未知00"},
    {{'5', 0, '9', 0}, "未知59"},
    {{'9', 0, '7', 0}, "未知97"},
    {{'9', 0, '8', 0}, "未知98"},
    {{' ', 0, ' ', 0}, "未知  "},
    {{'1', 0xFF, '2', 0x30}, "侗族"},                 // high bytes ignored
    {{'/', 0, ';', 0}, "汉族"},                        // (-1) * 10 + 11 = 1
    {{0xB0, 0, '1', 0}, "未知\xC2\xB0" "1"},           // kept valid UTF-8
    {{0, 0, 0, 0}, "未知"},
};

TEST(IdCardText, NationTableEdgesAndUnknownCodes)
{
    for (const NationCase& c : NATIONS) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NationName(c.field), c.name);
    }
}

TEST(IdCardText, FieldStopsAtZeroCharacterAndIsCutAt120Bytes)
{
    // 130 bytes hold 65 characters, but the cut at 120 bytes leaves 60. PutField sets the high
    // bytes to zero, so changing the low bytes is enough to make each character an 'A'.
    Bytes field(130, 0);
    PutField(&field, 0, 130, u"");
    for (std::size_t i = 0; i < field.size(); i += 2)
        field[i] = 'A';
    EXPECT_EQ(UcsFieldToText(field.data(), field.size()), std::string(60, 'A'));

    PutField(&field, 0, 8, u"AB");
    // Zeroes the third character. The space after it, in bytes 6 and 7, must not show up in the
    // result.
    field[4] = field[5] = 0;
    EXPECT_EQ(UcsFieldToText(field.data(), 8), "AB");
}

} // namespace
