/*
 * Tests the model behind the customize dialog without opening a dialog. An edit is made by setting
 * availableSel or currentSel and calling a method. Its effect is read in up to three places: the
 * model's list, the buttons the toolbar shows, and the layout a second manager loads from the same
 * store. Further tests cover which bar opens, when the default can be restored, and what closing
 * does to a bar left bare. In the layouts a 0 is a separator.
 */
#include "CommandIds.h"
#include "CustomModel.h"
#include "MainBarFixture.h"

#include <functional>

namespace {

// Row 0 is the separator entry and the rest are commands absent from kMainBarDefault, so an index
// here also serves as availableSel.
const std::vector<int> kDefaultAvailable = {0, Cmd::kOpenUrl, Cmd::kClose, Cmd::kExportCd, Cmd::kExportPdf, Cmd::kSign,
    Cmd::kVerify, Cmd::kInsertSymbol, Cmd::kFindVqs, Cmd::kSndImgPane, Cmd::kHelpTopics};

struct CustomModelTest : MainBarFixture {
    void SetUp() override
    {
        SetUpBars(true);
        model.Open("Tool");
    }
    // The layout as the next run reads it.
    std::vector<int> Stored()
    {
        // A new manager on the same store knows nothing of mgr, so what it reports was really
        // written. The layout is copied out before this manager goes away.
        CToolBarMgr next;
        Register(next, store, 0);
        return next.GetBar(IDR_MAINFRAME_BAR)->current;
    }
    CCustomModel model {&mgr};
};

TEST_F(CustomModelTest, OpensSortedOnTheRequestedOrLastBar)
{
    ASSERT_EQ(model.Bars().size(), 2u);
    EXPECT_EQ(model.Bars()[0].DisplayName(), "Bookmarks");
    EXPECT_EQ(model.Bars()[model.Selected()].ProfileName(), "Tool");
    EXPECT_EQ(model.Current(), kMainBarDefault);
    EXPECT_EQ(model.Available(), kDefaultAvailable);
    store.texts[CCustomModel::kLastBarOption] = "Book";
    // An empty request falls back to the remembered profile; an unknown name, below, ends on index
    // 0.
    model.Open("");
    EXPECT_EQ(model.Bars()[model.Selected()].ProfileName(), "Book");
    model.Open("nothing");
    EXPECT_EQ(model.Selected(), 0);
}

TEST_F(CustomModelTest, EditsChangeTheToolbarAndTheStoredLayoutAtOnce)
{
    struct Step {
        const char* what;
        std::function<void()> run;
        std::vector<int> current;
    };
    std::vector<int> cur = kMainBarDefault;
    // Each step starts from the layout the one before it left. DropOnCurrent takes the row to
    // insert before, the source row and whether the source is the same list. The insert row counts
    // the dragged item as still in place: with 4 and source 0, kOpenUrl leaves row 0 and ends at
    // row 3, and with 2 and source 1 nothing moves. Move down sets no selection because adding
    // leaves the new kClose selected.
    const std::vector<Step> steps = {
        {"add after the selection",
            [&] {
                model.availableSel = 2; // Cmd::kClose
                model.currentSel = 0;
                model.Add();
            },
            {Cmd::kOpen, Cmd::kClose, Cmd::kExport, 0, Cmd::kAPauseUse, Cmd::kJump, 0, Cmd::kOptions, Cmd::kNotesPane,
                Cmd::kBookPane, 0, Cmd::kVideo, 0, Cmd::kThinView, Cmd::kFindFiles}},
        {"move down", [&] { model.MoveDown(); },
            {Cmd::kOpen, Cmd::kExport, Cmd::kClose, 0, Cmd::kAPauseUse, Cmd::kJump, 0, Cmd::kOptions, Cmd::kNotesPane,
                Cmd::kBookPane, 0, Cmd::kVideo, 0, Cmd::kThinView, Cmd::kFindFiles}},
        {"move up", [&] { model.MoveUp(); },
            {Cmd::kOpen, Cmd::kClose, Cmd::kExport, 0, Cmd::kAPauseUse, Cmd::kJump, 0, Cmd::kOptions, Cmd::kNotesPane,
                Cmd::kBookPane, 0, Cmd::kVideo, 0, Cmd::kThinView, Cmd::kFindFiles}},
        {"drop from the available list at row 0", [&] { model.DropOnCurrent(0, 1, false); },
            {Cmd::kOpenUrl, Cmd::kOpen, Cmd::kClose, Cmd::kExport, 0, Cmd::kAPauseUse, Cmd::kJump, 0, Cmd::kOptions,
                Cmd::kNotesPane, Cmd::kBookPane, 0, Cmd::kVideo, 0, Cmd::kThinView, Cmd::kFindFiles}},
        {"drop right after itself", [&] { model.DropOnCurrent(2, 1, true); },
            {Cmd::kOpenUrl, Cmd::kOpen, Cmd::kClose, Cmd::kExport, 0, Cmd::kAPauseUse, Cmd::kJump, 0, Cmd::kOptions,
                Cmd::kNotesPane, Cmd::kBookPane, 0, Cmd::kVideo, 0, Cmd::kThinView, Cmd::kFindFiles}},
        {"drop lower down", [&] { model.DropOnCurrent(4, 0, true); },
            {Cmd::kOpen, Cmd::kClose, Cmd::kExport, Cmd::kOpenUrl, 0, Cmd::kAPauseUse, Cmd::kJump, 0, Cmd::kOptions,
                Cmd::kNotesPane, Cmd::kBookPane, 0, Cmd::kVideo, 0, Cmd::kThinView, Cmd::kFindFiles}},
        {"remove onto the available list", [&] { model.DropOnAvailable(1); },
            {Cmd::kOpen, Cmd::kExport, Cmd::kOpenUrl, 0, Cmd::kAPauseUse, Cmd::kJump, 0, Cmd::kOptions, Cmd::kNotesPane,
                Cmd::kBookPane, 0, Cmd::kVideo, 0, Cmd::kThinView, Cmd::kFindFiles}},
    };
    for (const Step& s : steps) {
        s.run();
        EXPECT_EQ(model.Current(), s.current) << s.what;
        EXPECT_EQ(Built(), s.current) << s.what;
        EXPECT_EQ(Stored(), s.current) << s.what;
    }
    // Removed commands went back in resource order; the separator entry stays first.
    EXPECT_EQ(model.Available(),
        (std::vector<int> {0, Cmd::kClose, Cmd::kExportCd, Cmd::kExportPdf, Cmd::kSign, Cmd::kVerify,
            Cmd::kInsertSymbol, Cmd::kFindVqs, Cmd::kSndImgPane, Cmd::kHelpTopics}));
    // kOpen sits at row 0 and goes back ahead of kClose, right after the separator entry, because
    // the available list keeps resource order.
    model.currentSel = 0;
    model.Remove();
    EXPECT_EQ(model.Available()[1], Cmd::kOpen);
    model.availableSel = 0; // the separator is copied, not moved
    // With no row selected the entry goes in at the top.
    model.currentSel = -1;
    model.Add();
    EXPECT_EQ(model.Current()[0], 0);
    EXPECT_EQ(model.Available()[0], 0);
}

TEST_F(CustomModelTest, RestoreDefaultAndTheRestoreRule)
{
    EXPECT_FALSE(model.CanRestore());
    model.SetCompanionShown(false);
    EXPECT_TRUE(model.CanRestore()); // the hidden companion alone allows it
    model.currentSel = 0;
    model.Remove();
    EXPECT_TRUE(model.CanRestore());
    // Restoring also shows the companion again, after which nothing differs from the default and
    // CanRestore turns false.
    model.RestoreDefault();
    EXPECT_EQ(model.Current(), kMainBarDefault);
    EXPECT_EQ(Stored(), kMainBarDefault);
    EXPECT_TRUE(model.IsCompanionShown());
    EXPECT_FALSE(model.CanRestore());
}

TEST_F(CustomModelTest, AChangeShowsAHiddenToolbarAndItsCompanion)
{
    model.SetBarVisible(false);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(companion->isHidden());
    model.currentSel = 0;
    model.MoveDown();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_FALSE(companion->isHidden());
}

TEST_F(CustomModelTest, ClosingGivesABareToolbarItsDefaultsHiddenAndRemembersTheBar)
{
    // Two layouts count as bare: no items at all, and a lone separator.
    const std::vector<std::vector<int>> bare = {{}, {0}};
    for (const auto& left : bare) {
        model.Open("Tool");
        while (!model.Current().empty()) {
            model.currentSel = 0;
            model.Remove();
        }
        // Row 0 of the available list is the separator, so this builds the {0} case.
        if (!left.empty())
            model.MoveToCurrent(0, 0);
        model.Close();
        EXPECT_EQ(mgr.GetBar(IDR_MAINFRAME_BAR)->current, kMainBarDefault);
        EXPECT_TRUE(bar->isHidden());
        EXPECT_EQ(Stored(), kMainBarDefault);
        EXPECT_EQ(store.texts[CCustomModel::kLastBarOption], "Tool");
        // Closing hid the bar; showing it again lets the second round start from a visible one.
        mgr.ShowBar(IDR_MAINFRAME_BAR, true);
    }
}

TEST_F(CustomModelTest, DescriptionFollowsTheActiveList)
{
    model.currentSel = 2; // separator
    EXPECT_EQ(model.Description(), "");
    model.currentActive = false;
    model.availableSel = 1;
    const CToolBarItem& copy = model.Bars()[model.Selected()];
    EXPECT_EQ(model.Description(), copy.GetTipText(Cmd::kOpenUrl) + ": " + copy.GetDescText(Cmd::kOpenUrl));
}

} // namespace
