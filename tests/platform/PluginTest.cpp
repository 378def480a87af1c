// Shared libraries loaded by absolute path only.
#include "tests/support/ScratchDir.h"

#include "platform/Plugin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

TEST(Plugin, LoadsByAbsolutePathAndFindsExports)
{
    CPlugin plugin(PLUGIN_FIXTURE_PATH);
    ASSERT_TRUE(plugin.IsLoaded());
    using Answer = int (*)(int);
    auto answer = reinterpret_cast<Answer>(plugin.Symbol("PluginFixtureAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(2), 42);
    EXPECT_EQ(plugin.Symbol("NoSuchExport"), nullptr);
    EXPECT_EQ(plugin.Symbol(nullptr), nullptr);
}

TEST(Plugin, OtherPathsLoadNothing)
{
    const std::filesystem::path fixture(PLUGIN_FIXTURE_PATH);
    const std::string relative = std::filesystem::relative(fixture).string();
    const std::string cases[] = {
        fixture.filename().string(),   // a bare name would search the library path
        relative,
        "/no/such/plugin.so",
        "",
    };
    for (const std::string& path : cases) {
        CPlugin plugin(path);
        EXPECT_FALSE(plugin.IsLoaded()) << path;
        EXPECT_EQ(plugin.Symbol("PluginFixtureAnswer"), nullptr);
    }
}

// Who may have replaced the file decides whether it is loaded: the file
// and its folders must be the running user's (or root's) and closed to
// group and others.
TEST(Plugin, OnlyFilesNoOneElseCanReplaceAreLoaded)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        mode_t fileMode;
        mode_t folderMode;
        bool ownedByNobody;   // needs root to arrange
        PluginFile expected;
    };
    const Case cases[] = {
        {"owner only", 0755, 0700, false, PluginFile::Trusted},
        {"file writable by group", 0775, 0700, false, PluginFile::Untrusted},
        {"file writable by others", 0757, 0700, false, PluginFile::Untrusted},
        {"folder writable by group", 0755, 0770, false, PluginFile::Untrusted},
        {"folder writable by all, sticky", 0755, 01777, false, PluginFile::Untrusted},
        {"file of another user", 0755, 0700, true, PluginFile::Untrusted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ownedByNobody && ::geteuid() != 0)
            continue;
        CScratchDir dir;
        fs::create_directory("plugins");
        const fs::path file = fs::absolute("plugins/fixture.so");
        fs::copy_file(PLUGIN_FIXTURE_PATH, file);
        ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod("plugins", c.folderMode), 0);
        if (c.ownedByNobody) {
            ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        }
        EXPECT_EQ(CheckPluginFile(file.string()), c.expected);
        EXPECT_EQ(CPlugin(file.string()).IsLoaded(), c.expected == PluginFile::Trusted);
    }
}

// The file is opened once: what was checked is what is loaded, even when
// the file at the path is exchanged between the check and the load.
TEST(Plugin, TheFileCheckedIsTheFileLoaded)
{
    namespace fs = std::filesystem;
    CScratchDir dir;
    fs::create_directory("plugins");
    ASSERT_EQ(::chmod("plugins", 0700), 0);
    const fs::path file = fs::absolute("plugins/fixture.so");
    fs::copy_file(PLUGIN_FIXTURE_PATH, file);
    const COpenPluginFile opened(file.string());
    ASSERT_EQ(opened.Status(), PluginFile::Trusted);

    fs::remove(file);
    WriteWhole(file, "not the library that was checked");
    const CPlugin plugin(opened);
    ASSERT_TRUE(plugin.IsLoaded());
    using Answer = int (*)(int);
    const auto answer = reinterpret_cast<Answer>(plugin.Symbol("PluginFixtureAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(2), 42);
    EXPECT_FALSE(CPlugin(file.string()).IsLoaded());
}

// A link is judged by what it points to and by the folder that holds it.
TEST(Plugin, LinksAreJudgedByTheirTargetAndTheirFolder)
{
    namespace fs = std::filesystem;
    CScratchDir dir;
    fs::create_directory("open");
    fs::create_directory("closed");
    ASSERT_EQ(::chmod("open", 0777), 0);
    ASSERT_EQ(::chmod("closed", 0700), 0);
    fs::copy_file(PLUGIN_FIXTURE_PATH, "open/fixture.so");
    fs::copy_file(PLUGIN_FIXTURE_PATH, "closed/fixture.so");
    fs::create_symlink(fs::absolute("open/fixture.so"), "closed/to-open.so");
    fs::create_symlink(fs::absolute("closed/fixture.so"), "closed/to-closed.so");
    fs::create_symlink(fs::absolute("closed/fixture.so"), "open/from-open.so");
    EXPECT_EQ(CheckPluginFile(fs::absolute("closed/to-open.so")), PluginFile::Untrusted);
    EXPECT_EQ(CheckPluginFile(fs::absolute("closed/to-closed.so")), PluginFile::Trusted);
    EXPECT_EQ(CheckPluginFile(fs::absolute("open/from-open.so")), PluginFile::Untrusted);
    EXPECT_EQ(CheckPluginFile(fs::absolute("closed/missing.so")), PluginFile::Missing);
}

} // namespace
