/*
 * Tests the rules of the options dialog itself, above all the order inside Apply. General refusals
 * come first, then the shown page is asked whether it may be left, then pages save into the
 * dialog's working copy. After that the copy goes into the application's options and the host
 * writes them to the store. Each test makes one of these steps fail through a switch of the fake
 * host and checks that no later step has happened. The others cover the remembered page, the tree,
 * help and the dialog's results.
 */
#include "OptDlgRun.h"
#include "OptHotKey.h"
#include "OptSpeed.h"
#include "OptTestHost.h"
#include "RegNode.h"
#include "RegValue.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The second pass takes up events that were posted while the first was being handled.
void Drain()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Changes the speed page's faster step in the dialog's working copy.
void EditPlusStep(COpt& dlg, const char* text)
{
    dlg.SelectPage(COpt::kSpeed);
    auto* page = qobject_cast<COptSpeed*>(dlg.PageAt(COpt::kSpeed));
    // This leaves the helper and not the calling test, which goes on with its own checks.
    ASSERT_NE(page, nullptr);
    page->PlusEdit()->setText(text);
    // QLineEdit sends no textEdited for setText, so the change is marked by hand.
    page->MarkModified();
}

// Every page gets the room its rows need, and the dialog opens at the size of its largest
// page: choosing a page neither presses its rows together nor makes the dialog grow.
TEST_F(OptDlgTest, EachShownPageHasTheRoomItsRowsNeed)
{
    COpt& d = Open();
    d.show();
    Drain();
    // Taken after the events have run, when the layout has settled; each page is then compared
    // with this size.
    const QSize opened = d.size();
    // The docket page is missing from the list because the fake that stands for it has no rows.
    for (int i : {COpt::kPlay, COpt::kSpeed, COpt::kStartup, COpt::kHotKey, COpt::kFCtrl, COpt::kGen, COpt::kSecur}) {
        d.SelectPage(i);
        Drain();
        QWidget* page = d.PageAt(i);
        ASSERT_NE(page, nullptr) << i;
        ASSERT_TRUE(page->isVisible()) << i;
        EXPECT_GE(page->height(), page->minimumSizeHint().height()) << "page " << i;
        EXPECT_GE(page->width(), page->minimumSizeHint().width()) << "page " << i;
        EXPECT_EQ(d.height(), opened.height()) << "page " << i;
        EXPECT_EQ(d.width(), opened.width()) << "page " << i;
    }
}

TEST_F(OptDlgTest, ApplyStoresTheWorkingCopySoThatItSurvivesARestart)
{
    COpt& d = Open();
    EditPlusStep(d, "0.7");
    EXPECT_TRUE(d.ApplyButton()->isEnabled());
    EXPECT_EQ(host.app.GetOptDouble("PlaySpeedPlus"), 0.5); // nothing before Apply
    ASSERT_TRUE(d.Apply());
    EXPECT_FALSE(d.ApplyButton()->isEnabled());
    EXPECT_EQ(host.app.GetOptDouble("PlaySpeedPlus"), 0.7);
    // A second option set read from the store, so 0.7 can come only from what Apply wrote there.
    // This works because SetUp has switched the host's persist on.
    CMainOpt reread;
    ASSERT_TRUE(reread.ReadRegOpt(kProduct, Hkcu()));
    EXPECT_EQ(reread.GetOptDouble("PlaySpeedPlus"), 0.7);
}

TEST_F(OptDlgTest, RefusalsBeforeAnyPageIsAsked)
{
    struct Case {
        bool readOnly, canWrite, multi;
        size_t errors, boxes;
        const char* point;
    };
    // A read-only dialog refuses without a word, a missing permission gives an error with its
    // point, and a second running instance gives a message box.
    const Case cases[] = {
        {true, true, false, 0, 0, nullptr},
        {false, false, false, 1, 0, COpt::kSiteNoWrite},
        {false, true, true, 0, 1, nullptr},
    };
    for (const Case& c : cases) {
        host.canWrite = c.canWrite;
        host.multi = c.multi;
        host.errors.clear();
        host.points.clear();
        host.boxes.clear();
        COpt& d = Open(c.readOnly);
        EditPlusStep(d, "0.7");
        EXPECT_FALSE(d.Apply());
        // Only the read-only mode disables the buttons. The other two refusals show up when Apply
        // is called.
        EXPECT_EQ(d.OkButton()->isEnabled(), !c.readOnly);
        EXPECT_EQ(d.ApplyButton()->isEnabled(), !c.readOnly);
        EXPECT_EQ(host.errors.size(), c.errors);
        EXPECT_EQ(host.boxes.size(), c.boxes);
        if (c.point) {
            EXPECT_NE(host.points.at(0).find(c.point), std::string::npos) << host.points.at(0);
        }
        if (c.multi) {
            EXPECT_NE(host.boxes.at(0).find("only one instance"), std::string::npos);
        }
        // Each Open() makes a new fake page, so these counts belong to this row. A sum of 0 means
        // that no page was asked to leave or to save.
        EXPECT_EQ(host.nota->leaveCalls.size() + size_t(host.nota->saves), 0u);
        EXPECT_EQ(host.saves, 0);
        EXPECT_EQ(host.app.GetOptDouble("PlaySpeedPlus"), 0.5);
    }
}

