/*
 * Hangs one CLI11 option group after another on the application and ties their options to fields
 * of the caller's VOptions. A value arrives as text and goes through a validator, either one from
 * sim/OptionValues.h or a lookup in a name map; then CLI11 converts it into the bound field,
 * unless the validator has already stored it. Value, Choice and Group hold what the options share,
 * while the Add functions lay out options and help by topic. Bindings and validators keep raw
 * pointers into VOptions and the profile list, so both must outlive the last parse.
 */
#include "sim/OptionTable.h"

#include "sim/OptionValues.h"

namespace {

// Keys are compared exactly, so "Passport" with a capital is refused. Both --card and --next-card
// look names up here, so a new entry is accepted by both at once; the help of --card lists the
// names by hand and has to be extended with it.
const std::map<std::string, CardKind> kCards = {
    {"passport", CardKind::Passport}, {"idcard", CardKind::IdCard}, {"cpu", CardKind::Cpu},
    {"s50", CardKind::S50},           {"s70", CardKind::S70},       {"ultralight", CardKind::Ultralight},
    {"pcsc-test", CardKind::PcscTest}};
const std::map<std::string, PaceMode> kPaceModes = {
    {"off", PaceMode::Off}, {"both", PaceMode::Both}, {"only", PaceMode::Only}};
const std::map<std::string, PaceCipherKind> kPaceCiphers = {
    {"3des", PaceCipherKind::Tdes}, {"aes128", PaceCipherKind::Aes128},
    {"aes192", PaceCipherKind::Aes192}, {"aes256", PaceCipherKind::Aes256}};
const std::map<std::string, PaceMappingKind> kPaceMappings = {
    {"gm", PaceMappingKind::Generic}, {"im", PaceMappingKind::Integrated},
    {"cam", PaceMappingKind::ChipAuthentication}};
const std::map<std::string, SmErrorForm> kSmErrorForms = {
    {"plain", SmErrorForm::Plain}, {"protected", SmErrorForm::Protected},
    {"protected-9000", SmErrorForm::Protected9000}};
const std::map<std::string, CpuAuthAlg> kCpuAuthAlgs = {
    {"3des", CpuAuthAlg::Tdes}, {"sm4", CpuAuthAlg::Sm4}, {"any", CpuAuthAlg::Any}};

// An option whose value its check stores.
void Value(CLI::App* group, const std::string& name, const std::string& valueName, const CLI::Validator& check,
           const std::string& help)
{
    // No variable is bound, so what the check writes is the only result. CLI11 runs the check on
    // every occurrence: one that assigns, like HexInto, ends with the last value, one that
    // appends, like SwRuleInto, keeps them all.
    group->add_option(name, help)->type_name(valueName)->transform(check);
}

// An option whose value CLI11 stores into *target once check has passed it.
template <typename T>
void Value(CLI::App* group, const std::string& name, const std::string& valueName, T* target,
           const CLI::Validator& check, const std::string& help)
{
    // It has to be transform, not check: CLI11 gives a check a copy of the text and drops its
    // changes. With transform the rewritten text is what gets converted, so port "0080" is stored
    // from "80" and a relative path with its folder in front.
    group->add_option(name, *target, help)->type_name(valueName)->transform(check);
}

// One of the names of a map; *target gets what the name stands for. (CLI11's
// own CheckedTransformer would also take the number a name stands for.)
template <typename E>
void Choice(CLI::App* group, const std::string& name, const std::string& valueName, E* target,
            const std::map<std::string, E>& names, const std::string& help)
{
    // The map is copied into the lambda because the validator stays in the option after this call
    // has returned. CLI11 reads an empty result as "passed" and any other text as the error
    // message.
    const auto toNumber = [names](std::string& value) {
        const auto it = names.find(value);
        if (it == names.end())
            return "unknown value '" + value + "'";
        // CLI11 converts an enum from its number, not from a name, so the text is replaced by that
        // number. For --card idcard it becomes the decimal value of CardKind::IdCard, which CLI11
        // then turns back into E and stores in *target.
        value = std::to_string(static_cast<int>(it->second));
        return std::string();
    };
    // A validator's description would be added to the value name in the help; the empty one leaves
    // valueName alone.
    Value(group, name, valueName, target, CLI::Validator(toNumber, ""), help);
}

// A group of options as the help shows them, without what it would inherit
// from the application (its --help, its footer).
CLI::App* Group(CLI::App* app, const std::string& name, const std::string& footer = "")
{
    // CLI11 builds a group as a nameless application that copies its parent's settings when it is
    // created. The option defaults come along the same way, and those are wanted: they carry the
    // policy for repeated options set in AddOptions.
    CLI::App* group = app->add_option_group(name);
    // Without a name this call removes the help flag from the group; the application's own flag
    // stays.
    group->set_help_flag();
    group->footer(footer);
    return group;
}

void AddLink(CLI::App* app, VOptions* o, const std::string& base, std::vector<std::string>* profiles)
{
    CLI::App* g = Group(app, "Link");
    g->add_option("--host", o->host, "vpcd host (default 127.0.0.1)")->type_name("H");
    // Port 0 is refused because it names nothing one could connect to; 65535 is the highest port
    // TCP has.
    Value(g, "--port", "N", &o->port, Decimal(1, 65535),
          "vpcd port (default 35963 = \"Virtual PCD 00 00\";\n"
          "35964 = \"Virtual PCD 00 01\")");
    // The function given to each runs for every occurrence, so all names are collected in the
    // order they were given, although the general policy keeps only the last value. Nothing is
    // bound; the list is the option's only output.
    if (profiles != nullptr)
        g->add_option("--profile",
                      "ini-style file of \"option = value\" lines (option\n"
                      "names without the dashes, [sections] and ';'/'#'\n"
                      "comments ignored, relative paths taken from the\n"
                      "file's folder). A NAME without '/' that is not a\n"
                      "file is data/NAME.ini of the sample data\n"
                      "(passport, idcard, cpu...). Command-line options\n"
                      "override it; --sw adds to its rules.")
            ->type_name("FILE|NAME")
            ->each([profiles](const std::string& name) { profiles->push_back(name); });
    Value(g, "--exchange-log", "FILE", &o->exchangeLog, RelativeTo(base),
          "append one line per event and flush it:\n"
          "  \"> HEX\"  command APDU as received\n"
          "  \"< HEX\"  response APDU as sent\n"
          "  \"# TEXT\" link and controls: \"card inserted ...\",\n"
          "           \"power on\", \"power off\", \"reset\",\n"
          "           \"atr HEX\", \"card removed after N\n"
          "           commands\", \"link closed by vpcd\"");
}

void AddReader(CLI::App* app, VOptions* o)
{
    CLI::App* g = Group(app, "Reader");
    // Choice looks the word up before anything is stored, so a misspelt kind ends in an error and
    // leaves o->card as it was.
    Choice(g, "--card", "KIND", &o->card, kCards,
           "passport (default), idcard, cpu, s50, s70,\n"
           "ultralight, pcsc-test. Card-information reply\n"
           "(FF CA 01 00 00):\n"
           "type code (0001 S50, 0002 S70, 0003 Ultralight,\n"
           "A000 Type A CPU / passport, B000 Type B passport,\n"
           "B100 identity card), UID length, UID [, SAK], 9000");
    g->add_flag("--type-b", o->typeB, "the passport answers as a Type B card (B000)");
    g->add_flag("--no-pcsc-atr", o->noPcscAtr,
                "ATR 3B 80 80 01 01 (no card name) instead of\n"
                "3B 8F 80 01 80 4F 0C A0 00 00 03 06 SS NN NN\n"
                "00 00 00 00 TCK (SS 03 Type A, 07 Type B;\n"
                "NN NN the card name = the type code above)");
    g->add_option("--reader-desc", o->readerDesc, "reply of FF 00 F1 00 00 (UTF-8, zero-terminated)")->type_name("TEXT");
    // Equal bounds demand exactly 8 bytes, written as 16 hex digits; a shorter block is refused,
    // not padded. HexInto writes the field itself, which is why this call passes no target.
    Value(g, "--sysparams", "HEX16", HexInto(8, 8, &o->sysParams),
          "initial 8-byte block of FF 00 05 00 00\n"
          "(default 0001000A000350A8)");
    Value(g, "--rfparams", "HEX32", HexInto(16, 16, &o->rfParams),
          "initial 16-byte block of FF 00 05 10 00; byte 0 is\n"
          "the register version and stays as given when\n"
          "FF 00 05 11 10 writes the block\n"
          "(default 880000CF0F3F550A0000008F0F3F5538)\n"
          "Written blocks are kept while the program runs.");
}

// The helpers that take g add to a group made by their caller, so their options share its heading
// and footer instead of opening a section of their own.
void AddPassportKeys(CLI::App* g, VOptions* o, const std::string& base)
{
    Value(g, "--data", "DIR", &o->dataDir, RelativeTo(base),
          "data set: one file per elementary file, named by\n"
          "its identifier in 4 upper-case hex digits (011E,\n"
          "0101, 0102, 010B, 010C, 010F, 011D...). Default:\n"
          "data/passport of the sample data, or a small\n"
          "built-in specimen (EF.COM and DG1) without it.");
    // Only the length is tested. The characters and the check digits among them are taken as
    // given, so a deliberately wrong key can be set as well.
    Value(g, "--mrz", "KEY", &o->mrz, Length(24, "the 24-character MRZ key"),
          "24-character BAC key (default: from DG1's MRZ)");
    // Together with --k-icc this replaces the chip's random values in BAC by known ones, so that a
    // run can be repeated with the same chip-side input. Neither option requires the other here.
    Value(g, "--rnd-icc", "HEX16", HexInto(8, 8, &o->rndIcc), "fixed RND.ICC for every GET CHALLENGE");
    Value(g, "--k-icc", "HEX32", HexInto(16, 16, &o->kIcc), "fixed K.ICC for MUTUAL AUTHENTICATE");
}

void AddPace(CLI::App* g, PaceConfig* pace)
{
    Choice(g, "--pace", "MODE", &pace->mode, kPaceModes,
           "PACE (ECDH generic mapping) beside BAC:\n"
           "  off   no EF.CardAccess, BAC only (default)\n"
           "  both  EF.CardAccess offers PACE; BAC still works\n"
           "  only  PACE only; MUTUAL AUTHENTICATE answers 6D00");
    // The CAN stays text, 1 to 10 digits long. Turned into a number, "012345" would lose its
    // leading zero and become a different password.
    Value(g, "--can", "DIGITS", &pace->can, Digits(10), "Card Access Number, a second PACE password");
    // DomainParameters leaves a gap between 2 and 8, which a plain Decimal(0, 18) would not: 2 and
    // 8 pass, 5 is refused.
    Value(g, "--pace-curve", "ID", &pace->curve, DomainParameters(),
          "standardised domain parameters 8..18 (default 13,\n"
          "brainpoolP256r1; 12 NIST P-256, 15 P-384, 17\n"
          "brainpoolP512r1, 18 P-521...), or 0..2 for DH\n"
          "(RFC 5114: 0 1024-bit, 1 and 2 2048-bit groups)");
    // A validator sees one value at a time. Conditions that join options, such as im not working
    // on curve 10 or cam needing AES, are therefore not tested at this point, and the order in
    // which the options are given does not matter to the checks.
    Choice(g, "--pace-mapping", "NAME", &pace->mapping, kPaceMappings,
           "gm (generic mapping, default), im (integrated\n"
           "mapping; not on 10, NIST P-224) or cam (chip\n"
           "authentication mapping: ECDH with AES, the curve\n"
           "of the data set's chip authentication key, whose\n"
           "CA_IC the last GENERAL AUTHENTICATE answers in\n"
           "DO'8A')");
    Choice(g, "--pace-cipher", "NAME", &pace->cipher, kPaceCiphers,
           "3des, aes128 (default), aes192 or aes256; after\n"
           "PACE secure messaging uses that cipher (AES: CMAC,\n"
           "16-byte counter from 0). READ BINARY with the odd\n"
           "INS B1 (offset in DO'54', data in DO'53') reads\n"
           "past 0x7FFF under secure messaging.");
    Value(g, "--pace-nonce", "HEX", HexInto(1, 16, &pace->nonce), "fixed nonce s (16 bytes) instead of a random one");
    // The upper bound of 66 bytes is 528 bits, just enough for a private key on P-521, the largest
    // curve the help of --pace-curve names: 521 bits round up to 66 bytes. Shorter keys are
    // accepted down to one byte.
    Value(g, "--pace-map-key", "HEX", HexInto(1, 66, &pace->mapKey), "fixed mapping private key of the chip");
    Value(g, "--pace-ephemeral-key", "HEX", HexInto(1, 66, &pace->ephemeralKey),
          "fixed ephemeral private key of the chip (these\n"
          "three replay the ICAO PACE worked example)");
}

void AddChipAnswers(CLI::App* g, VOptions* o, const std::string& base)
{
    // According to their help texts, --sw, --sw-at and --extended-refuse-after are answered in the
    // form chosen here too. Whoever adds or changes a form has to keep those texts in step.
    Choice(g, "--sm-errors", "FORM", &o->smErrors, kSmErrorForms,
           "how a protected command that fails without data\n"
           "(missing file, --sw rule...) is answered:\n"
           "  plain           the bare status word; the counter\n"
           "                  moved once, for the command\n"
           "  protected       DO'99' (status) + DO'8E', then the\n"
           "                  same status word: the chip's\n"
           "                  status inside secure messaging\n"
           "                  (default)\n"
           "  protected-9000  DO'99' + DO'8E', then 90 00\n"
           "(protected forms move the counter twice)\n"
           "Broken secure messaging (wrong MAC, missing or\n"
           "malformed data objects) is always answered with a\n"
           "bare 6988 or 6987 and ends the session.");
    // Only the path text is handled: a relative one gets base in front. The file is not opened
    // during the check, so a missing or unreadable key does not show up as an error of this
    // option.
    Value(g, "--aa-key", "FILE", &o->aaKey, RelativeTo(base),
          "active-authentication private key (PEM, RSA or EC)\n"
          "answering INTERNAL AUTHENTICATE under secure\n"
          "messaging (default: aa-key.pem of the data set,\n"
          "when present; without a key: 6D00)");
    g->add_flag("--aa-clone", o->aaClone,
                "answer INTERNAL AUTHENTICATE with a fresh key of\n"
                "the same kind instead (a cloned chip)");
    // The travel document application has data groups 1 to 16, hence the range. Whether the data
    // set holds group N, or a hash for it, is not looked at here.
    Value(g, "--sod-corrupt-hash", "N", &o->sodCorruptHash, Decimal(1, 16),
          "change the hash of data group N inside EF.SOD");
    g->add_flag("--sod-corrupt-signature", o->sodCorruptSignature, "change one byte of EF.SOD's signature");
}

void AddEac(CLI::App* g, VOptions* o, const std::string& base)
{
    // As with the other file options, the check only completes the path; it does not compare the
    // key with DG14.
    Value(g, "--ca-key", "FILE", &o->caKey, RelativeTo(base),
          "chip authentication private key (PEM, EC or DH)\n"
          "whose public half DG14 holds (default: ca-key.pem\n"
          "of the data set, when present; without a key:\n"
          "no chip authentication). Under secure messaging:\n"
          "MSE:Set KAT 0C2241A6 {91 key, 84 key ID} (3DES\n"
          "only) or MSE:Set AT 0C2241A4 {80 OID, 84 key ID}\n"
          "+ GENERAL AUTHENTICATE {7C {80 key}} (7C 00); the\n"
          "cipher and key ID are DG14's (3DES without a\n"
          "ChipAuthenticationInfo). Bad key 6A80, unknown key\n"
          "ID 6A88 (the session goes on); the answer comes\n"
          "under the old keys, then the session runs on the\n"
          "new ones from counter 0 (an old-key command: 6988,\n"
          "session over)");
    g->add_flag("--ca-clone", o->caClone,
                "answer chip authentication (and PACE's chip\n"
                "authentication mapping) with a fresh key of the\n"
                "same group: a clone that has DG14 but not the key");
    Value(g, "--eac-cvca", "FILE", &o->eacCvca, RelativeTo(base),
          "the CVCA certificate the chip trusts for terminal\n"
          "authentication (default: cvca.cvcert of the data\n"
          "set, when present); EF.CVCA (011C in the\n"
          "application) names it. After chip authentication:\n"
          "MSE:Set DST {83 CAR}, PSO:Verify Certificate, MSE:Set\n"
          "AT {83 CHR}, GET CHALLENGE, EXTERNAL AUTHENTICATE\n"
          "(unknown reference 6A88, refused certificate or\n"
          "signature 6300). DG3 and DG4 answer READ BINARY\n"
          "with 6982 until terminal authentication succeeded\n"
          "with the right to read them");
    // The date stays six digits of text, so a year such as 05 keeps its zero.
    Value(g, "--eac-date", "YYMMDD", &o->eacDate, Yymmdd(),
          "the chip's current date (default: the CVCA's\n"
          "effective date); accepted CVCA and DV certificates\n"
          "with a later effective date move it on, and a\n"
          "certificate that expired before it is refused");
}

void AddExtendedLength(CLI::App* g, VOptions* o)
{
    g->add_flag("--extended-length", o->extendedLength,
                "the chip takes extended lengths: EF.ATR/INFO\n"
                "(2F01, plain) holds card capabilities and the\n"
                "extended length information DO'7F66' (commands\n"
                "up to 65535 bytes, responses up to 65536), and\n"
                "READ BINARY (B0, B1; plain or protected, Le in\n"
                "DO'97' on two bytes) answers an extended Le.\n"
                "Without it: no 2F01 (6A82), and an extended READ\n"
                "BINARY is refused with 6700");
    // The range starts at 0, so the refusals can begin with the very first protected extended
    // read. The check does not require --extended-length; the help text alone states that the two
    // belong together.
    Value(g, "--extended-refuse-after", "N", &o->extendedRefuseAfter, Decimal(0, 1000000),
          "with --extended-length: after N protected\n"
          "extended READ BINARY answers, refuse every further\n"
          "one with 6700 (as --sm-errors says): a chip that\n"
          "gives up extended lengths in the middle of a read");
}

void AddPassport(CLI::App* app, VOptions* o, const std::string& base)
{
    // The footer describes the behaviour of the whole card and is shown with the group. It is
    // plain text, tied to no code, so a change to the card's answers has to be made here by hand
    // as well.
    CLI::App* g = Group(app, "Travel document (--card passport)",
        "  Behaviour: the LDS application A0 00 00 02 47 10 01 need not be selected\n"
        "  first. Plain SELECT / READ BINARY work until BAC succeeds; after that they\n"
        "  answer 6982 until power-off (only secure messaging reaches the files), and\n"
        "  any plain command ends a running secure-messaging session. GET CHALLENGE\n"
        "  takes Le 08 (or 00). MUTUAL AUTHENTICATE without a challenge: 6985; wrong\n"
        "  MAC or RND.ICC (a wrong MRZ key): 6300 without data; one attempt per\n"
        "  challenge. READ BINARY: offset at or past the end 6B00; fewer bytes left\n"
        "  than asked: those bytes and 6282. Unknown file 6A82, no file selected 6986.");
    // All five helpers add to the same group g, and the options enter it in the order of these
    // calls.
    AddPassportKeys(g, o, base);
    AddPace(g, &o->pace);
    AddChipAnswers(g, o, base);
    AddExtendedLength(g, o);
    AddEac(g, o, base);
}

void AddIdCard(CLI::App* app, VOptions* o, const std::string& base)
{
    CLI::App* g = Group(app, "Identity card (--card idcard)");
    Value(g, "--idcard", "FILE", &o->idcardFile, RelativeTo(base),
          "the whole record (3 big-endian lengths, text,\n"
          "photo, fingerprint); default data/idcard-resident.bin");
    // A reply of 0 data bytes would bring a reader no further through the record, so the smallest
    // chunk is 1.
    Value(g, "--chunk", "N", &o->chunk, Decimal(1, 510),
          "data bytes per FF B1 reply (1-510, default 510);\n"
          "an offset at or past the end answers 6B00");
}

void AddCpuCard(CLI::App* app, VOptions* o, const std::string& base)
{
    CLI::App* g = Group(app, "CPU card (--card cpu)",
        "  Built in: GET CHALLENGE 00 84 00 00 08 (or 04): random bytes + 9000;\n"
        "  INTERNAL AUTHENTICATE 00 88 00 00 08 + 8 bytes: 3DES-ECB(3des key) + 9000;\n"
        "  header + 8 bytes: 9000 or 6982, 6984 without a challenge (one attempt per\n"
        "  challenge). Anything else: 6D00.");
    // Both keys are 16 bytes: for 3DES that is the two-key form, whose first part serves again as
    // the third, and for SM4 it is the only key size there is.
    Value(g, "--cpu-3des-key", "HEX32", HexInto(16, 16, &o->cpuTdesKey), "default 404142434445464748494A4B4C4D4E4F");
    Value(g, "--cpu-sm4-key", "HEX32", HexInto(16, 16, &o->cpuSm4Key), "default 0123456789ABCDEFFEDCBA9876543210");
    // Five bytes are CLA, INS, P1, P2 and Lc. In the default 00 82 00 00 08 the last byte
    // announces the 8-byte cryptogram that follows the header.
    Value(g, "--cpu-auth-header", "HEX10", HexInto(5, 5, &o->cpuAuthHeader),
          "external authenticate header (default 0082000008)");
    // SM4 works on 16-byte blocks, so the formula fills the 8-byte challenge up with eight zero
    // bytes and then XORs the two halves of the result, which gives 8 bytes again, as long as a
    // 3DES cryptogram.
    Choice(g, "--cpu-auth-alg", "ALG", &o->cpuAuthAlg, kCpuAuthAlgs,
           "3des (default), sm4 or any: how the external\n"
           "authenticate cryptogram is checked against the\n"
           "last challenge: 3DES-ECB(key, challenge), or\n"
           "c = SM4(key, challenge || 00*8), c[i] ^ c[i+8]");
    Value(g, "--cpu-apdu-table", "FILE", &o->cpuApduTable, RelativeTo(base),
          "lines \"COMMANDHEX = RESPONSEHEX\", exact match,\n"
          "looked up first; blank and '#'/';' lines skipped");
}

void AddPcscTest(CLI::App* app, VOptions* o)
{
    CLI::App* g = Group(app, "PC/SC test card (--card pcsc-test)",
        "  The transport test applet reader makers use (Type A, card name A000). After\n"
        "  SELECT 00 A4 04 00 09 A0 00 00 00 66 03 01 B4 01 (B3 01: --applet-version 1):\n"
        "  10 case 1: 9000. 20 P1 P2 Le case 2: P1P2 bytes 00 01 02 ... (mod 256).\n"
        "  30 Lc data case 3: 9000. 40 P1 P2 Lc data [Le] case 4: as 20. B0 P1 P2 00 Le Le\n"
        "  extended case 2: as 20. D0 00 00 00 Lc Lc data extended case 3: 9000.\n"
        "  51: the 255-byte buffer of the last case 3 or 4 data (zeros after it) and its\n"
        "  length (256 bytes). 53: the first 256 bytes of the last extended case-3 data.\n"
        "  54: that data's length (2 bytes). 56: Ne of the last command that sent data\n"
        "  (20, 21, 40, 41, 42, B0; 2 bytes, 0100 for Le 00). 50 P1 P2: the waiting\n"
        "  counter; 11, 21, 31, 41, 42 answer as 10, 20, 30, 40 after counter x 10 ms.\n"
        "  Strict: before the SELECT 6D00, CLA other than 00 6E00, unknown INS (52, 55\n"
        "  included) 6D00, bytes that fit no APDU case 6700, more bytes asked than Le\n"
        "  (absent: 256, extended 65536) allows 6700. The reader carries 65,535 bytes a\n"
        "  message (vpcd's length field): a longer answer is replaced by 6700.");
    // The number is itself the value to store, so a range of 1 to 2 does the work of a two-entry
    // name map.
    Value(g, "--applet-version", "1|2", &o->pcscTest.appletVersion, Decimal(1, 2),
          "2 (default): AID ... B4 01; 1: the older applet,\n"
          "AID ... B3 01 (the other AID answers 6A82)");
    g->add_flag("--short-only", o->pcscTest.shortOnly,
                "the card takes short APDUs only: every command in\n"
                "the extended-length form answers 6700");
    // The value is a cost per byte and adds up quickly: at the maximum of 100000 us, an exchange
    // of 10 bytes takes one second longer.
    Value(g, "--slow-card", "US", &o->pcscTest.slowUsPerByte, Decimal(1, 100000),
          "a slow card: US microseconds for every byte it\n"
          "receives and sends, on top of the air time");
}

void AddOperator(CLI::App* app, VOptions* o)
{
    CLI::App* g = Group(app, "Operator (card movements)");
    // The same command can be called repeated from its second arrival on, so N starts at 2; with 1
    // every command would count. The upper bound 1L << 30 fits a long of 32 bits as well as one of
    // 64.
    Value(g, "--lift-after-repeats", "N", &o->liftAfterRepeats, Decimal(2, 1L << 30),
          "take the card off the reader while the same\n"
          "command APDU comes for the Nth time in a row (a\n"
          "terminal polling for the card to leave), and put\n"
          "it back --reinsert-after-ms later (default 1000);\n"
          "every time it happens");
    // Choice would store only the kind. This option must also set hasNextCard, so it has a check
    // of its own that writes both fields, and only once the name has been found. The text itself
    // is left unchanged.
    const auto nextCard = [o](std::string& value) {
        const auto it = kCards.find(value);
        if (it == kCards.end())
            return "unknown value '" + value + "'";
        o->nextCard = it->second;
        o->hasNextCard = true;
        return std::string();
    };
    // The overload without a target is used, as the lambda has already stored the result in *o.
    Value(g, "--next-card", "KIND", CLI::Validator(nextCard, ""),
           "the card put back after the first lift is this\n"
           "one (with its defaults), as an operator changing\n"
           "cards; later lifts put it back again");
}

void AddCardFaults(CLI::App* g, VOptions* o)
{
    // N counts the commands answered before the removal, so 0 is allowed: the very first command
    // then gets no answer.
    Value(g, "--remove-after", "N", &o->removeAfter, Decimal(0, 1L << 30),
          "answer N command APDUs, then take the card away\n"
          "while the next one is in flight (the link closes\n"
          "without an answer). Happens once per run.");
    // The one setting serves both --remove-after and --lift-after-repeats, so giving it changes
    // the delay of either. The limit of 3600000 ms is one hour.
    Value(g, "--reinsert-after-ms", "M", &o->reinsertAfterMs, Decimal(0, 3600000),
          "after such a removal, come back after M ms\n"
          "(default: stay away; after a lift 1000). pcscd\n"
          "looks at the slot\n"
          "a few times a second: an absence much shorter\n"
          "than a second may pass unseen.");
    // N names a response instead of counting those before it, so it starts at 1, unlike
    // --remove-after.
    Value(g, "--corrupt-mac", "N", &o->corruptMac, Decimal(1, 1L << 30),
          "flip one bit of the MAC of the Nth protected\n"
          "response (counted from 1 over the whole run)");
    // The help's example is split at the '=': the prefix becomes the seven bytes 00 A4 02 0C 02 01
    // 0B and the status word 0x6A82. Each further --sw adds a rule after the ones already in the
    // list.
    Value(g, "--sw", "PREFIX=SW", SwRuleInto(&o->swRules),
          "repeatable: a command starting with PREFIX (hex)\n"
          "gets only the status word SW. Matched against the\n"
          "command as received (any card, reader commands\n"
          "too), and for the travel document's protected\n"
          "commands also against their plain form (CLA\n"
          "without SM bits, INS, P1, P2, Lc and plain data,\n"
          "Le), answered as --sm-errors says. Example:\n"
          "--sw 00A4020C02010B=6A82 hides DG11 in both forms.");
    // There is room for one pair only, so a second --sw-at replaces the first, whereas --sw
    // accumulates.
    Value(g, "--sw-at", "N=SW", SwAtInto(o),
          "the Nth command APDU (counted from 1 over the\n"
          "whole run, as --remove-after counts) gets only\n"
          "the status word SW; a protected command of the\n"
          "travel document gets it inside secure messaging,\n"
          "as --sm-errors says");
}

void AddDataFaults(CLI::App* g, VOptions* o)
{
    g->add_flag("--empty-read", o->emptyRead,
                "READ BINARY answers no data (plain: 9000 alone;\n"
                "protected: DO'99' + DO'8E' without DO'87'); FF B1\n"
                "answers 90 00 alone");
    // AnnounceInto fills two fields from one value, the length and the file it applies to, which a
    // single bound variable could not take.
    Value(g, "--announce-length", "N[@FID]", AnnounceInto(o),
          "the elementary file (every one, or only FID) has\n"
          "its length header replaced to announce N value\n"
          "bytes (81/82 form, 83 above 65535); the identity\n"
          "record's three lengths are set to add up to N - 6");
    // The bound field is an int, but "speed" is no number; RateInto therefore compares the words
    // itself and stores a marker constant for that case.
    Value(g, "--rate", "106|212|424|848|speed", RateInto(&o->rate),
          "delay each answer by its air time at that bit\n"
          "rate (speed: the rate the reader's speed-limit\n"
          "parameter names for the card's type, as FF 00 05\n"
          "01 08 last wrote it: F 848, A-E 424, 5-9 212, 0-4\n"
          "106): (command + response + 8 framing bytes)\n"
          "x 10 bits / rate + 250 us turnaround (8 data bits\n"
          "plus parity or start/stop per byte; block header,\n"
          "CRC, SOF/EOF per frame; the card's frame delay\n"
          "and the reader's firmware per exchange); an APDU\n"
          "above 253 bytes is chained in 256-byte frames:\n"
          "each further I-block adds 4 framing bytes, each\n"
          "R(ACK) 4 bytes and a turnaround");
    // Leaving out @N means from the first command on, also when an earlier --stall-ms had named a
    // later one.
    Value(g, "--stall-ms", "MS[@N]", StallInto(o),
          "hold every answer back MS milliseconds (a card\n"
          "that stalls), from the Nth command APDU of the\n"
          "run on (default 1); the reader's own commands too");
}

}  // namespace

// The groups are created in the order of the calls below. Values are stored while parsing goes on,
// so after a parse that failed, *options may already hold some of the new values and should not be
// taken as unchanged.
void AddOptions(CLI::App* app, VOptions* options, const std::string& baseDir,
                std::vector<std::string>* profiles)
{
    // Every occurrence is checked in turn and the last one counts; checks
    // that store (--sw) see them all, so --sw rules add up.
    app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // The policy has to be set before the first group is made, because groups copy the option
    // defaults at creation. Set after these calls, it would not reach their options, and giving
    // one of them twice would be an error.
    AddLink(app, options, baseDir, profiles);
    AddReader(app, options);
    AddPassport(app, options, baseDir);
    AddIdCard(app, options, baseDir);
    AddCpuCard(app, options, baseDir);
    AddPcscTest(app, options);
    AddOperator(app, options);
    // The two fault helpers take a finished group instead of the application, so that they share
    // one heading.
    CLI::App* faults = Group(app, "Fault injection");
    AddCardFaults(faults, options);
    AddDataFaults(faults, options);
}
