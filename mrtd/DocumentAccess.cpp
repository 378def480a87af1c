// The access step of a read: EF.CardAccess decides between PACE and BAC.
#include "mrtd/DocumentAccess.h"

#include "mrtd/AccessReport.h"
#include "mrtd/CardAccess.h"
#include "mrtd/Pace.h"
#include "mrtd/PaceCurve.h"
#include "mrtd/PaceKeys.h"
#include "mrtd/RFPassport.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr unsigned short FID_CARD_ACCESS = 0x011C;
constexpr std::uint32_t CARD_ACCESS_SIZE = 2048;
const unsigned char kLdsApplication[] = {0xA0, 0x00, 0x00, 0x02, 0x47, 0x10, 0x01};

// The protocol to run of those offered: AES before 3DES, the longer key first.
const PaceProtocol* Preferred(const std::vector<PaceProtocol>& offered)
{
    const auto strongest = std::max_element(
        offered.begin(), offered.end(),
        [](const PaceProtocol& a, const PaceProtocol& b) { return a.cipher < b.cipher; });
    return strongest == offered.end() ? nullptr : &*strongest;
}

} // namespace

bool ParseAccessMode(const std::string& text, AccessMode* mode)
{
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "auto")
        *mode = AccessMode::Auto;
    else if (lower == "bac")
        *mode = AccessMode::Bac;
    else if (lower == "pace")
        *mode = AccessMode::Pace;
    else
        return false;
    return true;
}

int RFPassport::RF_Passport_Access(const char* password, AccessMode mode)
{
    m_access = {};
    m_paceFacts = {};
    const std::string text = password != nullptr ? password : "";
    m_access.can = IsCardAccessNumber(text);
    if (mode == AccessMode::Bac)
        return Bac(password);
    m_bSecure = 1;
    const bool bacAllowed = mode == AccessMode::Auto && !m_access.can;

    // EF.CardAccess, plain, before the application is selected.
    std::vector<unsigned char> cardAccess(CARD_ACCESS_SIZE);
    std::uint32_t length = 0;
    std::vector<PaceProtocol> offered;
    m_access.probed = true;
    if (ReadWholeFile(false, FID_CARD_ACCESS, cardAccess.data(), CARD_ACCESS_SIZE, nullptr,
                      &length) == 0) {
        m_access.cardAccess = true;
        offered = SupportedPaceProtocols(cardAccess.data(), length);
    }
    const PaceProtocol* protocol = Preferred(offered);
    if (protocol == nullptr)
        return bacAllowed ? Bac(password) : PASSPORT_ERR_PACE;

    m_access.paceTried = true;
    m_access.paceProtocol = PaceProtocolName(*protocol);
    m_access.curve = PaceCurveName(protocol->parameterId);
    const PaceResult result = RunPace(*this, *protocol, text, m_access.can, &m_paceFacts, &m_access.paceFailure);
    if (result == PaceResult::Established) {
        // The application is selected under the new secure messaging.
        const unsigned char select[4] = {0x00, 0xA4, 0x04, 0x0C};
        unsigned char response[PASSPORT_RESPONSE_SIZE];
        unsigned size = 0;
        const int status = RF_Passport_SmTransmit(select, kLdsApplication, sizeof kLdsApplication, 0, response,
                                                  sizeof response, &size);
        if (status == 0x9000) {
            m_access.protocol = AccessProtocol::Pace;
            return 0;
        }
        m_access.paceFailure = "SELECT of the application under secure messaging " + AnswerText(status);
    }
    m_paceFacts = {};
    if (result == PaceResult::WrongPassword || !bacAllowed)
        return PASSPORT_ERR_PACE;
    return Bac(password);
}

int RFPassport::Bac(const char* password)
{
    const int result = RF_Passport_Authenticate(password);
    m_access.bacResult = result;
    if (result == 0)
        m_access.protocol = AccessProtocol::Bac;
    return result;
}
