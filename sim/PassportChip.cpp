#include "sim/PassportChip.h"

#include "sim/ApduForm.h"
#include "sim/ChipCrypto.h"

namespace {

const Bytes kLdsAid = {0xA0, 0x00, 0x00, 0x02, 0x47, 0x10, 0x01};
constexpr std::uint16_t kCardAccessId = 0x011C;

bool IsProtected(const Bytes& c)
{
    return (c[0] & 0x80) == 0 && (c[0] & 0x0C) == 0x0C;
}

}  // namespace

Bytes ExtendedLengthAtrInfo()
{
    return {0x47, 0x03, 0x00, 0x00, 0x40,                      // card capabilities: extended Lc and Le
            0x7F, 0x66, 0x0A, 0x02, 0x03, 0x00, 0xFF, 0xFF,    // longest command 65535
            0x02, 0x03, 0x01, 0x00, 0x00};                     // longest response 65536
}

CPassportChip::CPassportChip(PassportConfig config, CFaults* faults)
    : m_config(std::move(config)), m_faults(faults), m_pace(m_config.pace, m_config.mrzKey)
{
    if (m_pace.Enabled())
        m_config.files[kCardAccessId] = m_pace.CardAccess();
    if (m_config.eac.ChipAuthentication() || m_config.eac.TerminalAuthentication())
        m_eac = std::make_unique<CEacChip>(m_config.eac);
    const std::string& key = m_config.mrzKey;
    Bytes seed = Sha1Of(Bytes(key.begin(), key.end()));
    seed.resize(16);
    m_kEnc = DeriveKey(seed, 1);
    m_kMac = DeriveKey(seed, 2);
    for (auto& [id, content] : m_config.files) {
        const long announced = faults->AnnouncedLength(id);
        if (announced >= 0)
            content = WithAnnouncedLength(content, static_cast<std::size_t>(announced));
    }
}

void CPassportChip::PowerOn()
{
    m_current.reset();
    m_challenge.reset();
    m_session.reset();
    m_bacDone = false;
    m_applicationSelected = false;
    m_cvcaSelected = false;
    m_pace.Reset();
    if (m_eac)
        m_eac->PowerOn();
}

Bytes CPassportChip::CardInfo() const
{
    // Type code, UID length, UID (a random-UID passport starts with 08).
    Bytes info = {0x00, 0x00, 0x04, 0x08, 0x4B, 0x56, 0x31};
    info[0] = static_cast<std::uint8_t>(CardName() >> 8);
    return info;
}

Bytes CPassportChip::Ats() const
{
    if (m_config.typeB)   // ATQB: 50, PUPI, application data, protocol info
        return {0x50, 0x4B, 0x56, 0x31, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81, 0x71};
    return {0x05, 0x78, 0x80, 0x70, 0x02};
}

Bytes CPassportChip::Process(const Bytes& command)
{
    if (command.size() < 4)
        return StatusOnly(0x6700);
    if (IsProtected(command))
        return ProcessProtected(command);
    // A plain command ends secure messaging, as on real chips.
    m_session.reset();
    return ProcessPlain(command);
}

Bytes CPassportChip::Refuse(const Bytes& command, std::uint16_t sw)
{
    if (command.size() < 4 || !IsProtected(command)) {
        m_session.reset();
        return StatusOnly(sw);
    }
    Bytes plain;
    if (const std::uint16_t refused = OpenProtected(command, &plain); refused != 0)
        return StatusOnly(refused);
    return ProtectedError(sw);
}

std::uint16_t CPassportChip::OpenProtected(const Bytes& command, Bytes* plain)
{
    if (!m_session)
        return 0x6988;
    const std::uint16_t refused = UnwrapCommand(&*m_session, command, plain);
    // A broken secure channel is closed; the terminal must run BAC again.
    if (refused != 0)
        m_session.reset();
    return refused;
}

