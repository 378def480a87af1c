// Every engine case of the shared table on the virtual reader's CPU card,
// one card for the whole table; the card's exchange log tells what it got.
#include "tests/script/CommandsLogged.h"
#include "tests/script/ScriptCases.h"
#include "tests/script/ScriptFixtures.h"

#include "script/RFScriptCos.h"
#include "tests/support/PcscClient.h"
#include "tests/support/VReader.h"

#include <gtest/gtest.h>

#include <memory>

namespace fs = std::filesystem;

namespace {

class ScriptOnCard : public testing::TestWithParam<ScriptCase> {
protected:
    static void SetUpTestSuite()
    {
        // The scratch directory has to come first, because Table() and ExchangeLog() both build
        // their paths from s_scratch.
        s_scratch = std::make_unique<CScratchDir>();
        WriteWhole(Table(), kCardApduTable);
        s_reader = std::make_unique<CVirtualReader>(std::vector<std::string>{
            "--card", "cpu", "--cpu-apdu-table", Table().string(), "--exchange-log", ExchangeLog().string()});
        // When the reader did not start, s_card stays null and each case then fails at its first
        // assertion.
        if (s_reader->Ok())
            s_card = std::make_unique<CPcscClient>(s_reader->ReaderName());
    }
    static void TearDownTestSuite()
    {
        // Undone in reverse: the client goes before the reader it was connected to, and the
        // directory last, since the reader was given files inside it.
        s_card.reset();
        s_reader.reset();
        s_scratch.reset();
    }
    static fs::path Table() { return s_scratch->Path() / "card-table.txt"; }
    static fs::path ExchangeLog() { return s_scratch->Path() / "exchange.log"; }

    static std::unique_ptr<CScratchDir> s_scratch;
    static std::unique_ptr<CVirtualReader> s_reader;
    static std::unique_ptr<CPcscClient> s_card;
};

std::unique_ptr<CScratchDir> ScriptOnCard::s_scratch;
std::unique_ptr<CVirtualReader> ScriptOnCard::s_reader;
std::unique_ptr<CPcscClient> ScriptOnCard::s_card;

TEST_P(ScriptOnCard, PostsTheLogAndSendsTheCommands)
{
    ASSERT_TRUE(s_card && s_card->Connected());
    const ScriptCase& c = GetParam();
    const fs::path file = s_scratch->Path() / "test.cos";
    // Each case uses the same path, so a missingFile case would otherwise run the script an
    // earlier case left there.
    fs::remove(file);
    if (!c.missingFile)
        WriteWhole(file, c.script);
    // The exchange log grows over the whole suite; its size before the run marks where this case's
    // commands begin.
    const std::size_t logged = fs::file_size(ExchangeLog());

    // Must be constructed before Run, as its constructor is what installs the window system that
    // receives the texts.
    CPostedLog posted;
    CRFScriptCos script;
    script.m_phCard = s_card->Handle();
    EXPECT_EQ(script.Run(file.c_str()), c.result);
    EXPECT_EQ(posted.m_texts, c.log);
    EXPECT_EQ(CommandsLogged(ExchangeLog(), logged), c.sent);
}

// GoogleTest makes the name part of the test's name, so names in the table must be unique and hold
// just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptOnCard, testing::ValuesIn(ScriptCases()),
                         [](const testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

} // namespace
