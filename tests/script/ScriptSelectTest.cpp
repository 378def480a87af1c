// Script choice: combo 1030 from the ScriptPath section of ./config.ini, the
// file dialog behind "Open New Files", and "执行" without a usable choice.
#include "tests/script/ScriptFixtures.h"

#include "platform/Profile.h"
#include "reader/ControlIds.h"
#include "reader/MemoryView.h"
#include "script/ScriptSelect.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Relative on purpose of the fixture: it resolves inside the working directory that each test's
// CScratchDir provides, so that object must exist before any handler runs.
const char* const kConfig = "./config.ini";
const char* const kOpenNew = "Open New Files";

// The default is empty, so a missing key and a key without a value look the same to the caller.
std::string PathOf(const std::string& key)
{
    return ProfileReadString("ScriptPath", key, "", kConfig);
}

// Drops the list down, picks "Open New Files" and answers the file dialog.
void ChooseNewFile(CMemoryView& view, bool confirm, const std::string& path = {})
{
    // The order matters: the drop-down fills the list that Choose picks from, and the dialog's
    // answer must be preset before the selection handler opens the dialog.
    OnCbnDropdownScript(view);
    view.Choose(IDC_SCRIPT, kOpenNew);
    view.PresetFileChoice(confirm, path);
    OnCbnSelchangeScript(view);
}

// Starts without a config.ini: the drop-down itself creates the section with its one fixed entry
// and selects it.
TEST(ScriptSelect, FirstDropDownWritesOpenNewFiles)
{
    CScratchDir scratch;
    CMemoryView view;
    OnCbnDropdownScript(view);
    EXPECT_EQ(view.ComboItems(IDC_SCRIPT), std::vector<std::string>{kOpenNew});
    EXPECT_EQ(view.SelectedText(IDC_SCRIPT), kOpenNew);
    EXPECT_EQ(ProfileReadSection("ScriptPath", kConfig), std::vector<std::string>{"Open New Files=new"});
}

// The full path goes to the log, the shared state and the file, whereas the combo shows just the
// file name, which is also the key.
TEST(ScriptSelect, ChosenFileIsRememberedSelectedAndLogged)
{
    CScratchDir scratch;
    CMemoryView view;
    const std::string path = (scratch.Path() / "tests" / "select.cos").string();
    ChooseNewFile(view, true, path);

    EXPECT_EQ(view.FileDialogs(), std::vector<std::string>{"*.cos|*.cos||.cos"});
    EXPECT_EQ(view.Log(), std::vector<std::string>{path});
    EXPECT_EQ(view.Shared().m_strScriptPath, path);
    EXPECT_EQ(view.SelectedText(IDC_SCRIPT), "select.cos");
    EXPECT_EQ(PathOf("select.cos"), path);

    OnCbnDropdownScript(view);   // the list now comes from the file, selection kept
    EXPECT_EQ(view.ComboItems(IDC_SCRIPT), (std::vector<std::string>{kOpenNew, "select.cos"}));
    EXPECT_EQ(view.SelectedText(IDC_SCRIPT), "select.cos");
}

