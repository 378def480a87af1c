// Script choice: combo 1030 lists the ScriptPath section of config.ini, its
// entry "Open New Files" asks for a *.cos file, and "执行" runs the choice.
#include "script/ScriptSelect.h"

#include "script/RFScriptCos.h"

#include "platform/Profile.h"
#include "reader/ControlIds.h"
#include "reader/KovalenView.h"
#include "reader/ReaderSession.h"

#include <string>
#include <vector>

namespace {

const char* const kSection = "ScriptPath";
const char* const kOpenNewFiles = "Open New Files";

// The file name of a path: after its last slash or backslash.
std::string FileNameOf(const std::string& path)
{
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Remembers the chosen file under its name and selects that name.
void RememberChosenFile(CKovalenView& view, const std::string& path)
{
    const std::string name = FileNameOf(path);
    ProfileWriteString(kSection, name, path, kConfigPath);
    if (view.ComboSelectString(IDC_SCRIPT, 0, name) < 0) {
        view.ComboAddString(IDC_SCRIPT, name);
        view.ComboSelectString(IDC_SCRIPT, 0, name);
    }
}

} // namespace

void OnCbnDropdownScript(CKovalenView& view)
{
    int selection = view.ComboGetCurSel(IDC_SCRIPT);
    view.ComboResetContent(IDC_SCRIPT);
    const std::vector<std::string> entries = ProfileReadSection(kSection, kConfigPath);
    if (entries.empty()) {
        ProfileWriteString(kSection, kOpenNewFiles, "new", kConfigPath);
        view.ComboAddString(IDC_SCRIPT, kOpenNewFiles);
        selection = 0;
    }
    for (const std::string& entry : entries)
        view.ComboAddString(IDC_SCRIPT, entry.substr(0, entry.find('=')));
    view.ComboSetCurSel(IDC_SCRIPT, selection);
}

void OnCbnSelchangeScript(CKovalenView& view)
{
    std::string& scriptPath = view.Shared().m_strScriptPath;
    const std::string item = view.ComboGetLBText(IDC_SCRIPT, view.ComboGetCurSel(IDC_SCRIPT));
    if (item != kOpenNewFiles) {
        scriptPath = ProfileReadString(kSection, item, "", kConfigPath);
    } else {
        std::string chosen;
        if (view.AskOpenFileName("*.cos|*.cos|", ".cos", &chosen)) {
            scriptPath = chosen;
            RememberChosenFile(view, chosen);
        }
    }
    view.AppendLog(scriptPath.c_str());
}

void OnBnClickedExecute(CKovalenView& view)
{
    KovalenShared& shared = view.Shared();
    if (shared.m_strScriptPath.empty())
        return;
    CRFScriptCos script;
    if (ConnectCard(view) != SCARD_S_SUCCESS)
        return;
    script.m_phCard = &shared.m_hCard;
    script.Run(shared.m_strScriptPath.c_str());
}
