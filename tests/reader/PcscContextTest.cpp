// The reader names of the service's multi-string, read within its length.
#include "reader/PcscContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct NamesCase {
    std::string multiString;   // as the service fills it, length included
    std::vector<std::string> names;
};

const NamesCase kNames[] = {
    {std::string("Reader A\0Reader B\0\0", 19), {"Reader A", "Reader B"}},
    {std::string("Reader A\0\0", 10), {"Reader A"}},
    {std::string("\0", 1), {}},
    {std::string(), {}},
    {std::string("Reader A\0Reader B", 17), {"Reader A"}},           // unterminated tail
    {std::string("Reader A\0\0Reader B\0\0", 20), {"Reader A"}},     // the list ends at the empty name
};

TEST(PcscReaderNames, ReadsTheMultiStringWithinItsLength)
{
    for (const NamesCase& c : kNames) {
        EXPECT_EQ(PcscReaderNames(c.multiString.data(), static_cast<DWORD>(c.multiString.size())), c.names)
            << c.multiString.size() << " bytes";
    }
}

} // namespace