// Whichever separator comes last counts: in the mixed path the final backslash leaves
// personalise.cos, and a path without a separator is its own key.
TEST(ScriptSelect, KeyIsTheNameAfterTheLastSlashOrBackslash)
{
    const struct {
        const char* path;
        const char* key;
    } cases[] = {
        {"/home/op/scripts/issue.cos", "issue.cos"},
        {"/mnt/share\\win\\tools\\personalise.cos", "personalise.cos"},
        {"bare.cos", "bare.cos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CScratchDir scratch;
        CMemoryView view;
        ChooseNewFile(view, true, c.path);
        EXPECT_EQ(PathOf(c.key), c.path);
        EXPECT_EQ(view.SelectedText(IDC_SCRIPT), c.key);
    }
}

// The key is the file name alone, so two folders cannot both keep a run.cos: the later choice
// overwrites the path and the list still shows one entry.
TEST(ScriptSelect, SameNameInAnotherFolderReplacesThePath)
{
    CScratchDir scratch;
    CMemoryView view;
    ChooseNewFile(view, true, "/first/run.cos");
    ChooseNewFile(view, true, "/second/run.cos");
    EXPECT_EQ(PathOf("run.cos"), "/second/run.cos");
    OnCbnDropdownScript(view);
    EXPECT_EQ(view.ComboItems(IDC_SCRIPT), (std::vector<std::string>{kOpenNew, "run.cos"}));
}

// A cancelled dialog leaves m_strScriptPath as it was but still logs it: first the empty string,
// as nothing was chosen yet, and after the real choice /keep/this.cos a second time.
TEST(ScriptSelect, CancellingLogsThePreviousPath)
{
    CScratchDir scratch;
    CMemoryView view;
    ChooseNewFile(view, false);
    ChooseNewFile(view, true, "/keep/this.cos");
    ChooseNewFile(view, false);
    EXPECT_EQ(view.Log(), (std::vector<std::string>{"", "/keep/this.cos", "/keep/this.cos"}));
    EXPECT_EQ(view.Shared().m_strScriptPath, "/keep/this.cos");
}

// A name already in the list is resolved from the ScriptPath section, without a file dialog.
TEST(ScriptSelect, ListedItemGivesItsPath)
{
    CScratchDir scratch;
    WriteWhole("config.ini", "[ScriptPath]\r\nOpen New Files=new\r\nlisted.cos=/opt/listed.cos\r\n");
    CMemoryView view;
    OnCbnDropdownScript(view);
    view.Choose(IDC_SCRIPT, "listed.cos");
    OnCbnSelchangeScript(view);
    EXPECT_TRUE(view.FileDialogs().empty());
    EXPECT_EQ(view.Log(), std::vector<std::string>{"/opt/listed.cos"});
}

TEST(ScriptSelect, RemovedKeyGivesEmptyPathAndExecuteDoesNothing)
{
    CScratchDir scratch;
    CPostedLog posted;
    WriteWhole("config.ini", "[ScriptPath]\r\nOpen New Files=new\r\ngone.cos=/opt/gone.cos\r\n");
    CMemoryView view;
    OnCbnDropdownScript(view);
    // Rewriting the file after the drop-down leaves gone.cos in the combo while its key is gone,
    // so the selection handler looks up a name that no longer has a path.
    WriteWhole("config.ini", "[ScriptPath]\r\nOpen New Files=new\r\n");
    view.Choose(IDC_SCRIPT, "gone.cos");
    OnCbnSelchangeScript(view);
    EXPECT_EQ(view.Shared().m_strScriptPath, "");
    EXPECT_EQ(view.Log(), std::vector<std::string>{""});

    OnBnClickedExecute(view);   // would log a connect error if it tried
    EXPECT_EQ(view.Log(), std::vector<std::string>{""});
    EXPECT_TRUE(posted.m_texts.empty());
}

TEST(ScriptSelect, ExecuteWithoutConnectionRunsNothing)
{
    CScratchDir scratch;
    CPostedLog posted;
    WriteWhole("never.cos", "// must not be echoed\r\n");
    CMemoryView view;
    view.Shared().m_strScriptPath = "never.cos";
    OnBnClickedExecute(view);   // no PC/SC context: the connect fails
    ASSERT_EQ(view.Log().size(), 1u);
    // Only the prefix is compared, which leaves the error code after 0x open; the window system
    // must have received nothing, since the script is not to start.
    EXPECT_EQ(view.Log()[0].rfind("SCardConnect Error 0x", 0), 0u) << view.Log()[0];
    EXPECT_TRUE(posted.m_texts.empty());
}

TEST(ScriptSelect, SectionLongerThan4096BytesIsListedWhole)
{
    CScratchDir scratch;
    std::string config = "[ScriptPath]\r\nOpen New Files=new\r\n";
    std::vector<std::string> expected{kOpenNew};
    // Each entry takes 78 bytes: a 24-character name, the equals sign, a 27-character folder, the
    // name again and CR LF. With 34 bytes of header lines, 120 entries make 9394 bytes, above the
    // 8192 asserted below. The zero-padded number keeps the entries equally long.
    for (int i = 0; i < 120; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "regression-suite-%03d.cos", i);
        config += std::string(name) + "=/srv/card-tests/regression/" + name + "\r\n";
        expected.push_back(name);
    }
    ASSERT_GT(config.size(), 2 * 4096u);
    WriteWhole("config.ini", config);
    CMemoryView view;
    OnCbnDropdownScript(view);
    EXPECT_EQ(view.ComboItems(IDC_SCRIPT), expected);
}

} // namespace
