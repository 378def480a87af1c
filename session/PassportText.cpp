#include "session/PassportText.h"

#include "mrtd/Lds.h"
#include "platform/TextCodec.h"
#include "reader/ControlIds.h"
#include "reader/KovalenView.h"

#include <algorithm>
#include <initializer_list>

namespace {

constexpr std::uint32_t TAG_MRZ = 0x5F1F;
constexpr std::uint32_t TAG_NATIONAL_NAME = 0x5F0E;
// Values longer than 255 bytes are cut to 255 by the lookup.
constexpr std::uint32_t kValueBufferSize = 256;

constexpr std::size_t kTd3MrzLength = 88;
constexpr std::size_t kTd1MrzLength = 90;

// The value of tag as text, up to its first zero byte; false when the
// lookup fails.
bool FindText(std::uint32_t tag, const unsigned char* data, std::uint32_t length, std::string* text)
{
    unsigned char value[kValueBufferSize];
    std::uint32_t valueLength = 0;
    if (data == nullptr || LdsFindTag(tag, data, length, value, &valueLength, sizeof value) != 0)
        return false;
    text->assign(reinterpret_cast<const char*>(value), valueLength);
    text->resize(text->find('\0') == std::string::npos ? text->size() : text->find('\0'));
    return true;
}

// Characters pos .. pos + count - 1, shortened or empty past the end.
std::string Field(const std::string& mrz, std::size_t pos, std::size_t count)
{
    return pos < mrz.size() ? mrz.substr(pos, count) : std::string();
}

std::string SexText(const std::string& mrz, std::size_t pos)
{
    const std::string sex = Field(mrz, pos, 1);
    if (sex == "M" || sex == "m")
        return "男/" + sex;
    if (sex == "F" || sex == "f")
        return "女/" + sex;
    return "未知/" + sex;
}

// MRZ text with "\r\n" inserted before each of the given positions that
// lie inside it (positions in descending order).
std::string MrzLines(std::string mrz, std::initializer_list<std::size_t> breaks)
{
    for (const std::size_t at : breaks) {
        if (at < mrz.size())
            mrz.insert(at, "\r\n");
    }
    return mrz;
}

std::string Td3Text(const std::string& mrz, std::string* holder)
{
    const std::string name = HolderNameOf(Field(mrz, 5, 39));
    *holder = Field(mrz, 44, 9) + " " + name;
    return "姓名: " + name + "\r\n国籍: " + Field(mrz, 54, 3) + "\r\n性别: " + SexText(mrz, 64) +
           "\r\n证件类型: " + Field(mrz, 0, 1) + "\r\n国家代码: " + Field(mrz, 2, 3) + "\r\n护照编号: " +
           Field(mrz, 44, 9) + "\r\n出生日期: " + Field(mrz, 57, 6) + "\r\n有效日期: " + Field(mrz, 65, 6) +
           "\r\n机读信息: \r\n" + MrzLines(mrz, {44});
}

std::string Td1Text(const std::string& mrz, std::string* holder)
{
    const std::string name = HolderNameOf(Field(mrz, 42, 18));
    *holder = Field(mrz, 2, 9) + " " + name;
    return "姓名: " + name + "\r\n性别: " + SexText(mrz, 60) + "\r\n证件类型: " + Field(mrz, 0, 2) +
           "\r\n护照编号: " + Field(mrz, 2, 9) + "\r\n出生日期: " + Field(mrz, 21, 6) + "\r\n有效日期: " +
           Field(mrz, 13, 6) + "\r\n机读信息: \r\n" + MrzLines(mrz, {60, 30});
}

// UTF-8 from the chip, with every byte that is not part of a valid
// sequence shown as U+FFFD.
std::string DisplayableUtf8(const std::string& text)
{
    if (IsValidUtf8(text))
        return text;
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n > 0 && i + n <= text.size() && IsValidUtf8(text.substr(i, n))) {
            out += text.substr(i, n);
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            i += 1;
        }
    }
    return out;
}

} // namespace

std::string HolderNameOf(const std::string& field)
{
    std::string name;
    bool first = true;
    for (const char c : field) {
        if (c != '<')
            name += c;
        else if (first)
            name += ' ';
        first = first && c != '<';
    }
    return name;
}

void ShowPassportDG1(CKovalenView& view, const unsigned char* data, std::uint32_t length)
{
    std::string mrz;
    if (!FindText(TAG_MRZ, data, length, &mrz))
        return;
    std::string text;
    std::string holder;
    if (!mrz.empty() && mrz[0] == 'P') {
        mrz.resize(std::min(mrz.size(), kTd3MrzLength));
        text = Td3Text(mrz, &holder);
    } else if (!mrz.empty() && mrz[0] == 'C') {
        mrz.resize(std::min(mrz.size(), kTd1MrzLength));
        text = Td1Text(mrz, &holder);
    }
    if (!holder.empty())
        view.Shared().m_strHolderName = holder;
    view.SetItemText(IDC_DOCUMENT, text);
}

void ShowPassportDG11(CKovalenView& view, const unsigned char* data, std::uint32_t length)
{
    std::string name;
    if (!FindText(TAG_NATIONAL_NAME, data, length, &name))
        return;
    const std::string line = "本国姓名: " + DisplayableUtf8(name) + "\r\n";
    std::string text = view.GetItemText(IDC_DOCUMENT);
    const std::size_t at = text.find("证件类型");
    text.insert(at == std::string::npos ? 0 : at, line);
    view.SetItemText(IDC_DOCUMENT, text);
}
