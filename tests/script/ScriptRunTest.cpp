// The script engine on lines that never reach the card: dispatch, echo of
// comments, lines that are no statement, line splitting and file errors.
#include "tests/script/ScriptCases.h"
#include "tests/script/ScriptFixtures.h"

#include "script/RFScriptCos.h"
#include "script/RFScriptDat.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace {

class ScriptRunWithoutCard : public testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptRunWithoutCard, PostsTheLogAndStopsWithTheResult)
{
    const ScriptCase& c = GetParam();
    CScratchDir scratch;
    CPostedLog posted;
    if (!c.missingFile)
        WriteWhole("test.cos", c.script);
    CRFScriptCos script;   // no card handle: any transmit would fail loudly
    EXPECT_EQ(script.Run("test.cos"), c.result);
    EXPECT_EQ(posted.m_texts, c.log);
}

std::vector<ScriptCase> CasesWithoutCard()
{
    std::vector<ScriptCase> cases;
    for (const ScriptCase& c : ScriptCases())
        if (!c.usesCard)
            cases.push_back(c);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptRunWithoutCard, testing::ValuesIn(CasesWithoutCard()),
                         [](const testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

// Each form of line end, and mixtures: the same three comment lines.
TEST(ScriptRun, LinesEndWithCrLfLfOrCr)
{
    const struct {
        const char* name;
        std::string script;
    } forms[] = {
        {"CR LF", "// a\r\n// b\r\n// c\r\n"},
        {"LF", "// a\n// b\n// c\n"},
        {"CR", "// a\r// b\r// c\r"},
        {"none after the last line", "// a\r\n// b\n// c"},
        {"mixed", "// a\n// b\r// c\r\n"},
        {"empty lines between", "// a\n\r\n\r// b\n\n// c\r\r"},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        CScratchDir scratch;
        CPostedLog posted;
        WriteWhole("test.cos", form.script);
        CRFScriptCos script;
        EXPECT_EQ(script.Run("test.cos"), 0);
        EXPECT_EQ(posted.m_texts, (std::vector<std::string>{"// a", "// b", "// c"}));
    }
}

TEST(ScriptRun, DirectoryCannotBeOpenedAsScript)
{
    CScratchDir scratch;
    CPostedLog posted;
    CRFScriptCos script;
    EXPECT_EQ(script.Run(scratch.Path().c_str()), SCRIPT_E_OPEN);
    EXPECT_EQ(posted.m_texts, std::vector<std::string>{"文件打开失败，重新选择脚本文件。"});
}

TEST(ScriptRun, TransmitWithoutCardHandleFailsWithoutResponseLine)
{
    CScratchDir scratch;
    CPostedLog posted;
    WriteWhole("test.cos", "00B0000002\r\n");
    CRFScriptCos script;
    EXPECT_EQ(script.Run("test.cos"), static_cast<int>(SCARD_E_INVALID_HANDLE));
    EXPECT_EQ(posted.m_texts, std::vector<std::string>{"-> 00B0000002"});
}

// Runs the check in a child process that a 20-second alarm ends should the
// run block: true when the check returned true.
bool InChildWithoutBlocking(const std::function<bool()>& check)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(20);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A script path naming a pipe neither blocks the run, nor does a file
// beyond the line index's bound fill memory (a device such as /dev/zero
// meets the same bound): what fits and arrives at once is run, the rest
// is a file that cannot be read.
TEST(ScriptRun, DevicesAndPipesNeitherBlockNorExhaustMemory)
{
    CScratchDir scratch;
    ASSERT_EQ(::mkfifo("nobody-writes", 0600), 0);
    ASSERT_EQ(::mkfifo("silent-writer", 0600), 0);
    const int writer = ::open("silent-writer", O_RDWR);   // holds a writer that never writes
    ASSERT_GE(writer, 0);
    {
        const int big = ::open("too-large.cos", O_WRONLY | O_CREAT, 0600);
        ASSERT_EQ(::ftruncate(big, RFScriptDat::kMaxFileSize + 1), 0);
        ::close(big);
    }
    const std::vector<std::string> openFailed = {"文件打开失败，重新选择脚本文件。"};
    const struct {
        const char* path;
        int result;
        std::vector<std::string> log;
    } cases[] = {
        {"silent-writer", SCRIPT_E_OPEN, openFailed},
        {"nobody-writes", 0, {}},
        {"too-large.cos", SCRIPT_E_OPEN, openFailed},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(InChildWithoutBlocking([&c] {
            CPostedLog posted;
            CRFScriptCos script;
            return script.Run(c.path) == c.result && posted.m_texts == c.log;
        })) << c.path;
    }
    ::close(writer);
}

} // namespace
