// When the bookmark list's commands are available, over fake selections: the rules in their
// order, attachments, seal marks with and without the password, server editing and the ends
// of the list.
#include "BookCmdRules.h"
#include "CommandIds.h"

#include "BookItem.h"

#include <gtest/gtest.h>

namespace {

using namespace BookCmd;

// Checks IsBookCommandEnabled as a pure function of a BookCmdState and a command number, with no
// window or recording. Item and State build the plain case, an item in range and a selection away
// from both ends of the list, and the test then changes just the fields a rule looks at. Each
// table row pairs such a state with one command and the expected answer. Rows are grouped by the
// rule that should decide them, so a state should pass the earlier rules to say anything about a
// later one.
BookCmdItem Item(uint32_t kind, uint32_t flags = 0, bool hasPos = true)
{
    BookCmdItem it;
    it.kind = kind;
    it.flags = flags;
    it.hasPos = hasPos;
    // Any nonzero position marks the attachment's data as stored; storedNowhere below puts it back
    // to 0 to get the opposite case.
    it.attachDataPos = kind == BK_ATTACH ? 4096 : 0;
    return it;
}

BookCmdState State(std::vector<BookCmdItem> selected, int firstRow = 1, int rows = 5)
{
    BookCmdState s;
    s.hasModel = true;
    s.selected = std::move(selected);
    // An empty selection has no first row, so State({}) gives -1 even though the default argument
    // is 1. With a selection, the default row 1 of 5 has neighbours on both sides; rows 0 and 4
    // are the ends, which the Go To rows of the table pass explicitly.
    s.firstRow = s.selected.empty() ? -1 : firstRow;
    s.rowCount = rows;
    return s;
}

TEST(BookCmdRulesTest, AvailabilityTable)
{
    // Otherwise an ordinary bookmark selection, so only the view's refusal can turn New Bookmark
    // off.
    BookCmdState refused = State({Item(BK_BOOKMARK)});
    refused.viewAllows = false;
    BookCmdState noModel = State({Item(BK_BOOKMARK)});
    noModel.hasModel = false;
    BookCmdState missing = State({Item(BK_BOOKMARK)});
    // The selection and model are still there; only the lookup of the first item fails, which
    // separates this case from noModel.
    missing.itemFound = false;
    BookCmdState sealWithPass = State({Item(BK_SEAL_BEGIN)});
    sealWithPass.sealPassGiven = true;
    BookCmdState server = State({Item(BK_SEAL_END)});
    server.serverEdit = true;
    // The password is given here on purpose: with it missing, the refusal could come from the
    // password rule and would prove nothing about server editing.
    server.sealPassGiven = true;
    BookCmdItem serverAttach = Item(BK_ATTACH);
    // The local copy is what the server row is about; the item also keeps the nonzero data
    // position that Item gives every attachment.
    serverAttach.attachLocalFile = true;
    BookCmdState serverAtt = State({serverAttach});
    serverAtt.serverEdit = true;
    BookCmdItem storedNowhere = Item(BK_ATTACH);
    // Used with the attachment seal command, which must be refused when there are no stored data
    // and no local copy.
    storedNowhere.attachDataPos = 0;
    BookCmdItem srvDocket = Item(BK_DOCKET);
    srvDocket.serverDocket = true;
    BookCmdState serverDock = State({srvDocket});
    serverDock.serverEdit = true;
    // Copied after serverDocket is set, so this item is both a server docket and the first one.
    BookCmdItem firstSrvDocket = srvDocket;
    firstSrvDocket.firstDocket = true;
    BookCmdState serverFirstDock = State({firstSrvDocket});
    serverFirstDock.serverEdit = true;
    // Together with firstDocket this turns Delete off; serverDock, with neither set, still allows
    // Delete but not Reposition.
    serverFirstDock.serverTexts = true;

    // The text in what is printed when a row fails, so it should name the case well enough to find
    // it in the table.
    struct Row {
        const char* what;
        BookCmdState state;
        int cmd;
        bool enabled;
    } rows[] = {
        // 1: the player view refuses first, even what is always available.
        {"view refuses", refused, kNewBookmark, false},
        // 2: always available, also with nothing selected.
        {"always: import", State({}), kImportKtb, true},
        {"always: begin seal", State({}), kSealBegin, true},
        {"always: show auto", State({}), kShowAuto, true},
        {"always: attach", State({}), kAttach, true},
        // 3: a selection and a model.
        {"nothing selected", State({}), kDelete, false},
        {"no model", noModel, kDelete, false},
        {"properties: one row", State({Item(BK_BOOKMARK)}), kProperties, true},
        {"properties: two rows", State({Item(BK_BOOKMARK), Item(BK_BOOKMARK)}), kProperties, false},
        // 4: the first item exists.
        {"item gone", missing, kDelete, false},
        // 5: attachments.
        {"open attachment", State({Item(BK_ATTACH)}), kOpenAttach, true},
        {"open: two rows", State({Item(BK_ATTACH), Item(BK_ATTACH)}), kOpenAttach, false},
        {"open: not an attachment", State({Item(BK_BOOKMARK)}), kOpenAttach, false},
        {"open: no data stored", State({storedNowhere}), kAttachSeal, false},
        {"open: out of range", State({Item(BK_ATTACH, 0, false)}), kOpenAttach, false},
        {"server: local copy held", serverAtt, kAttachSeal, true},
        // 6: dockets.
        {"edit docket", State({Item(BK_DOCKET)}), kEditDocket, true},
        {"edit docket: a bookmark", State({Item(BK_BOOKMARK)}), kEditDocket, false},
        // 7, 8: one row for Reposition and Update Color; every item passes.
        {"delete two bookmarks", State({Item(BK_BOOKMARK), Item(BK_DOCKET)}), kDelete, true},
        {"reposition two", State({Item(BK_BOOKMARK), Item(BK_BOOKMARK)}), kReposition, false},
        {"update color two", State({Item(BK_BOOKMARK), Item(BK_BOOKMARK)}), kUpdColor, false},
        {"delete channel-activity mark", State({Item(BK_BOOKMARK, BOOKF_CAD)}), kDelete, true},
        {"delete restriction", State({Item(BK_BOOKMARK), Item(BK_BOOKMARK, BOOKF_RESTRICTION)}), kDelete, false},
        {"delete event", State({Item(BK_START)}), kDelete, false},
        {"delete out of range", State({Item(BK_BOOKMARK, 0, false)}), kDelete, false},
        {"delete one attachment", State({Item(BK_ATTACH)}), kDelete, true},
        {"delete attachment among two", State({Item(BK_ATTACH), Item(BK_BOOKMARK)}), kDelete, false},
        {"reposition attachment", State({Item(BK_ATTACH)}), kReposition, true},
        {"seal mark without password", State({Item(BK_SEAL_BEGIN)}), kDelete, false},
        {"seal mark with password", sealWithPass, kReposition, true},
        {"seal mark, server", server, kDelete, false},
        {"server docket: reposition", serverDock, kReposition, false},
        {"server docket: delete", serverDock, kDelete, true},
        {"server first docket with texts", serverFirstDock, kDelete, false},
        {"color: restriction", State({Item(BK_BOOKMARK), Item(BK_BOOKMARK, BOOKF_RESTRICTION)}), kSetColor, false},
        {"color: seal mark", State({Item(BK_SEAL_BEGIN)}), kCurrColor, true},
        {"color: seal mark, server", server, kCurrColor, false},
        {"color item", State({Item(BK_BOOKMARK), Item(BK_START)}), kFirstColor + 3, true},
        // 9: Go To at the ends of the list.
        {"previous on row 0", State({Item(BK_BOOKMARK)}, 0), kGoPrev, false},
        {"previous on row 1", State({Item(BK_BOOKMARK)}, 1), kGoPrev, true},
        {"next on the last row", State({Item(BK_BOOKMARK)}, 4), kGoNext, false},
        {"next before it", State({Item(BK_BOOKMARK)}, 3), kGoNext, true},
        {"current out of range", State({Item(BK_BOOKMARK, 0, false)}), kGoCurrent, false},
        // 10: anything else.
        {"other", State({Item(BK_BOOKMARK)}), Cmd::kBookToolbar, false},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports every row
    // that a rule change has broken.
    for (const Row& r : rows)
        EXPECT_EQ(IsBookCommandEnabled(r.state, r.cmd), r.enabled) << r.what;
}

} // namespace
