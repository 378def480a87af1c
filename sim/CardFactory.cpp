#include "sim/CardFactory.h"

#include "sim/CpuCard.h"
#include "sim/DataSet.h"
#include "sim/IdCard.h"
#include "sim/MifareCard.h"
#include "sim/PassportChip.h"
#include "sim/SodFaults.h"

#include <fstream>
#include <iterator>

namespace {

// The chip's active-authentication key and the EF.SOD faults.
bool AddAuthenticity(const VOptions& o, PassportConfig* config, std::string* error)
{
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
    const auto sod = config->files.find(0x011D);
    if (o.sodCorruptHash == 0 && !o.sodCorruptSignature)
        return true;
    if (sod == config->files.end()) {
        *error = "no EF.SOD (011D) to corrupt";
        return false;
    }
    return CorruptSod(&sod->second, int(o.sodCorruptHash), o.sodCorruptSignature, error);
}

std::unique_ptr<CSimCard> MakePassport(const VOptions& o, CFaults* faults, std::string* error)
{
    PassportConfig config;
    if (o.dataDir.empty())
        config.files = BuiltInSpecimen();
    else if (!LoadDataSet(o.dataDir, &config.files, error))
        return nullptr;
    config.mrzKey = o.mrz;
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
    if (!AddAuthenticity(o, &config, error))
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
    default:
        return std::make_unique<CMifareCard>(o.card);
    }
}
