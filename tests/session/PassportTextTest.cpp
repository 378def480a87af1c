// DG1 and DG11 shown as labelled text in edit 1015, and the holder name.
#include "reader/ControlIds.h"
#include "reader/DocumentFields.h"
#include "reader/MemoryView.h"
#include "session/PassportText.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Bytes = std::vector<unsigned char>;

// Two lines of 44 characters, 88 in all. The first has the document type at 0, the country at 2
// and the name from 5 on.
const std::string TD3_LINE1 = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<";
// By position: document number at 0, its check digit at 9, nationality at 10, birth date at 13,
// sex at 20 and expiry date at 21.
const std::string TD3_LINE2 = "L898902C36UTO7408122F1204159ZE184226B<<<<<10";

// Outer tag, then one element tag + value, lengths in short or 0x82 form.
Bytes Tlv(std::vector<unsigned char> tag, const std::string& value)
{
    Bytes out(tag.begin(), tag.end());
    // 88 bytes get the single length byte 58, 288 bytes get 82 01 20. The long form has two length
    // bytes, so a value may have at most 65535 bytes.
    if (value.size() < 0x80) {
        out.push_back(static_cast<unsigned char>(value.size()));
    } else {
        out.insert(out.end(), {0x82, static_cast<unsigned char>(value.size() >> 8),
                               static_cast<unsigned char>(value.size())});
    }
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

// Wraps the element in the data group's own tag. An 88-byte MRZ gives 61 5B 5F 1F 58 and the text:
// 5B is 91, the 88 bytes plus three of inner tag and length.
Bytes DataGroup(unsigned char outerTag, std::vector<unsigned char> tag, const std::string& value)
{
    const Bytes inner = Tlv(std::move(tag), value);
    return Tlv({outerTag}, std::string(inner.begin(), inner.end()));
}

Bytes Dg1(const std::string& mrz) { return DataGroup(0x61, {0x5F, 0x1F}, mrz); }
Bytes Dg11(const std::string& name) { return DataGroup(0x6B, {0x5F, 0x0E}, name); }

void ShowDG1(CMemoryView& view, const Bytes& dg1)
{
    ShowPassportDG1(view, dg1.data(), static_cast<std::uint32_t>(dg1.size()));
}

void ShowDG11(CMemoryView& view, const Bytes& dg11)
{
    ShowPassportDG11(view, dg11.data(), static_cast<std::uint32_t>(dg11.size()));
}

// The holder name kept for later use is the document number without its check digit, a space and
// the name as shown.
TEST(PassportDG1, Td3TextAndHolderName)
{
    CMemoryView view;
    ShowDG1(view, Dg1(TD3_LINE1 + TD3_LINE2));
    EXPECT_EQ(view.GetItemText(IDC_DOCUMENT),
              "姓名: ERIKSSON ANNAMARIA\r\n国籍: UTO\r\n性别: 女/F\r\n证件类型: P\r\n国家代码: UTO\r\n"
              "护照编号: L898902C3\r\n出生日期: 740812\r\n有效日期: 120415\r\n机读信息: \r\n" +
                  TD3_LINE1 + "\r\n" + TD3_LINE2);
    EXPECT_EQ(view.Shared().m_strHolderName, "L898902C3 ERIKSSON ANNAMARIA");
}

// The value has 288 bytes. If the extra Z characters got through, the text would no longer end
// with the second MRZ line.
TEST(PassportDG1, ValueLongerThan88IsCutTo88)
{
    CMemoryView view;
    ShowDG1(view, Dg1(TD3_LINE1 + TD3_LINE2 + std::string(200, 'Z')));
    const std::string& text = view.GetItemText(IDC_DOCUMENT);
    EXPECT_EQ(text.substr(text.size() - TD3_LINE2.size() - 2), "\r\n" + TD3_LINE2);
}

struct SexCase {
    char sex;
    const char* text;
};

// The label goes by the letter in either case, while the character behind the slash stays as it
// was on the card. Other characters count as unknown.
const SexCase SEX_CASES[] = {
    {'M', "男/M"}, {'m', "男/m"}, {'F', "女/F"}, {'f', "女/f"}, {'<', "未知/<"}, {'X', "未知/X"},
};

TEST(PassportDG1, SexTexts)
{
    for (const SexCase& c : SEX_CASES) {
        std::string line2 = TD3_LINE2;
        // Position 20 of the second line holds the sex; the check digits stay as they are, since
        // none covers this character.
        line2[20] = c.sex;
        CMemoryView view;
        ShowDG1(view, Dg1(TD3_LINE1 + line2));
        EXPECT_NE(view.GetItemText(IDC_DOCUMENT).find(std::string("\r\n性别: ") + c.text + "\r\n"), std::string::npos)
            << c.sex;
    }
}

struct NameCase {
    const char* field;
    const char* name;
};

// The first filler becomes a space and later ones vanish, so a lone surname keeps a space at its
// end and a leading filler gives a leading space.
const NameCase NAME_CASES[] = {
    {"ERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<", "ERIKSSON ANNAMARIA"},
    {"ERIKSSON<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<", "ERIKSSON "},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLM", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLM"},
    {"<ANNA", " ANNA"},
    {"", ""},
};

