// Shared libraries loaded by absolute path only.
#include "platform/Plugin.h"

#include <gtest/gtest.h>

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

} // namespace
