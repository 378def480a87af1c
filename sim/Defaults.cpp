/*
 * Fills in the options that are still empty, so that the simulator can start without settings;
 * values already given are kept. It must run after the options have been read, since empty is the
 * only sign of a missing value.
 */
#include "sim/Options.h"

#include <sys/stat.h>

namespace {

bool Exists(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

void DefaultHex(Bytes* value, const char* hex)
{
    if (value->empty())
        ParseHex(hex, value);
}

}  // namespace

void CompleteDefaults(VOptions* o, const char* argv0)
{
    const std::string data = SampleDataDir(argv0);
    if (o->readerDesc.empty())
        o->readerDesc = "Kovalen 虚拟读写器 VR-14443 V1.0 (vpcd)";
    // SAM online 01, polling interval 0A, supported types 03, rates 50.
    DefaultHex(&o->sysParams, "0001000A000350A8");
    // Register version 88; Type A and Type B register sets.
    DefaultHex(&o->rfParams, "880000CF0F3F550A0000008F0F3F5538");
    DefaultHex(&o->cpuTdesKey, "404142434445464748494A4B4C4D4E4F");
    DefaultHex(&o->cpuSm4Key, "0123456789ABCDEFFEDCBA9876543210");
    DefaultHex(&o->cpuAuthHeader, "0082000008");
    // The folder is set only if its EF.COM exists; otherwise dataDir stays empty.
    if (o->card == CardKind::Passport && o->dataDir.empty() && Exists(data + "/passport/011E"))
        o->dataDir = data + "/passport";
    // This path is set without looking whether the file exists.
    if (o->card == CardKind::IdCard && o->idcardFile.empty())
        o->idcardFile = data + "/idcard-resident.bin";
}
