// Lifecycle of the travel-document session.
#include "mrtd/RFPassport.h"

#include "mrtd/SmDesSuite.h"

namespace {
constexpr unsigned char kZeros[16] = {};
}

RFPassport::RFPassport() : m_sm(std::make_unique<CDesSecureMessaging>(kZeros, kZeros, kZeros)) {}

RFPassport::~RFPassport() = default;

void RFPassport::NotifyFileProgress(std::uint32_t done, std::uint32_t total)
{
    if (m_pObserver != nullptr)
        m_pObserver->OnFileProgress(done, total);
}

void RFPassport::NotifyNote(const std::string& text)
{
    if (m_pObserver != nullptr)
        m_pObserver->OnNote(text);
}
