// The data set of the ICAO Doc 9303 part 11 worked example: only its EF.COM,
// and the MRZ key the example derives its keys from.
#include "sim/datagen/Generators.h"

bool WriteIcaoExample(const std::string& root)
{
    const std::string dir = root + "/icao-example";
    const ByteString com = {0x60, 0x14, 0x5F, 0x01, 0x04, 0x30, 0x31, 0x30, 0x36, 0x5F, 0x36, 0x06,
                            0x30, 0x34, 0x30, 0x30, 0x30, 0x30, 0x5C, 0x02, 0x61, 0x75};
    return MakeDirs(dir) && WriteBytes(dir + "/011E", com) &&
           WriteText(dir + "/MRZ.txt", "L898902C<369080619406236\n");
}
