#include "session/MrzHistory.h"

#include "session/ReadSession.h"

#include "platform/TextCodec.h"
#include "reader/ControlIds.h"
#include "reader/KovalenView.h"
#include "script/RFScriptDat.h"

#include <fcntl.h>

#include <cerrno>

#include <algorithm>

namespace {

constexpr const char* kMrzHistoryPath = "./MRZ.dat";
constexpr std::size_t kMaxEntryText = 1023;

std::string EntryText(const RFScriptDat& dat, const RFScriptLine& line)
{
    const unsigned char* begin = dat.m_pData + line.offset;
    const unsigned char* end = begin + line.length;
    // The entry ends at its CR; a line with a bare LF ends at the LF.
    const unsigned char* stop = std::find_if(begin, end, [](unsigned char c) { return c == '\r' || c == '\n'; });
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(stop - begin), kMaxEntryText);
    return std::string(reinterpret_cast<const char*>(begin), length);
}

int OpenFile(const char* path, int flags)
{
    return ::open(path, flags);
}

} // namespace

std::vector<std::string> ReadMrzHistory(const char* path)
{
    return ReadMrzHistory(path, OpenFile);
}

std::vector<std::string> ReadMrzHistory(const char* path, MrzFileOpener openFile)
{
    std::vector<std::string> entries;
    RFScriptDat dat;
    // Existing files only; read and write so a missing final CR LF is added.
    // A file we may not write is still listed (the CR LF then stays in memory).
    dat.m_hFile = openFile(path, O_RDWR | O_CLOEXEC);
    if (dat.m_hFile < 0 && (errno == EACCES || errno == EROFS))
        dat.m_hFile = openFile(path, O_RDONLY | O_CLOEXEC);
    if (dat.m_hFile < 0 || dat.IndexLines() != 0)
        return entries;
    const std::string whole(reinterpret_cast<const char*>(dat.m_pData), dat.m_nLength);
    const bool utf8 = IsValidUtf8(whole);
    for (std::uint32_t i = 0; i < dat.m_nLineCount && i < RFScriptDat::kMaxLines; ++i) {
        const std::string text = EntryText(dat, dat.m_pLines[i]);
        entries.push_back(utf8 ? text : DecodeInputText(text));
    }
    return entries;
}

void OnCbnDropdownMrz(CKovalenView& view)
{
    view.ComboResetContent(IDC_MRZ);
    for (const std::string& entry : ReadMrzHistory(kMrzHistoryPath))
        view.ComboAddString(IDC_MRZ, entry);
    view.ComboSetCurSel(IDC_MRZ, view.Shared().m_nMrzSel);
}

void OnCbnSelchangeMrz(CKovalenView& view)
{
    // m_nMrzSel belongs to the UI thread alone.
    const int selection = view.ComboGetCurSel(IDC_MRZ);
    view.Shared().m_nMrzSel = selection;
    std::string key;
    if (!ParseMrzInput(view.ComboGetLBText(IDC_MRZ, selection), &key))
        key.clear();
    view.Shared().SetMrz(key);
    ChangeRunningReadKey(view, key);
    view.AppendLog((key + "\n").c_str());
}