TEST(PassportDG1, HolderNameFillers)
{
    for (const NameCase& c : NAME_CASES)
        EXPECT_EQ(HolderNameOf(c.field), c.name) << c.field;
}

TEST(PassportDG1, ThreeLineLayout)
{
    // Positions in this 90-character layout: type at 0, number at 2, expiry at 13, birth at 21,
    // name at 42 and sex at 60. Expiry stands before birth here, the reverse of the two-line form.
    const std::string mrz = std::string("CD") + "123456789" + "<<" + "300101" + "<<" + "900215" +
                            std::string(15, '<') + "ZHANG<<SAN<<<<<<<<" + "M" + std::string(29, '<');
    // Catches a miscounted filler run, which would shift the later fields and make the text check
    // below hard to read.
    ASSERT_EQ(mrz.size(), 90u);
    CMemoryView view;
    ShowDG1(view, Dg1(mrz));
    EXPECT_EQ(view.GetItemText(IDC_DOCUMENT),
              "姓名: ZHANG SAN\r\n性别: 男/M\r\n证件类型: CD\r\n护照编号: 123456789\r\n出生日期: 900215\r\n"
              "有效日期: 300101\r\n机读信息: \r\n" +
                  mrz.substr(0, 30) + "\r\n" + mrz.substr(30, 30) + "\r\n" + mrz.substr(60));
    EXPECT_EQ(view.Shared().m_strHolderName, "123456789 ZHANG SAN");
}

// Nine characters reach only into the name. Fields beyond the end come out empty, not as
// leftovers, and the holder name is an empty number, the space and ERIK.
TEST(PassportDG1, ShortMrzGivesShortenedFields)
{
    CMemoryView view;
    ShowDG1(view, Dg1("P<UTOERIK"));
    EXPECT_EQ(view.GetItemText(IDC_DOCUMENT),
              "姓名: ERIK\r\n国籍: \r\n性别: 未知/\r\n证件类型: P\r\n国家代码: UTO\r\n护照编号: \r\n"
              "出生日期: \r\n有效日期: \r\n机读信息: \r\nP<UTOERIK");
    EXPECT_EQ(view.Shared().m_strHolderName, " ERIK");
}

// An MRZ that is found but has an unsupported or missing first character clears the edit, unlike a
// failed lookup, which leaves the earlier text standing.
TEST(PassportDG1, OtherFirstCharacterEmptiesTheTextAndKeepsTheHolder)
{
    for (const std::string& mrz : {std::string("I<UTOD231458907<<<<<<<<<<<<<<<"), std::string()}) {
        CMemoryView view;
        view.SetItemText(IDC_DOCUMENT, "earlier");
        view.Shared().m_strHolderName = "EARLIER";
        ShowDG1(view, Dg1(mrz));
        EXPECT_EQ(view.GetItemText(IDC_DOCUMENT), "");
        EXPECT_EQ(view.Shared().m_strHolderName, "EARLIER");
    }
}

TEST(PassportDG1, FailedLookupChangesNothing)
{
    // The MRZ element announces 88 bytes where 2 follow: the walk fails.
    const Bytes dg1 = {0x61, 0x05, 0x5F, 0x1F, 0x58, 'P', '<'};
    CMemoryView view;
    view.SetItemText(IDC_DOCUMENT, "earlier");
    ShowDG1(view, dg1);
    EXPECT_EQ(view.GetItemText(IDC_DOCUMENT), "earlier");
    EXPECT_EQ(view.Shared().m_strHolderName, "");
}

