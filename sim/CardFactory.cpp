/*
 * Turns the options into one card object, chosen by the card kind; a null result means the card
 * could not be built. The passport path is the longest: it gathers the data files, settles the MRZ
 * key, copies the plain settings and only then sets up authenticity and the EAC keys, because
 * those steps look up or alter files already in the configuration. The finished configuration is
 * then moved into the chip. The other kinds need at most one input file.
 */
#include "sim/CardFactory.h"

#include "sim/ChipAuthKey.h"
#include "sim/CpuCard.h"
#include "sim/DataSet.h"
#include "sim/IdCard.h"
#include "sim/MifareCard.h"
#include "sim/PassportChip.h"
#include "sim/PcscTestCard.h"
#include "sim/SodFaults.h"

#include <fstream>
#include <iterator>

namespace {

// The chip's active-authentication key and the EF.SOD faults.
bool AddAuthenticity(const VOptions& o, PassportConfig* config, std::string* error)
{
    // A key path given in the options wins; otherwise the first candidate that opens is taken, the
    // folder itself before its passport subfolder. Finding none is no error: config->aa is simply
    // not set.
    std::string keyPath = o.aaKey;
    if (keyPath.empty() && !o.dataDir.empty()) {
        for (const std::string& candidate : {o.dataDir + "/aa-key.pem", o.dataDir + "/passport/aa-key.pem"})
            if (keyPath.empty() && std::ifstream(candidate))
                keyPath = candidate;
    }
    if (!keyPath.empty()) {
        config->aa = CActiveAuthKey::Load(keyPath, o.aaClone, error);
        if (!config->aa)
            return false;
    }
    // EF.SOD is needed only when a fault is asked for, so a data set without it still passes when
    // both options are off. CorruptSod gets a pointer to the stored file, not to a copy.
    const auto sod = config->files.find(0x011D);
    if (o.sodCorruptHash == 0 && !o.sodCorruptSignature)
        return true;
    if (sod == config->files.end()) {
        *error = "no EF.SOD (011D) to corrupt";
        return false;
    }
    return CorruptSod(&sod->second, int(o.sodCorruptHash), o.sodCorruptSignature, error);
}

// A file of the data set folder, or "" when it has none.
std::string DataSetFile(const VOptions& o, const std::string& name)
{
    // The test for an empty folder matters: without it, the first candidate would be "/" + name, a
    // file in the root directory.
    for (const std::string& candidate : {o.dataDir + "/" + name, o.dataDir + "/passport/" + name})
        if (!o.dataDir.empty() && std::ifstream(candidate))
            return candidate;
    return "";
}

// Chip authentication with the key DG14 names, terminal authentication with
// the chip's CVCA, and the key of PACE's chip authentication mapping.
bool AddEac(const VOptions& o, PassportConfig* config, std::string* error)
{
    const std::string keyPath = o.caKey.empty() ? DataSetFile(o, "ca-key.pem") : o.caKey;
    if (!keyPath.empty()) {
        // DG14 is where a terminal finds the public half of the key, so a private key without a
        // usable DG14 is refused before it is even loaded.
        const auto dg14 = config->files.find(0x010E);
        if (dg14 == config->files.end() || !ChipAuthFromDg14(dg14->second, &config->eac)) {
            *error = "a chip authentication key needs a DG14 (010E) with its public key";
            return false;
        }
        config->eac.caKey = CChipAuthKey::Load(keyPath, o.caClone, error);
        if (!config->eac.caKey)
            return false;
    }
    const std::string cvcaPath = o.eacCvca.empty() ? DataSetFile(o, "cvca.cvcert") : o.eacCvca;
    if (!cvcaPath.empty()) {
        std::ifstream in(cvcaPath, std::ios::binary);
        config->eac.cvca.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // The iterators read the stream's buffer directly and do not set its end-of-file flag, so
        // !in tells of a failed open and an empty file needs the second test.
        if (!in || config->eac.cvca.empty()) {
            *error = "cannot read the CVCA certificate '" + cvcaPath + "'";
            return false;
        }
        config->eac.date = o.eacDate;
    }
    PaceConfig& pace = config->pace;
    // IDs 0 to 2 are the prime-field groups; the checks below treat the other IDs as curves.
    const bool dh = pace.curve >= 0 && pace.curve <= 2;
    if (pace.mapping == PaceMappingKind::Integrated && pace.curve == 10) {
        *error = "integrated mapping has no point encoding on NIST P-224 (--pace-curve 10)";
        return false;
    }
    // This must stay after the key loading above: the mapping uses the same key object as chip
    // authentication, and Ec() is asked of that loaded key.
    if (pace.mapping == PaceMappingKind::ChipAuthentication) {
        if (dh || pace.cipher == PaceCipherKind::Tdes || !config->eac.caKey || !config->eac.caKey->Ec()) {
            *error = "chip authentication mapping needs an EC chip authentication key (--ca-key), "
                     "a curve and AES";
            return false;
        }
        pace.camKey = config->eac.caKey;
    }
    return true;
}

std::unique_ptr<CSimCard> MakePassport(const VOptions& o, CFaults* faults, std::string* error)
{
    PassportConfig config;
    if (o.dataDir.empty())
        config.files = BuiltInSpecimen();
    else if (!LoadDataSet(o.dataDir, &config.files, error))
        return nullptr;
    config.mrzKey = o.mrz;
    // An MRZ key from the options takes precedence, so DG1 is consulted only without one. The
    // length test below covers both sources, and also a data set with no DG1, where the key stays
    // empty.
    if (config.mrzKey.empty()) {
        const auto dg1 = config.files.find(0x0101);
        if (dg1 != config.files.end())
            config.mrzKey = MrzKeyFromDg1(dg1->second);
    }
    if (config.mrzKey.size() != 24) {
        *error = "no MRZ key: the data set has no usable DG1; give --mrz";
        return nullptr;
    }
    config.rndIcc = o.rndIcc;
    config.kIcc = o.kIcc;
    config.typeB = o.typeB;
    config.pace = o.pace;
    config.extendedLength = o.extendedLength;
    config.extendedRefuseAfter = o.extendedRefuseAfter;
    // Written after the data set is loaded, so it replaces a 2F01 file that came with the data.
    if (o.extendedLength)
        config.files[0x2F01] = ExtendedLengthAtrInfo();
    if (!AddAuthenticity(o, &config, error) || !AddEac(o, &config, error))
        return nullptr;
    return std::make_unique<CPassportChip>(std::move(config), faults);
}

std::unique_ptr<CSimCard> MakeIdCard(const VOptions& o, std::string* error)
{
    std::ifstream in(o.idcardFile, std::ios::binary);
    if (o.idcardFile.empty() || !in) {
        *error = "cannot open the identity record '" + o.idcardFile + "' (--idcard)";
        return nullptr;
    }
    Bytes record{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The bounds apply to the file as read, before the announced total is changed. A negative
    // announceLength means that the record is used unaltered, while 0 is a real value to announce.
    if (record.size() < 6 || record.size() > 0xFFFF) {
        *error = o.idcardFile + ": not an identity record";
        return nullptr;
    }
    if (o.announceLength >= 0)
        record = WithAnnouncedTotal(record, static_cast<std::size_t>(o.announceLength));
    return std::make_unique<CIdCard>(std::move(record));
}

std::unique_ptr<CSimCard> MakeCpuCard(const VOptions& o, std::string* error)
{
    CpuConfig config;
    config.tdesKey = o.cpuTdesKey;
    config.sm4Key = o.cpuSm4Key;
    config.authHeader = o.cpuAuthHeader;
    config.alg = o.cpuAuthAlg;
    if (!o.cpuApduTable.empty() && !LoadApduTable(o.cpuApduTable, &config.table, error))
        return nullptr;
    return std::make_unique<CCpuCard>(std::move(config));
}

}  // namespace

std::unique_ptr<CSimCard> MakeCard(const VOptions& o, CFaults* faults, std::string* error)
{
    switch (o.card) {
    case CardKind::Passport:
        return MakePassport(o, faults, error);
    case CardKind::IdCard:
        return MakeIdCard(o, error);
    case CardKind::Cpu:
        return MakeCpuCard(o, error);
    case CardKind::PcscTest:
        return std::make_unique<CPcscTestCard>(o.pcscTest);
    // Each remaining kind is built as a Mifare card and told its kind. A new CardKind without a
    // case of its own would end up here without any error.
    default:
        return std::make_unique<CMifareCard>(o.card);
    }
}