TEST_F(OptDlgTest, ShownPageThatWillNotLeaveStopsApply)
{
    COpt& d = Open();
    EditPlusStep(d, "0.7");
    // The refusing page has to be the shown one, as that is the page Apply asks.
    d.SelectPage(COpt::kNota);
    host.nota->leaveOk = false;
    EXPECT_FALSE(d.Apply());
    // The argument is 1 when leaving is asked for by Apply and 0 when another page is chosen in
    // the tree.
    EXPECT_EQ(host.nota->leaveCalls, std::vector<int> {1});
    EXPECT_EQ(host.saves, 0);
    EXPECT_EQ(host.app.GetOptDouble("PlaySpeedPlus"), 0.5);
}

TEST_F(OptDlgTest, FailingSaveShowsThatPageAndCopiesNothingUntilTheNextApply)
{
    COpt& d = Open();
    EditPlusStep(d, "0.7");
    host.nota->saveOk = false;
    EXPECT_FALSE(d.Apply());
    EXPECT_EQ(d.CurPage(), COpt::kNota);
    // The tree has to follow when the dialog turns to the failing page. Each item carries its page
    // number in UserRole.
    EXPECT_EQ(d.Tree()->currentItem()->data(0, Qt::UserRole).toInt(), COpt::kNota);
    // The speed page had no objection, yet its value stays out of the application's options, since
    // they change only when every page has saved.
    EXPECT_EQ(host.app.GetOptDouble("PlaySpeedPlus"), 0.5);
    EXPECT_EQ(host.saves, 0);
    EXPECT_TRUE(host.errors.empty());
    Drain(); // the page's error is shown once the dialog is back in its loop
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], "page refused");
    // The speed page was saved into the working copy already: the next Apply carries it.
    host.nota->saveOk = true;
    EXPECT_TRUE(d.Apply());
    EXPECT_EQ(host.app.GetOptDouble("PlaySpeedPlus"), 0.7);
}

TEST_F(OptDlgTest, FailingStoreWriteStillCompletesTheApply)
{
    COpt& d = Open();
    EditPlusStep(d, "0.7");
    // The write comes after the application's options have been changed. Its failure is reported
    // but nothing is taken back, so 0.7 stays in use and Apply returns true.
    host.saveOk = false;
    EXPECT_TRUE(d.Apply());
    EXPECT_TRUE(d.IsApplied());
    EXPECT_EQ(host.app.GetOptDouble("PlaySpeedPlus"), 0.7);
    ASSERT_EQ(host.points.size(), 1u);
    EXPECT_NE(host.points[0].find(COpt::kSiteWriteFailed), std::string::npos);
}

TEST_F(OptDlgTest, OkWithoutAChangeStillWrites)
{
    COpt& d = Open();
    d.accept();
    EXPECT_EQ(d.result(), kIdOk);
    EXPECT_EQ(host.saves, 1);
}

TEST_F(OptDlgTest, CancelAfterApplyReportsOkAndDropsLaterChanges)
{
    COpt& d = Open();
    EditPlusStep(d, "0.7");
    ASSERT_TRUE(d.Apply());
    // This change gets only as far as the working copy, which reject() drops. The result is still
    // OK, so the caller learns that options were applied.
    EditPlusStep(d, "0.9");
    d.reject();
    EXPECT_EQ(d.result(), kIdOk);
    EXPECT_EQ(host.app.GetOptDouble("PlaySpeedPlus"), 0.7);
    // Whether something was applied belongs to one dialog, so a new one that is cancelled reports
    // Cancel.
    COpt& again = Open();
    again.reject();
    EXPECT_EQ(again.result(), kIdCancel);
}

TEST_F(OptDlgTest, LastPageIsRememberedAndOutOfRangeOpensTheFirst)
{
    // The pages are numbered from 0 to 7, so -1 and 8 lie just outside on either side.
    for (int stored : {-1, 8, 100}) {
        host.app.SetOptInt("ViewOptLastPage", stored);
        COpt& d = Open();
        EXPECT_EQ(d.CurPage(), 0) << stored;
    }
    host.app.SetOptInt("ViewOptLastPage", COpt::kGen);
    Open();
    EXPECT_EQ(dlg->CurPage(), COpt::kGen);
    // The position of a top-level item equals its page number. The page is stored when the dialog
    // is destroyed, so no Apply is needed.
    dlg->Tree()->setCurrentItem(dlg->Tree()->topLevelItem(COpt::kSecur));
    dlg.reset();
    EXPECT_EQ(host.app.GetOptInt("ViewOptLastPage"), COpt::kSecur);
}

