// Linked into every end-to-end and dialog test program: before the first
// case, the program gets a pcscd of its own (TestService.h) and a working
// directory of its own, so ctest may run any number of these programs, and
// cases of one program, side by side. KOVALEN_TEST_PCSCD=machine keeps the
// machine's pcscd and its reader lock (what run.sh uses);
// KOVALEN_TEST_VPCD_READERS asks for more than one vpcd reader (two slots
// each). Nothing is started when the program only lists its cases.
#include "tests/support/ScratchDir.h"
#include "tests/support/TestService.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

class CTestServiceEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* mode = std::getenv("KOVALEN_TEST_PCSCD");
        if (mode == nullptr || std::strcmp(mode, "machine") != 0) {
            const char* readers = std::getenv("KOVALEN_TEST_VPCD_READERS");
            StartPrivateTestService(readers ? std::atoi(readers) : 1);
        }
        m_dir = std::make_unique<CScratchDir>();
    }

    void TearDown() override
    {
        m_dir.reset();
        StopPrivateTestService();
    }

private:
    std::unique_ptr<CScratchDir> m_dir;
};

[[maybe_unused]] ::testing::Environment* const kRegistered =
    ::testing::AddGlobalTestEnvironment(new CTestServiceEnvironment);

} // namespace