Bytes CPassportChip::ProcessPlain(const Bytes& c)
{
    switch (c[1]) {
    case 0x84:
        return GetChallenge(c);
    case 0x82:
        if (m_config.pace.mode == PaceMode::Only)
            return StatusOnly(0x6D00);
        return MutualAuthenticate(c);
    case 0x22:
    case 0x86: {
        if (!m_pace.Enabled())
            return StatusOnly(0x6D00);
        Bytes response = m_pace.Process(c, &m_session);
        if (m_session) {
            m_bacDone = true;
            if (m_eac)
                m_eac->SessionOpened(m_pace.IdPicc(), m_pace.CamTerminalKeyComp());
        }
        return response;
    }
    case 0xA4:
    case 0xB0:
        // After BAC or PACE the data groups are behind secure messaging.
        // The plain command has ended the session (Doc 9303-11: access
        // rights are withdrawn with it); what needs none stays open:
        // selecting the application, so a terminal can authenticate again,
        // and EF.CardAccess, so it can see PACE offered again.
        if (m_bacDone && !OpenWithoutAccessRights(c))
            return StatusOnly(0x6982);
        return FileCommand(c);
    default:
        return StatusOnly(0x6D00);
    }
}

bool CPassportChip::OpenWithoutAccessRights(const Bytes& c) const
{
    if (c[1] == 0xA4)
        return (c.size() > 2 && c[2] == 0x04) || (c.size() >= 7 && c[4] == 0x02 && c[5] == 0x01 && c[6] == 0x1C);
    return m_current == kCardAccessId;
}

Bytes CPassportChip::ProcessProtected(const Bytes& c)
{
    Bytes plain;
    if (const std::uint16_t refused = OpenProtected(c, &plain); refused != 0)
        return StatusOnly(refused);
    std::uint16_t sw = 0;
    if (m_faults->SwFor(plain, &sw))
        return ProtectedError(sw);
    if (m_eac && m_eac->Handles(plain))
        return ProcessEac(plain);
    const bool internalAuthenticate = plain[1] == 0x88 && m_config.aa;
    if (plain[1] != 0xA4 && plain[1] != 0xB0 && plain[1] != 0xB1 && !internalAuthenticate)
        return ProtectedError(0x6D00);
    // A chip that gives extended lengths up after so many reads.
    const auto form = ParseApduForm(plain);
    if ((plain[1] == 0xB0 || plain[1] == 0xB1) && form && form->extended && m_config.extendedRefuseAfter >= 0 &&
        m_extendedReads++ >= m_config.extendedRefuseAfter)
        return ProtectedError(0x6700);
    Bytes response = internalAuthenticate ? m_config.aa->Answer(plain) : FileCommand(plain);
    sw = static_cast<std::uint16_t>(response[response.size() - 2] << 8 | response.back());
    response.resize(response.size() - 2);
    if (response.empty() && sw != 0x9000)
        return ProtectedError(sw);
    const std::uint16_t trailer =
        m_faults->SmErrors() == SmErrorForm::Protected9000 ? 0x9000 : sw;
    return WrapResponse(&*m_session, response, sw, trailer,
                        m_faults->NextProtectedResponseCorrupt(), plain[1] == 0xB1 ? 0x85 : 0x87);
}

// Chip or terminal authentication: the answer goes out under the keys in
// force, then the session continues with the keys chip authentication agreed.
Bytes CPassportChip::ProcessEac(const Bytes& plain)
{
    std::optional<SmKeys> next;
    Bytes response = m_eac->Process(plain, &next);
    const std::uint16_t sw = static_cast<std::uint16_t>(response[response.size() - 2] << 8 | response.back());
    response.resize(response.size() - 2);
    Bytes wrapped;
    if (response.empty() && sw != 0x9000) {
        wrapped = ProtectedError(sw);
    } else {
        const std::uint16_t trailer = m_faults->SmErrors() == SmErrorForm::Protected9000 ? 0x9000 : sw;
        wrapped = WrapResponse(&*m_session, response, sw, trailer, m_faults->NextProtectedResponseCorrupt());
    }
    if (next)
        m_session = std::move(next);
    return wrapped;
}

// A command refused under secure messaging, in the form --sm-errors names.
Bytes CPassportChip::ProtectedError(std::uint16_t sw)
{
    switch (m_faults->SmErrors()) {
    case SmErrorForm::Plain:
        return StatusOnly(sw);
    case SmErrorForm::Protected9000:
        return WrapResponse(&*m_session, {}, sw, 0x9000, m_faults->NextProtectedResponseCorrupt());
    case SmErrorForm::Protected:
    default:
        return WrapResponse(&*m_session, {}, sw, sw, m_faults->NextProtectedResponseCorrupt());
    }
}

Bytes CPassportChip::FileCommand(const Bytes& plain)
{
    if (plain[1] == 0xB1)
        return ReadBinaryOdd(plain);
    return plain[1] == 0xA4 ? Select(plain) : ReadBinary(plain);
}

