/*
 * Brings the reader combo into line with a given list of readers, and chooses a reader if the
 * session has none yet.
 */
#include "reader/ReaderList.h"

#include "reader/ControlIds.h"
#include "reader/KovalenView.h"

#include <algorithm>
#include <mutex>

namespace {

// Reads entries until an empty text comes back, so it relies on the view returning one for an
// index past the end.
std::vector<std::string> ListedReaders(CKovalenView& view)
{
    std::vector<std::string> listed;
    for (int i = 0;; ++i) {
        const std::string item = view.ComboGetLBText(IDC_READER_LIST, i);
        if (item.empty())
            break;
        listed.push_back(item);
    }
    return listed;
}

} // namespace

void FollowReaderList(CKovalenView& view, const std::vector<std::string>& readers)
{
    KovalenShared& shared = view.Shared();
    std::string reader = shared.ReaderSnapshot().second;
    std::vector<std::string> listed = ListedReaders(view);
    std::vector<std::string> now = readers;
    // Copies are sorted because the combo may order its entries differently from the service:
    // {"B", "A"} and {"A", "B"} count as unchanged.
    std::sort(listed.begin(), listed.end());
    std::sort(now.begin(), now.end());
    if (listed == now)
        return;
    view.ComboResetContent(IDC_READER_LIST);
    for (const std::string& name : readers)
        view.ComboAddString(IDC_READER_LIST, name);
    // A chosen reader that has gone is not replaced: its name stays in the shared state with no
    // entry selected, and is selected again once it returns.
    const bool chosenIsThere = std::find(now.begin(), now.end(), reader) != now.end();
    if (!chosenIsThere && reader.empty() && !now.empty()) {
        reader = view.ComboGetLBText(IDC_READER_LIST, 0);
        std::lock_guard<std::mutex> guard(shared.m_lock);
        shared.m_strReader = reader;
    }
    // Searched by text, since a sorted combo puts entries at other indexes than readers does.
    for (int i = 0; i < static_cast<int>(readers.size()); ++i) {
        if (view.ComboGetLBText(IDC_READER_LIST, i) == reader)
            view.ComboSetCurSel(IDC_READER_LIST, i);
    }
}