TEST_F(OptDlgTest, PageRefusingToLeaveKeepsTheTreeSelection)
{
    COpt& d = Open();
    d.Tree()->setCurrentItem(d.Tree()->topLevelItem(COpt::kNota));
    ASSERT_EQ(d.CurPage(), COpt::kNota);
    host.nota->leaveOk = false;
    // The tree has already moved to the new item when the page refuses, so the dialog must set the
    // selection back. That way back must not ask the page a second time, hence the single entry in
    // leaveCalls.
    d.Tree()->setCurrentItem(d.Tree()->topLevelItem(COpt::kSpeed));
    EXPECT_EQ(d.CurPage(), COpt::kNota);
    EXPECT_EQ(d.Tree()->currentItem()->data(0, Qt::UserRole).toInt(), COpt::kNota);
    EXPECT_EQ(host.nota->leaveCalls, std::vector<int> {0});
}

TEST_F(OptDlgTest, WithoutPlaybackDevicesTheFirstPageIsTheInfoPage)
{
    // Must be set before the dialog is opened, because the kind of the first page depends on the
    // device list.
    host.noWaves = true;
    COpt& d = Open();
    COptExt* first = d.PageAt(COpt::kPlay);
    ASSERT_NE(first, nullptr);
    // Exactly the base class, which shows a text and has no defaults button.
    EXPECT_EQ(first->metaObject(), &COptExt::staticMetaObject);
    EXPECT_EQ(first->DefaultsButton(), nullptr);
    ASSERT_NE(first->InfoLabel(), nullptr);
    EXPECT_EQ(first->InfoLabel()->text(), "There are no playback devices on your computer.");
    EXPECT_TRUE(first->isVisible() || !d.isVisible());
}

TEST_F(OptDlgTest, HelpOpensTheShownPagesTopic)
{
    COpt& d = Open();
    d.SelectPage(COpt::kSpeed);
    for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->text() == "Help")
            b->click();
    // The context is 0x20000 plus the speed page's number 133.
    EXPECT_EQ(host.help, std::vector<unsigned> {0x20000 + 133});
}

TEST_F(OptDlgTest, EntryPointRunsTheDialogAndDropsTheTestListener)
{
    // ShowOptionsDialog returns only after its dialog has closed, so the closing is queued
    // beforehand and runs inside the dialog's loop. The dialog is not handed out and has to be
    // found among the top-level widgets.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<COpt*>(w))
                d->accept();
    });
    const OptDlgResult r = ShowOptionsDialog(nullptr, host, false);
    EXPECT_EQ(r.result, kIdOk);
    EXPECT_FALSE(r.hotKeysChanged);
    EXPECT_EQ(host.saves, 1);
    // The listener is dropped at the end even though this test set up no foot control.
    ASSERT_EQ(host.foot.disconnects.size(), 1u);
    EXPECT_EQ(host.foot.disconnects[0], std::make_pair(0, 1));
}

} // namespace

namespace {

TEST_F(OptDlgTest, ReadOnlyActiveProfileIsNotSaved)
{
    CRegNode opts;
    opts.Add(std::make_unique<CRegValue>("PlayVolume", 5));
    CRegNode prof;
    prof.Add(std::make_unique<CRegValue>("NameProf", "Court"));
    prof.Add(std::make_unique<CRegValue>("ReadProf", 1));
    prof.Add(std::make_unique<CRegValue>("Options", opts));
    CRegNode top;
    top.Add(std::make_unique<CRegValue>("1", prof));
    // The number names the subnode "1" above, which makes that profile the active one.
    top.Add(std::make_unique<CRegValue>("ActiveProf", 1));
    ASSERT_EQ(top.WriteReg(Hkcu(), (std::string(kProduct) + "\\Profiles").c_str()), 0u);
    // SetUp read the options before this profile was written, so they have to be read again.
    ASSERT_TRUE(host.app.ReadRegOpt(kProduct, Hkcu()));
    ASSERT_EQ(host.app.GetActiveProfId(), 1);
    COpt& d = Open();
    EditPlusStep(d, "0.7");
    EXPECT_FALSE(d.Apply());
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0],
        "The changes of \"Court\" profile can not be saved. The \"read-only\" parameter of profile is set to \"on\".");
    EXPECT_NE(host.points[0].find(COpt::kSiteProfReadOnly), std::string::npos);
    // The profile is checked before any page saves.
    EXPECT_EQ(host.nota->saves, 0);
    EXPECT_EQ(host.saves, 0);
}

} // namespace
