// Fuzzes a whole identity-card cycle of the read worker: the chunked record
// read (FF B1), the text block, and the photo block through id.wlt and the
// stand-in decoder plug-in (its block parser and bitmap writer). Input: the
// ATR, then the reader's replies as they stand.
#include "tests/fuzz/FuzzReader.h"
#include "tests/fuzz/FuzzSession.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    EnterScratchDirectory();
    std::filesystem::copy_file(KOVALEN_WLTRS_PATH, "WltRS.so", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions("WltRS.so", std::filesystem::perms(0755));
    // Held for the whole process, so the plug-in's code (and its coverage
    // counters) stays mapped while the product loads and frees it per photo.
    const std::string path = std::filesystem::absolute("WltRS.so").string();
    if (dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
        std::fprintf(stderr, "fuzz_idcard_cycle: %s\n", dlerror());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CFuzzRecords records(data, size);
    ServeRecordsRaw(&records);
    RunOneRead();
    return 0;
}
