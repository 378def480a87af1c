#include "sim/Options.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>

namespace {

using Setter = std::function<bool(const std::string& value, const std::string& baseDir,
                                  VOptions* o, std::string* error)>;

struct Setting {
    bool takesValue;
    Setter apply;
};

bool ParseNumber(const std::string& text, long low, long high, long* out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || value < low || value > high)
        return false;
    *out = value;
    return true;
}

bool ParseFixedHex(const std::string& text, std::size_t size, Bytes* out)
{
    Bytes bytes;
    if (!ParseHex(text, &bytes) || bytes.size() != size)
        return false;
    *out = bytes;
    return true;
}

std::string Resolve(const std::string& path, const std::string& baseDir)
{
    if (path.empty() || path[0] == '/' || baseDir.empty())
        return path;
    return baseDir + "/" + path;
}

bool ParseFlag(const std::string& value, bool* out)
{
    if (value.empty() || value == "1" || value == "yes" || value == "true" || value == "on") {
        *out = true;
        return true;
    }
    if (value == "0" || value == "no" || value == "false" || value == "off") {
        *out = false;
        return true;
    }
    return false;
}

Setter Number(long low, long high, std::function<void(VOptions*, long)> store)
{
    return [=](const std::string& v, const std::string&, VOptions* o, std::string* e) {
        long n = 0;
        if (!ParseNumber(v, low, high, &n)) {
            *e = "expects a number from " + std::to_string(low) + " to " + std::to_string(high);
            return false;
        }
        store(o, n);
        return true;
    };
}

Setter FixedHex(std::size_t size, Bytes VOptions::*member)
{
    return [=](const std::string& v, const std::string&, VOptions* o, std::string* e) {
        if (!ParseFixedHex(v, size, &(o->*member))) {
            *e = "expects " + std::to_string(size) + " bytes in hex";
            return false;
        }
        return true;
    };
}

Setter Path(std::string VOptions::*member)
{
    return [=](const std::string& v, const std::string& base, VOptions* o, std::string*) {
        o->*member = Resolve(v, base);
        return true;
    };
}

Setter Flag(bool VOptions::*member)
{
    return [=](const std::string& v, const std::string&, VOptions* o, std::string* e) {
        if (!ParseFlag(v, &(o->*member))) {
            *e = "expects yes or no";
            return false;
        }
        return true;
    };
}

// Hex of 1 to maxSize bytes for a fixed PACE value.
bool PaceHex(const std::string& text, std::size_t maxSize, Bytes* out, std::string* error)
{
    Bytes bytes;
    if (!ParseHex(text, &bytes) || bytes.empty() || bytes.size() > maxSize) {
        *error = "expects 1 to " + std::to_string(maxSize) + " bytes in hex";
        return false;
    }
    *out = bytes;
    return true;
}

template <typename E>
Setter Choice(std::map<std::string, E> choices, E VOptions::*member)
{
    return [=](const std::string& v, const std::string&, VOptions* o, std::string* e) {
        const auto it = choices.find(v);
        if (it == choices.end()) {
            *e = "unknown value '" + v + "'";
            return false;
        }
        o->*member = it->second;
        return true;
    };
}

bool ApplySwRule(const std::string& v, const std::string&, VOptions* o, std::string* e)
{
    const auto eq = v.find('=');
    SwRule rule;
    Bytes sw;
    if (eq == std::string::npos || !ParseHex(v.substr(0, eq), &rule.prefix) ||
        rule.prefix.empty() || !ParseFixedHex(v.substr(eq + 1), 2, &sw)) {
        *e = "expects CMDPREFIXHEX=SWHEX, e.g. 00B0=6A82";
        return false;
    }
    rule.sw = static_cast<std::uint16_t>(sw[0] << 8 | sw[1]);
    o->swRules.push_back(rule);
    return true;
}

bool ApplySwAt(const std::string& v, const std::string&, VOptions* o, std::string* e)
{
    const auto eq = v.find('=');
    long n = 0;
    Bytes sw;
    if (eq == std::string::npos || !ParseNumber(v.substr(0, eq), 1, 1L << 30, &n) ||
        !ParseFixedHex(v.substr(eq + 1), 2, &sw)) {
        *e = "expects N=SWHEX, e.g. 12=6A82";
        return false;
    }
    o->swAt = n;
    o->swAtSw = static_cast<std::uint16_t>(sw[0] << 8 | sw[1]);
    return true;
}

bool ApplyAnnounce(const std::string& v, const std::string&, VOptions* o, std::string* e)
{
    // N, or N@FID to limit it to one elementary file.
    const auto at = v.find('@');
    long n = 0;
    Bytes fid;
    if (!ParseNumber(v.substr(0, at), 0, 0xFFFFFF, &n) ||
        (at != std::string::npos && !ParseFixedHex(v.substr(at + 1), 2, &fid))) {
        *e = "expects a length (0-16777215), optionally @FID (e.g. 40000@0102)";
        return false;
    }
    o->announceLength = n;
    o->announceFile = fid.empty() ? -1 : (fid[0] << 8 | fid[1]);
    return true;
}

