// Labelled text of the three card kinds that share the text block layout.
#include "idcard/IdCardText.h"

#include "reader/ControlIds.h"
#include "reader/DocumentFields.h"
#include "reader/KovalenView.h"

#include <cstdio>

namespace {

// Low byte of the block's last character, which occupies bytes 248 and 249.
constexpr std::size_t KIND_OFFSET = 248;
constexpr unsigned char KIND_FOREIGN = 'I';
constexpr unsigned char KIND_PERMIT = 'J';

// length counts bytes, two per character: 30 bytes hold 15 characters.
std::string Field(const unsigned char* block, std::size_t offset, std::size_t length)
{
    return UcsFieldToText(block + offset, length);
}

// The sex line: a word for codes "1" and "2", the field's two bytes in hex otherwise.
std::string SexText(const unsigned char* sex, const char* male, const char* female)
{
    // Only the low byte of the little-endian character decides.
    if (sex[0] == '1')
        return male;
    if (sex[0] == '2')
        return female;
    // Two bytes print as five characters plus the terminator, which fits in 8; a zeroed field
    // gives "00 00".
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X %02X", sex[0], sex[1]);
    return hex;
}

// The resident card's values stand after a tab.
std::string Tabbed(const std::string& value)
{
    std::string text(1, '\t');
    text += value;
    return text;
}

// The lines follow display order, not storage order. The offsets are not those of the resident
// card: sex is at 120 and nationality at 152, which there fall inside the address and the identity
// number.
DocumentFields ForeignFields(const unsigned char* b)
{
    return {
        {"", "外国人永久居留身份证"},
        {"Name", Field(b, 0, 120)},
        {"姓名", Field(b, 158, 30)},
        {"性别/Sex", SexText(b + 120, "男/M", "女/F")},
        {"出生日期/Date of birth", Field(b, 220, 16)},
        {"国籍/Nationality", Field(b, 152, 6)},
        {"有效期限", Field(b, 188, 16) + " - " + Field(b, 204, 16)},
        {"签发机关代码", Field(b, 240, 8)},
        {"证件号码/Card No.", Field(b, 122, 30)},
        {"证件版本", Field(b, 236, 4)},
    };
}

DocumentFields ResidentFields(const unsigned char* b, bool permit)
{
    DocumentFields fields = {
        {"", permit ? "港澳台居民居住证" : "居民身份证"},
        {"姓名", Tabbed(Field(b, 0, 30))},
        {"性别", Tabbed(SexText(b + 30, "男", "女"))},
        {"民族", Tabbed(NationName(b + 32))},
        {"出生", Tabbed(Field(b, 36, 16))},
        {"地址", Tabbed(Field(b, 52, 70))},
        {"身份号码", Field(b, 122, 36)},
        {"签发机关", Field(b, 158, 30)},
        {"有效期限", Field(b, 188, 16) + " - " + Field(b, 204, 16)},
    };
    // Bytes 220 to 241 are read as pass number and issue count only for a permit; the foreign card
    // has its birth date at 220.
    if (permit) {
        fields.push_back({"通行号码", Field(b, 220, 18)});
        fields.push_back({"签发次数", Field(b, 238, 4)});
    }
    return fields;
}

} // namespace

// A kind byte other than 'I' or 'J', zero included, is treated as a resident card.
DocumentFields IdCardFieldsOf(const unsigned char* textBlock)
{
    const unsigned char kind = textBlock[KIND_OFFSET];
    if (kind == KIND_FOREIGN)
        return ForeignFields(textBlock);
    return ResidentFields(textBlock, kind == KIND_PERMIT);
}

std::string IdCardTextOf(const unsigned char* textBlock)
{
    return DocumentText(IdCardFieldsOf(textBlock));
}

void ShowIDCardText(const unsigned char* record, CKovalenView& view)
{
    // Skips the record header, three 16-bit lengths.
    ShowDocument(view, IdCardFieldsOf(record + 6));
}
