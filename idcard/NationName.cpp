// The nation table of the identity card: codes 1 to 58.
#include "idcard/IdCardText.h"

#include <array>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 58> NATION_NAMES = {
    "汉族", "蒙古族", "回族", "藏族", "维吾尔族", "苗族", "彝族", "壮族", "布依族", "朝鲜族",
    "满族", "侗族", "瑶族", "白族", "土家族", "哈尼族", "哈萨克族", "傣族", "黎族", "傈僳族",
    "佤族", "畲族", "高山族", "拉祜族", "水族", "东乡族", "纳西族", "景颇族", "柯尔克孜族", "土族",
    "达斡尔族", "仫佬族", "羌族", "布朗族", "撒拉族", "毛南族", "仡佬族", "锡伯族", "阿昌族", "普米族",
    "塔吉克族", "怒族", "乌孜别克族", "俄罗斯族", "鄂温克族", "德昂族", "保安族", "裕固族", "京族", "塔塔尔族",
    "独龙族", "鄂伦春族", "赫哲族", "门巴族", "珞巴族", "基诺族", "其他", "外国血统",
};

// A code character of an unknown nation as display text: ASCII as it is,
// other byte values as the Latin-1 character of that value (the text must
// stay valid UTF-8); a zero byte shows nothing.
void AppendCodeCharacter(std::string* text, unsigned char c)
{
    if (c == 0)
        return;
    if (c < 0x80) {
        text->push_back(static_cast<char>(c));
        return;
    }
    text->push_back(static_cast<char>(0xC0 | (c >> 6)));
    text->push_back(static_cast<char>(0x80 | (c & 0x3F)));
}

} // namespace

std::string NationName(const unsigned char* field)
{
    const unsigned char c1 = field[0];
    const unsigned char c2 = field[2];
    const int code = (c1 - 0x30) * 10 + (c2 - 0x30);
    if (code >= 1 && code <= static_cast<int>(NATION_NAMES.size()))
        return std::string(NATION_NAMES[code - 1]);
    std::string text = "未知";
    AppendCodeCharacter(&text, c1);
    AppendCodeCharacter(&text, c2);
    return text;
}
