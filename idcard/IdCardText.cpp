// Labelled text of the three card kinds that share the text block layout.
#include "idcard/IdCardText.h"

#include "reader/ControlIds.h"
#include "reader/KovalenView.h"

#include <cstdio>

namespace {

constexpr std::size_t KIND_OFFSET = 248;
constexpr unsigned char KIND_FOREIGN = 'I';
constexpr unsigned char KIND_PERMIT = 'J';

std::string Field(const unsigned char* block, std::size_t offset, std::size_t length)
{
    return UcsFieldToText(block + offset, length);
}

// The sex line: a word for codes "1" and "2", the field's two bytes in hex otherwise.
std::string SexText(const unsigned char* sex, const char* male, const char* female)
{
    if (sex[0] == '1')
        return male;
    if (sex[0] == '2')
        return female;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X %02X", sex[0], sex[1]);
    return hex;
}

std::string ForeignText(const unsigned char* b)
{
    std::string text = "外国人永久居留身份证";
    text += "\r\nName: " + Field(b, 0, 120);
    text += "\r\n姓名: " + Field(b, 158, 30);
    text += "\r\n性别/Sex: " + SexText(b + 120, "男/M", "女/F");
    text += "\r\n出生日期/Date of birth: " + Field(b, 220, 16);
    text += "\r\n国籍/Nationality: " + Field(b, 152, 6);
    text += "\r\n有效期限: " + Field(b, 188, 16) + " - " + Field(b, 204, 16);
    text += "\r\n签发机关代码: " + Field(b, 240, 8);
    text += "\r\n证件号码/Card No.: " + Field(b, 122, 30);
    text += "\r\n证件版本: " + Field(b, 236, 4);
    return text;
}

std::string ResidentText(const unsigned char* b, bool permit)
{
    std::string text = permit ? "港澳台居民居住证" : "居民身份证";
    text += "\r\n姓名: \t" + Field(b, 0, 30);
    text += "\r\n性别: \t" + SexText(b + 30, "男", "女");
    text += "\r\n民族: \t" + NationName(b + 32);
    text += "\r\n出生: \t" + Field(b, 36, 16);
    text += "\r\n地址: \t" + Field(b, 52, 70);
    text += "\r\n身份号码: " + Field(b, 122, 36);
    text += "\r\n签发机关: " + Field(b, 158, 30);
    text += "\r\n有效期限: " + Field(b, 188, 16) + " - " + Field(b, 204, 16);
    if (permit) {
        text += "\r\n通行号码: " + Field(b, 220, 18);
        text += "\r\n签发次数: " + Field(b, 238, 4);
    }
    return text;
}

} // namespace

std::string IdCardTextOf(const unsigned char* textBlock)
{
    const unsigned char kind = textBlock[KIND_OFFSET];
    if (kind == KIND_FOREIGN)
        return ForeignText(textBlock);
    return ResidentText(textBlock, kind == KIND_PERMIT);
}

void ShowIDCardText(const unsigned char* record, CKovalenView& view)
{
    view.SetItemText(IDC_DOCUMENT, IdCardTextOf(record + 6));
}
