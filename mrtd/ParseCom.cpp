// EF.COM: presence flags and the summary text from its tag list.
#include "mrtd/DataGroups.h"
#include "mrtd/Lds.h"
#include "mrtd/RFPassport.h"

#include <cstring>

int RFPassport::RF_Passport_ParseCom(const unsigned char* com, std::uint32_t length)
{
    m_strCom = "COM";
    std::memset(m_present, 0, sizeof m_present);

    unsigned char list[256];
    std::uint32_t listLength = 0;
    if (LdsFindTag(0x5C, com, length, list, &listLength, sizeof list) != 0)
        return 1;
    for (std::uint32_t i = 0; i < listLength; ++i) {
        const LdsFile* file = LdsFileOfTag(list[i]);
        if (file == nullptr)
            continue;
        m_present[file->number] = 1;
        if (file->number != 0)
            m_strCom += std::string("; ") + file->name;
    }
    return 0;
}
