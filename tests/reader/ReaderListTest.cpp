// The reader list following the readers the service reports, on the
// in-memory window.
#include "reader/ControlIds.h"
#include "reader/MemoryView.h"
#include "reader/ReaderList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

struct FollowCase {
    const char* what;
    Names listed;          // the list before
    std::string chosen;    // the session's reader before
    Names service;         // what the service reports, in its order
    Names listedAfter;     // in the list's own (sorted) order
    std::string chosenAfter;
    int selectedAfter;     // -1: none
};

// Selection goes by name, not by position. In the second row Reader B moves from index 1 to 0 as
// Reader A goes, and in the last it stays at 1 though the service reports it first.
const FollowCase kCases[] = {
    {"a first reader is taken when none was chosen", {}, "", {"Reader B", "Reader A"},
     {"Reader A", "Reader B"}, "Reader A", 0},
    {"the chosen reader stays chosen among new ones", {"Reader A", "Reader B"}, "Reader B",
     {"Reader C", "Reader B"}, {"Reader B", "Reader C"}, "Reader B", 0},
    {"a chosen reader that went keeps its name, nothing is selected", {"Reader A", "Reader B"},
     "Reader B", {"Reader A"}, {"Reader A"}, "Reader B", -1},
    {"all readers gone", {"Reader A"}, "Reader A", {}, {}, "Reader A", -1},
    {"the same readers in another order change nothing", {"Reader A", "Reader B"}, "Reader B",
     {"Reader B", "Reader A"}, {"Reader A", "Reader B"}, "Reader B", 1},
};

TEST(FollowReaderList, ListAndChoiceFollowTheService)
{
    for (const FollowCase& c : kCases) {
        // A new view per row, so no list or choice carries over from the row before.
        CMemoryView view;
        for (const std::string& name : c.listed)
            view.ComboAddString(IDC_READER_LIST, name);
        view.Shared().m_strReader = c.chosen;
        // The choice lives both in the shared state and in the combo's selection, so both are set
        // up; an empty choice has no item to pick.
        if (!c.chosen.empty())
            view.Choose(IDC_READER_LIST, c.chosen);

        FollowReaderList(view, c.service);

        EXPECT_EQ(view.ComboItems(IDC_READER_LIST), c.listedAfter) << c.what;
        // The name and the selection are checked apart, since a reader that went keeps its name in
        // the session while the combo shows -1.
        EXPECT_EQ(view.Shared().Reader(), c.chosenAfter) << c.what;
        EXPECT_EQ(view.ComboGetCurSel(IDC_READER_LIST), c.selectedAfter) << c.what;
    }
}

} // namespace