bool ApplyRate(const std::string& v, const std::string&, VOptions* o, std::string* e)
{
    if (v != "106" && v != "212" && v != "424" && v != "848") {
        *e = "expects 106, 212, 424 or 848";
        return false;
    }
    o->rate = std::atoi(v.c_str());
    return true;
}

bool ApplyStall(const std::string& v, const std::string&, VOptions* o, std::string* e)
{
    // MS, or MS@N to start with the Nth command APDU.
    const auto at = v.find('@');
    long ms = 0;
    long from = 1;
    if (!ParseNumber(v.substr(0, at), 0, 3600000, &ms) ||
        (at != std::string::npos && !ParseNumber(v.substr(at + 1), 1, 1L << 30, &from))) {
        *e = "expects milliseconds (0-3600000), optionally @N (e.g. 2000@120)";
        return false;
    }
    o->stallMs = ms;
    o->stallFrom = from;
    return true;
}

const std::map<std::string, Setting>& Settings()
{
    static const std::map<std::string, Setting> table = {
        {"port", {true, Number(1, 65535, [](VOptions* o, long n) { o->port = int(n); })}},
        {"host", {true, [](const std::string& v, const std::string&, VOptions* o, std::string*) {
             o->host = v;
             return true;
         }}},
        {"card", {true, Choice<CardKind>({{"passport", CardKind::Passport},
                                          {"idcard", CardKind::IdCard},
                                          {"cpu", CardKind::Cpu},
                                          {"s50", CardKind::S50},
                                          {"s70", CardKind::S70},
                                          {"ultralight", CardKind::Ultralight}},
                                         &VOptions::card)}},
        {"type-b", {false, Flag(&VOptions::typeB)}},
        {"no-pcsc-atr", {false, Flag(&VOptions::noPcscAtr)}},
        {"reader-desc", {true, [](const std::string& v, const std::string&, VOptions* o, std::string*) {
             o->readerDesc = v;
             return true;
         }}},
        {"sysparams", {true, FixedHex(8, &VOptions::sysParams)}},
        {"rfparams", {true, FixedHex(16, &VOptions::rfParams)}},
        {"exchange-log", {true, Path(&VOptions::exchangeLog)}},
        {"data", {true, Path(&VOptions::dataDir)}},
        {"mrz", {true, [](const std::string& v, const std::string&, VOptions* o, std::string* e) {
             if (v.size() != 24) {
                 *e = "expects the 24-character MRZ key";
                 return false;
             }
             o->mrz = v;
             return true;
         }}},
        {"rnd-icc", {true, FixedHex(8, &VOptions::rndIcc)}},
        {"k-icc", {true, FixedHex(16, &VOptions::kIcc)}},
        {"pace", {true, [](const std::string& v, const std::string&, VOptions* o, std::string* e) {
             const std::map<std::string, PaceMode> modes = {
                 {"off", PaceMode::Off}, {"both", PaceMode::Both}, {"only", PaceMode::Only}};
             const auto it = modes.find(v);
             if (it == modes.end()) {
                 *e = "unknown value '" + v + "'";
                 return false;
             }
             o->pace.mode = it->second;
             return true;
         }}},
        {"can", {true, [](const std::string& v, const std::string&, VOptions* o, std::string* e) {
             if (v.empty() || v.size() > 10 ||
                 v.find_first_not_of("0123456789") != std::string::npos) {
                 *e = "expects up to 10 digits";
                 return false;
             }
             o->pace.can = v;
             return true;
         }}},
        {"pace-nonce", {true, [](const std::string& v, const std::string&, VOptions* o, std::string* e) {
             return PaceHex(v, 16, &o->pace.nonce, e);
         }}},
        {"pace-map-key", {true, [](const std::string& v, const std::string&, VOptions* o, std::string* e) {
             return PaceHex(v, 66, &o->pace.mapKey, e);
         }}},
        {"pace-ephemeral-key", {true, [](const std::string& v, const std::string&, VOptions* o, std::string* e) {
             return PaceHex(v, 66, &o->pace.ephemeralKey, e);
         }}},
        {"pace-curve", {true, Number(8, 18, [](VOptions* o, long n) { o->pace.curve = int(n); })}},
        {"pace-cipher", {true, [](const std::string& v, const std::string&, VOptions* o, std::string* e) {
             const std::map<std::string, PaceCipherKind> ciphers = {
                 {"3des", PaceCipherKind::Tdes}, {"aes128", PaceCipherKind::Aes128},
                 {"aes192", PaceCipherKind::Aes192}, {"aes256", PaceCipherKind::Aes256}};
             const auto it = ciphers.find(v);
             if (it == ciphers.end()) {
                 *e = "unknown value '" + v + "'";
                 return false;
             }
             o->pace.cipher = it->second;
             return true;
         }}},
        {"sm-errors", {true, Choice<SmErrorForm>({{"plain", SmErrorForm::Plain},
                                                  {"protected", SmErrorForm::Protected},
                                                  {"protected-9000", SmErrorForm::Protected9000}},
                                                 &VOptions::smErrors)}},
        {"aa-key", {true, Path(&VOptions::aaKey)}},
        {"aa-clone", {false, Flag(&VOptions::aaClone)}},
        {"sod-corrupt-hash", {true, Number(1, 16, [](VOptions* o, long n) { o->sodCorruptHash = n; })}},
        {"sod-corrupt-signature", {false, Flag(&VOptions::sodCorruptSignature)}},
        {"idcard", {true, Path(&VOptions::idcardFile)}},
        {"chunk", {true, Number(1, 510, [](VOptions* o, long n) { o->chunk = unsigned(n); })}},
        {"cpu-3des-key", {true, FixedHex(16, &VOptions::cpuTdesKey)}},
        {"cpu-sm4-key", {true, FixedHex(16, &VOptions::cpuSm4Key)}},
        {"cpu-auth-header", {true, FixedHex(5, &VOptions::cpuAuthHeader)}},
        {"cpu-auth-alg", {true, Choice<CpuAuthAlg>({{"3des", CpuAuthAlg::Tdes},
                                                    {"sm4", CpuAuthAlg::Sm4},
                                                    {"any", CpuAuthAlg::Any}},
                                                   &VOptions::cpuAuthAlg)}},
        {"cpu-apdu-table", {true, Path(&VOptions::cpuApduTable)}},
        {"remove-after", {true, Number(0, 1L << 30, [](VOptions* o, long n) { o->removeAfter = n; })}},
        {"reinsert-after-ms", {true, Number(0, 3600000, [](VOptions* o, long n) { o->reinsertAfterMs = n; })}},
        {"corrupt-mac", {true, Number(1, 1L << 30, [](VOptions* o, long n) { o->corruptMac = n; })}},
        {"sw", {true, ApplySwRule}},
        {"sw-at", {true, ApplySwAt}},
        {"empty-read", {false, Flag(&VOptions::emptyRead)}},
        {"announce-length", {true, ApplyAnnounce}},
        {"rate", {true, ApplyRate}},
        {"stall-ms", {true, ApplyStall}},
    };
    return table;
}