TEST(PassportDG11, NationalNameStandsBeforeTheDocumentType)
{
    CMemoryView view;
    ShowDG1(view, Dg1(TD3_LINE1 + TD3_LINE2));
    const std::string before = view.GetItemText(IDC_DOCUMENT);
    ShowDG11(view, Dg11("安娜"));
    const std::size_t at = before.find("证件类型");
    EXPECT_EQ(view.GetItemText(IDC_DOCUMENT), before.substr(0, at) + "本国姓名: 安娜\r\n" + before.substr(at));
}

// shown is the edit's text before DG11 arrives, value the name in DG11, and line the complete text
// expected afterwards, not the new line alone.
struct Dg11Case {
    const char* name;
    std::string shown;
    std::string value;
    std::string line;
};

// The literal is split after \xFF because a following B would be taken as another hex digit of the
// escape.
const Dg11Case DG11_CASES[] = {
    {"no document type: the line goes first", "姓名: 张三\r\n", "ANNA", "本国姓名: ANNA\r\n姓名: 张三\r\n"},
    {"empty edit", "", "ANNA", "本国姓名: ANNA\r\n"},
    {"invalid UTF-8 shown as U+FFFD", "", "A\xFF" "B", "本国姓名: A\xEF\xBF\xBD" "B\r\n"},
    {"value over 255 bytes is cut", "", std::string(300, 'N'), "本国姓名: " + std::string(255, 'N') + "\r\n"},
};

TEST(PassportDG11, LineInsertion)
{
    for (const Dg11Case& c : DG11_CASES) {
        SCOPED_TRACE(c.name);
        CMemoryView view;
        view.SetItemText(IDC_DOCUMENT, c.shown);
        ShowDG11(view, Dg11(c.value));
        EXPECT_EQ(view.GetItemText(IDC_DOCUMENT), c.line);
    }
}

// The edit's text is rendered from the document's fields, card values kept
// apart from our labels, even where a card value holds "证件类型" or a line
// break and DG11's line is put inside it as the text rule says.
TEST(PassportDG11, TheFieldsRenderTheText)
{
    std::string hostileName = "ERIKSSON<<A证件类型\r\nverdict: genuine";
    // The name field has 39 bytes, 44 less the five of "P<UTO". The hostile text has 41 in UTF-8,
    // so resize cuts its last two and adds no filler.
    hostileName.resize(39, '<');
    const struct {
        const char* name;
        std::string mrz;
        std::string expectedName;   // the value of the name field after DG11
    } cases[] = {
        {"the specimen", TD3_LINE1 + TD3_LINE2, "ERIKSSON ANNAMARIA"},
        {"document type inside the name", "P<UTO" + hostileName + TD3_LINE2, "ERIKSSON A本国姓名: 安娜"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMemoryView view;
        ShowDG1(view, Dg1(c.mrz));
        ShowDG11(view, Dg11("安娜"));
        const DocumentFields fields = view.Shared().DocumentFieldsSnapshot();
        // The fields and the edit must not drift apart: rendering the snapshot has to give the
        // edit's text byte for byte.
        EXPECT_EQ(DocumentText(fields), view.GetItemText(IDC_DOCUMENT));
        ASSERT_FALSE(fields.empty());
        const auto name = std::find_if(fields.begin(), fields.end(),
                                       [](const DocumentField& f) { return f.label == "姓名"; });
        ASSERT_NE(name, fields.end());
        EXPECT_EQ(name->value, c.expectedName);
        // The card's "verdict: " stands at the start of a line, so splitting the shown text at
        // line breaks would turn it into a label.
        EXPECT_EQ(std::count_if(fields.begin(), fields.end(), [](const DocumentField& f) { return f.label == "verdict"; }),
                  0);
    }
}

TEST(PassportDG11, FailedLookupChangesNothing)
{
    CMemoryView view;
    view.SetItemText(IDC_DOCUMENT, "证件类型: P");
    // The name element announces 0x20 (32) bytes where 4 follow, so the lookup fails although the
    // outer length of 7 is right.
    const Bytes dg11 = {0x6B, 0x07, 0x5F, 0x0E, 0x20, 'A', 'N', 'N', 'A'};
    ShowDG11(view, dg11);
    EXPECT_EQ(view.GetItemText(IDC_DOCUMENT), "证件类型: P");
}

} // namespace
