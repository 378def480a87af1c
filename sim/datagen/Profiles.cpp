// Profiles for --profile NAME, the CPU card's APDU table, and the keys.
#include "sim/datagen/Generators.h"

bool WriteCpuProfile(const std::string& root)
{
    // Adjacent literals join into one string, so an entry ends at its \n and not at the end of a
    // source line. The long SELECT entry is split after "= " and is still a single line in the
    // file.
    const std::string table =
        "# CPU card: fixed answers, \"COMMANDHEX = RESPONSEHEX\", exact match.\n"
        "# GET CHALLENGE, INTERNAL AUTHENTICATE and the external authenticate\n"
        "# (header 0082000008) are answered by the card itself.\n"
        "00A40000023F00 = 6F0A8401 3F00 A5054F03 4B5643 9000\n"
        "00A404000E315041592E5359532E4444463031 = "
        "6F1E840E315041592E5359532E4444463031A50C8801015F2D027A68BF0C00 9000\n"
        "00B0950000 = 00000000000000000000 9000\n"
        "805C000204 = 00000064 9000\n";
    // The table name in the last entry must equal the file name written below, and the header
    // entry repeats the one named in the table's comment.
    const std::string profile =
        "; kovalen-vreader profile: CPU card for script tests\n"
        "[card]\n"
        "card = cpu\n"
        "cpu-3des-key = 407269C2C00616003BC165B759A6D2B7\n"
        "cpu-sm4-key = 0123456789ABCDEFFEDCBA9876543210\n"
        "cpu-auth-header = 0082000008\n"
        "cpu-auth-alg = 3des\n"
        "cpu-apdu-table = cpu-apdu.txt\n";
    return WriteText(root + "/cpu-apdu.txt", table) && WriteText(root + "/cpu.ini", profile);
}

bool WriteProfiles(const std::string& root)
{
    // The values name output of other generators: the folder from WritePassportSets and the
    // resident record from WriteIdentityRecords. Renaming either there means changing it here too.
    return WriteText(root + "/passport.ini",
                     "; kovalen-vreader profile: the specimen travel document\n"
                     "card = passport\n"
                     "data = passport\n") &&
           WriteText(root + "/idcard.ini",
                     "; kovalen-vreader profile: resident identity card\n"
                     "card = idcard\n"
                     "idcard = idcard-resident.bin\n");
}