Bytes CPassportChip::Select(const Bytes& c)
{
    if (c.size() < 5 || c.size() < 5u + c[4])
        return StatusOnly(0x6700);
    const Bytes data(c.begin() + 5, c.begin() + 5 + c[4]);
    if (c[2] == 0x04) {
        if (data != kLdsAid)
            return StatusOnly(0x6A82);
        m_current.reset();
        m_applicationSelected = true;
        m_cvcaSelected = false;
        return StatusOnly(0x9000);
    }
    if ((c[2] != 0x00 && c[2] != 0x02) || data.size() != 2)
        return StatusOnly(c[2] != 0x00 && c[2] != 0x02 ? 0x6A86 : 0x6700);
    const std::uint16_t id = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    // 011C is EF.CardAccess under the master file, EF.CVCA in the application.
    const bool cvca = id == 0x011C && m_eac && m_applicationSelected && m_eac->CvcaFile() != nullptr;
    if (!cvca && m_config.files.find(id) == m_config.files.end())
        return StatusOnly(0x6A82);
    m_current = id;
    m_cvcaSelected = cvca;
    return StatusOnly(0x9000);
}

const Bytes& CPassportChip::CurrentFile() const
{
    return m_cvcaSelected ? *m_eac->CvcaFile() : m_config.files.at(*m_current);
}

Bytes CPassportChip::ReadBinary(const Bytes& c)
{
    // Le in one byte; in three (00 and two) only on a chip with extended lengths.
    const auto form = ParseApduForm(c);
    if (!form || form->isoCase != 2 || (form->extended && !m_config.extendedLength))
        return StatusOnly(0x6700);
    if (c[2] & 0x80)
        return StatusOnly(0x6A86);            // short file identifiers are not offered
    if (!m_current)
        return StatusOnly(0x6986);
    if (m_eac && !m_eac->MayRead(*m_current))
        return StatusOnly(0x6982);
    if (m_faults->EmptyRead())
        return StatusOnly(0x9000);
    const Bytes& file = CurrentFile();
    const std::size_t offset = std::size_t(c[2]) << 8 | c[3];
    const std::size_t wanted = form->ne;
    if (offset >= file.size())
        return StatusOnly(0x6B00);
    const std::size_t count = std::min(wanted, file.size() - offset);
    Bytes response(file.begin() + static_cast<long>(offset),
                   file.begin() + static_cast<long>(offset + count));
    // ISO 7816-4: end of file reached before Le bytes.
    AppendStatus(&response, count < wanted ? 0x6282 : 0x9000);
    return response;
}

// READ BINARY with the odd INS: offset in DO'54' of the data field, the
// bytes answered inside DO'53', whose header counts against Le.
Bytes CPassportChip::ReadBinaryOdd(const Bytes& c)
{
    const auto form = ParseApduForm(c);
    if (!form || form->dataLength == 0 || (form->extended && !m_config.extendedLength))
        return StatusOnly(0x6700);
    if (c[2] != 0x00 || c[3] != 0x00)
        return StatusOnly(0x6A86);
    const Bytes data(c.begin() + static_cast<long>(form->dataOffset),
                     c.begin() + static_cast<long>(form->dataOffset + form->dataLength));
    if (data.size() < 3 || data[0] != 0x54 || data[1] == 0 || data[1] > 3 ||
        data.size() != 2u + data[1])
        return StatusOnly(0x6A80);
    if (!m_current)
        return StatusOnly(0x6986);
    std::size_t offset = 0;
    for (std::size_t i = 2; i < data.size(); ++i)
        offset = offset << 8 | data[i];
    const std::size_t le = form->hasLe ? form->ne : 256;
    if (le < 3)
        return StatusOnly(0x6700);
    if (m_eac && !m_eac->MayRead(*m_current))
        return StatusOnly(0x6982);
    const Bytes& file = CurrentFile();
    if (offset >= file.size())
        return StatusOnly(0x6B00);
    // DO'53' and its length (one, two or three bytes) within Le.
    std::size_t count = std::min(le - 2, file.size() - offset);
    if (count >= 0x80)
        count = std::min(count, le - 3);
    if (count >= 0x100)
        count = std::min(count, le - 4);
    Bytes response = {0x53};
    AppendBerLength(&response, count);
    response.insert(response.end(), file.begin() + static_cast<long>(offset),
                    file.begin() + static_cast<long>(offset + count));
    AppendStatus(&response, 0x9000);
    return response;
}