std::string DirOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

bool ApplySetting(const std::string& name, const std::string& value,
                  const std::string& baseDir, VOptions* options, std::string* error)
{
    const auto it = Settings().find(name);
    if (it == Settings().end()) {
        *error = "unknown option --" + name;
        return false;
    }
    std::string why;
    if (!it->second.apply(value, baseDir, options, &why)) {
        *error = "--" + name + ": " + why;
        return false;
    }
    return true;
}

std::string SampleDataDir(const char* argv0)
{
    char resolved[4096];
    const char* self = realpath("/proc/self/exe", resolved) ? resolved : argv0;
    return DirOf(self) + "/data";
}

std::string ResolveProfilePath(const std::string& nameOrPath, const char* argv0)
{
    if (nameOrPath.find('/') != std::string::npos)
        return nameOrPath;
    FILE* f = std::fopen(nameOrPath.c_str(), "r");
    if (f != nullptr) {
        std::fclose(f);
        return nameOrPath;
    }
    return SampleDataDir(argv0) + "/" + nameOrPath + ".ini";
}

int ParseCommandLine(int argc, char** argv, VOptions* options)
{
    std::string error;
    // The profile goes first so that every other option overrides it.
    for (int i = 1; i < argc; ++i) {
        std::string name;
        if (std::strcmp(argv[i], "--profile") == 0 && i + 1 < argc)
            name = argv[i + 1];
        else if (std::strncmp(argv[i], "--profile=", 10) == 0)
            name = argv[i] + 10;
        if (!name.empty()) {
            const std::string path = ResolveProfilePath(name, argv[0]);
            if (!LoadProfile(path, options, &error)) {
                std::cerr << "kovalen-vreader: " << error << "\n";
                return 2;
            }
        }
    }
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return 1;
        }
        if (arg == "--version") {
            std::cout << "kovalen-vreader " KOVALEN_VERSION "\n";
            return 1;
        }
        if (arg.rfind("--", 0) != 0) {
            std::cerr << "kovalen-vreader: unexpected argument '" << arg << "' (see --help)\n";
            return 2;
        }
        std::string name = arg.substr(2);
        std::string value;
        const auto eq = name.find('=');
        bool inlineValue = eq != std::string::npos;
        if (inlineValue) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (name == "profile") {
            if (!inlineValue)
                ++i;
            continue;
        }
        const auto it = Settings().find(name);
        if (it != Settings().end() && it->second.takesValue && !inlineValue) {
            if (i + 1 >= argc) {
                std::cerr << "kovalen-vreader: --" << name << " needs a value\n";
                return 2;
            }
            value = argv[++i];
        }
        if (!ApplySetting(name, value, "", options, &error)) {
            std::cerr << "kovalen-vreader: " << error << " (see --help)\n";
            return 2;
        }
    }
    return 0;
}
