#include "session/PassportText.h"

#include "mrtd/Lds.h"
#include "platform/TextCodec.h"
#include "reader/ControlIds.h"
#include "reader/DocumentFields.h"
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

// The MRZ as lines of card data: broken before each of the given positions
// that lie inside it (positions in ascending order).
void AppendMrzLines(DocumentFields* fields, const std::string& mrz, std::initializer_list<std::size_t> breaks)
{
    std::size_t from = 0;
    for (const std::size_t at : breaks) {
        if (at < mrz.size()) {
            fields->push_back({"", mrz.substr(from, at - from)});
            from = at;
        }
    }
    fields->push_back({"", mrz.substr(from)});
}

DocumentFields Td3Fields(const std::string& mrz, std::string* holder)
{
    const std::string name = HolderNameOf(Field(mrz, 5, 39));
    *holder = Field(mrz, 44, 9) + " " + name;
    DocumentFields fields = {
        {"姓名", name},
        {"国籍", Field(mrz, 54, 3)},
        {"性别", SexText(mrz, 64)},
        {"证件类型", Field(mrz, 0, 1)},
        {"国家代码", Field(mrz, 2, 3)},
        {"护照编号", Field(mrz, 44, 9)},
        {"出生日期", Field(mrz, 57, 6)},
        {"有效日期", Field(mrz, 65, 6)},
        {"机读信息", ""},
    };
    AppendMrzLines(&fields, mrz, {44});
    return fields;
}

DocumentFields Td1Fields(const std::string& mrz, std::string* holder)
{
    const std::string name = HolderNameOf(Field(mrz, 42, 18));
    *holder = Field(mrz, 2, 9) + " " + name;
    DocumentFields fields = {
        {"姓名", name},
        {"性别", SexText(mrz, 60)},
        {"证件类型", Field(mrz, 0, 2)},
        {"护照编号", Field(mrz, 2, 9)},
        {"出生日期", Field(mrz, 21, 6)},
        {"有效日期", Field(mrz, 13, 6)},
        {"机读信息", ""},
    };
    AppendMrzLines(&fields, mrz, {30, 60});
    return fields;
}

// The text rule of DG11 on the fields: the line goes in front of the first
// "证件类型" of the text, at the front when there is none. Found inside a
// line, that line is split there as the text is.
void InsertNationalName(DocumentFields* fields, const std::string& name)
{
    const std::string text = DocumentText(*fields);
    const std::size_t at = text.find("证件类型");
    if (at == std::string::npos) {
        // The line keeps its line end even before an empty text.
        if (fields->empty())
            fields->push_back({"", ""});
        fields->insert(fields->begin(), {"本国姓名", name});
        return;
    }
    std::size_t lineStart = 0;
    std::size_t index = 0;
    for (; index < fields->size(); ++index) {
        const std::size_t lineEnd = lineStart + DocumentText({(*fields)[index]}).size();
        if (at <= lineEnd)
            break;
        lineStart = lineEnd + 2;
    }
    const std::size_t offset = at - lineStart;
    if (offset == 0) {
        fields->insert(fields->begin() + static_cast<long>(index), {"本国姓名", name});
        return;
    }
    // Inside a line (inside card data): the line is split there.
    DocumentField& field = (*fields)[index];
    const std::string line = DocumentText({field});
    const std::size_t prefix = field.label.empty() ? 0 : field.label.size() + 2;
    if (offset >= prefix)
        field.value = field.value.substr(0, offset - prefix) + "本国姓名: " + name;
    else
        field = {"", line.substr(0, offset) + "本国姓名: " + name};
    fields->insert(fields->begin() + static_cast<long>(index) + 1, {"", line.substr(offset)});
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
    DocumentFields fields;
    std::string holder;
    if (!mrz.empty() && mrz[0] == 'P') {
        mrz.resize(std::min(mrz.size(), kTd3MrzLength));
        fields = Td3Fields(mrz, &holder);
    } else if (!mrz.empty() && mrz[0] == 'C') {
        mrz.resize(std::min(mrz.size(), kTd1MrzLength));
        fields = Td1Fields(mrz, &holder);
    }
    if (!holder.empty())
        view.Shared().m_strHolderName = holder;
    ShowDocument(view, std::move(fields));
}

void ShowPassportDG11(CKovalenView& view, const unsigned char* data, std::uint32_t length)
{
    std::string name;
    if (!FindText(TAG_NATIONAL_NAME, data, length, &name))
        return;
    DocumentFields fields = CurrentDocument(view);
    InsertNationalName(&fields, ReplaceInvalidUtf8(name));
    ShowDocument(view, std::move(fields));
}
