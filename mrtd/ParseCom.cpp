// EF.COM: presence flags and the summary text from its tag list.
#include "mrtd/Lds.h"
#include "mrtd/RFPassport.h"

#include <cstring>

namespace {

struct ComEntry {
    unsigned char tag;
    unsigned char flag;
    const char* text;
};

constexpr ComEntry kComEntries[] = {
    {0x60, 0, ""},       {0x61, 1, "; DG1"},   {0x75, 2, "; DG2"},   {0x63, 3, "; DG3"},
    {0x76, 4, "; DG4"},  {0x65, 5, "; DG5"},   {0x66, 6, "; DG6"},   {0x67, 7, "; DG7"},
    {0x68, 8, "; DG8"},  {0x69, 9, "; DG9"},   {0x6A, 10, "; DG10"}, {0x6B, 11, "; DG11"},
    {0x6C, 12, "; DG12"}, {0x6D, 13, "; DG13"}, {0x6E, 14, "; DG14"}, {0x6F, 15, "; DG15"},
    {0x70, 16, "; DG16"}, {0x77, 17, "; SOD"},
};

const ComEntry* FindComEntry(unsigned char tag)
{
    for (const ComEntry& entry : kComEntries) {
        if (entry.tag == tag)
            return &entry;
    }
    return nullptr;
}

} // namespace

int RFPassport::RF_Passport_ParseCom(const unsigned char* com, std::uint32_t length)
{
    m_strCom = "COM";
    std::memset(m_present, 0, sizeof m_present);

    unsigned char list[256];
    std::uint32_t listLength = 0;
    if (LdsFindTag(0x5C, com, length, list, &listLength, sizeof list) != 0)
        return 1;
    for (std::uint32_t i = 0; i < listLength; ++i) {
        const ComEntry* entry = FindComEntry(list[i]);
        if (entry == nullptr)
            continue;
        m_present[entry->flag] = 1;
        m_strCom += entry->text;
    }
    return 0;
}
