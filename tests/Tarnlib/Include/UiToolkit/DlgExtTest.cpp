/*
 * Runs dialogs built on CDlgExt in a live Qt application and checks how they save and restore
 * placement, change font, clear the owner's pointer and treat their parent. DoModal blocks, so a
 * test first queues CloseModalSoon; its timer fires inside the dialog's own event loop, runs the
 * test's action and accepts the dialog. Placement travels from one dialog object to the next
 * through CAppProfile, under the section name that the dialog sets on itself. The last tests call
 * the placement and shift functions directly, with fixed numbers.
 */
#include "AppProfile.h"
#include "DlgCtrlShift.h"
#include "DlgExt.h"
#include "MultiDisplay.h"
#include "UiTestApp.h"
#include "TempConfigRoot.h"
#include "WndPlacement.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A dialog built with a layout, as the program's dialogs are.
class NameDlg : public CDlgExt {
public:
    explicit NameDlg(QWidget* parent = nullptr, int fontSize = 0) : CDlgExt(parent, fontSize) { Build(); }
    // The base gets the address of the caller's pointer, so that variable must live at least as
    // long as the dialog is open.
    NameDlg(NameDlg** owner, QWidget* parent) : CDlgExt(owner, parent) { Build(); }
    QLineEdit* edit = nullptr;

private:
    void Build()
    {
        auto* l = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        l->addWidget(edit);
        // Every NameDlg uses this one section, which is how a second object finds the place the
        // first one left.
        placementSection = "Test\\NameDlg";
        restorePos = 1;
    }
};

class DlgExtTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        // The callbacks outlive a single test, so each test starts without them and sets its own
        // if it needs them.
        SetPlacementCallbacks(nullptr, nullptr, nullptr);
    }
    // A test may have registered a pointer to its local CMultiDisplay, which is gone by now.
    void TearDown() override { SetPlacementCallbacks(nullptr, nullptr, nullptr); }

    // Ends the next modal dialog once it is shown, after the action.
    static void CloseModalSoon(std::function<void(QDialog*)> before = nullptr)
    {
        // The timer fires only once an event loop runs, so this must be called before DoModal. The
        // action is captured by value because this function has returned by then.
        QTimer::singleShot(0, [before] {
            (void)QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
            // Null when no modal dialog came up within the five seconds.
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            // The action runs while the dialog is still open, so a move or resize made here is
            // what closing saves.
            if (before)
                before(d);
            d->accept();
        });
    }

    QRect Work() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // Built with the fixture, so it is in place before SetUp and new for each test.
    TempConfigRoot root;
};

} // namespace

TEST_F(DlgExtTest, ReopensWhereItWasClosed)
{
    // Offsets from the work area's corner keep the target clear of a panel at the left or top.
    const QRect target(Work().x() + 120, Work().y() + 90, 340, 210);
    {
        NameDlg dlg;
        CloseModalSoon([&](QDialog* d) {
            d->move(target.topLeft());
            d->resize(target.size());
        });
        EXPECT_EQ(dlg.DoModal(), QDialog::Accepted);
    }
    // The default of -1 makes a key that was not written show up as a failure.
    EXPECT_EQ(CAppProfile::GetProfileInt("Test\\NameDlg", "PosX", -1), target.x());
    EXPECT_EQ(CAppProfile::GetProfileInt("Test\\NameDlg", "Width", -1), target.width());
    NameDlg again;
    QRect seen;
    // Position and size are read the same way the first run set them with move and resize, so
    // window borders don't enter the comparison.
    CloseModalSoon([&](QDialog* d) { seen = QRect(d->pos(), d->size()); });
    again.DoModal();
    EXPECT_EQ(seen, target);
}

TEST_F(DlgExtTest, MonitorNoLongerPresentKeepsThePrimaryDefault)
{
    CMultiDisplay displays;
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    ScreenDesc s;
    s.name = "DP-1";
    s.geometry = primary;
    s.available = Work();
    s.primary = true;
    displays.EnumScreens({s}, "/nonexistent");
    // The last argument is handed over as the callbacks' context, so displays is declared before
    // the dialog and outlives it.
    SetPlacementCallbacks(&CMultiDisplay::PlacementMonitorId, &CMultiDisplay::PlacementMonitorRect, &displays);
    // Saved on a second monitor to the right that is gone now.
    const std::string sec = "Test\\NameDlg";
    // On a primary screen 800 wide starting at 0, right() is 799 and the saved x is 999, past its
    // edge.
    CAppProfile::WriteProfileInt(sec, "PosX", primary.right() + 200);
    CAppProfile::WriteProfileInt(sec, "PosY", 100);
    CAppProfile::WriteProfileInt(sec, "Width", 300);
    CAppProfile::WriteProfileInt(sec, "Height", 200);
    CAppProfile::WriteProfileString(sec, "Monitor", "HDMI-2#GONE");
    NameDlg dlg;
    QRect seen;
    CloseModalSoon([&](QDialog* d) { seen = d->frameGeometry(); });
    dlg.DoModal();
    EXPECT_TRUE(Work().contains(seen.center())) << seen.x() << "," << seen.y();
    // Saving records our id of the primary monitor.
    EXPECT_EQ(CAppProfile::GetProfileString(sec, "Monitor", ""), "DP-1");
}

TEST_F(DlgExtTest, ChoosePlacementRules)
{
    const QRect area(0, 0, 1920, 1040);
    const QRect current(100, 100, 300, 200);
    SavedPlacement s;
    s.hasX = s.hasY = s.hasWidth = s.hasHeight = true;
    s.x = 500;
    s.y = 400;
    s.width = 640;
    s.height = 480;
    EXPECT_EQ(ChoosePlacement(current, s, true, true, area), QRect(500, 400, 640, 480));
    // The third argument allows the saved position and the fourth the saved size: here the corner
    // stays at 100, 100 and only 640 x 480 is taken.
    EXPECT_EQ(ChoosePlacement(current, s, false, true, area), QRect(100, 100, 640, 480));
    EXPECT_EQ(ChoosePlacement(current, s, true, false, area), QRect(500, 400, 300, 200));
    SavedPlacement off = s;
    off.x = 5000; // off every screen
    // A result outside the area is dropped as a whole, so the valid saved size is not used either.
    EXPECT_EQ(ChoosePlacement(current, off, true, true, area), current);
    SavedPlacement garbage = s;
    garbage.width = -7;
    garbage.height = 0;
    // A width of -7 and a height of 0 count as not saved, while the position still applies.
    EXPECT_EQ(ChoosePlacement(current, garbage, true, true, area), QRect(500, 400, 300, 200));
    SavedPlacement huge = s;
    huge.width = 100000;
    EXPECT_EQ(ChoosePlacement(current, huge, true, true, area), current);
    // A default-constructed placement holds nothing to restore.
    SavedPlacement none;
    EXPECT_EQ(ChoosePlacement(current, none, true, true, area), current);
}

TEST_F(DlgExtTest, MaxIsReportedButNotApplied)
{
    CAppProfile::WriteProfileInt("Test\\Max", "Max", 1);
    QWidget w;
    // The saved flag comes back as the return value and the widget is left as it is; a section
    // that doesn't exist gives 0.
    EXPECT_EQ(RestoreWndPlacement(&w, "Test\\Max", true, true), 1);
    EXPECT_FALSE(w.isMaximized());
    EXPECT_EQ(RestoreWndPlacement(&w, "Test\\NoSuchSection", true, true), 0);
}

TEST_F(DlgExtTest, FontSizeRebuildKeepsTheValues)
{
    NameDlg dlg(nullptr, 0);
    dlg.edit->setText("kept");
    const int before = dlg.font().pointSize();
    dlg.SetFontSize(before + 4);
    EXPECT_EQ(dlg.font().pointSize(), before + 4);
    // The child must take the new size as well, not just the dialog.
    EXPECT_EQ(dlg.edit->font().pointSize(), before + 4);
    EXPECT_EQ(dlg.edit->text(), "kept");

    // Here the size comes in through the constructor, and the text typed before DoModal has to
    // survive until after the run.
    NameDlg modal(nullptr, before + 2);
    modal.edit->setText("also kept");
    int shownSize = 0;
    CloseModalSoon([&](QDialog* d) { shownSize = d->font().pointSize(); });
    modal.DoModal();
    EXPECT_EQ(shownSize, before + 2);
    EXPECT_EQ(modal.edit->text(), "also kept");
}

TEST_F(DlgExtTest, ModelessCloseClearsTheOwnersPointer)
{
    NameDlg* open = nullptr;
    open = new NameDlg(&open, nullptr);
    // Tracks the object itself, whereas open is only the owner's variable and is cleared earlier.
    QPointer<NameDlg> watch = open;
    open->show();
    open->reject();
    // The variable is null as soon as reject returns; the object may take some turns of the event
    // loop to go.
    EXPECT_EQ(open, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 5000));

    NameDlg* viaOk = nullptr;
    viaOk = new NameDlg(&viaOk, nullptr);
    viaOk->show();
    viaOk->accept();
    EXPECT_EQ(viaOk, nullptr);
}

TEST_F(DlgExtTest, HiddenParentIsDisabledDuringTheRunAndRestored)
{
    QWidget owner;
    NameDlg dlg(&owner);
    // These start as the opposite of what is expected, so the test fails if the action never runs.
    bool ownerEnabledDuring = true;
    QWidget* parentDuring = &owner;
    bool shown = false;
    CloseModalSoon([&](QDialog* d) {
        ownerEnabledDuring = owner.isEnabled();
        parentDuring = d->parentWidget();
        shown = d->isVisible();
    });
    dlg.DoModal();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(ownerEnabledDuring);
    // The dialog has no parent during the run and gets it back afterwards.
    EXPECT_EQ(parentDuring, nullptr);
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_EQ(dlg.parentWidget(), &owner);
}

TEST_F(DlgExtTest, ShiftDecisions)
{
    // Collapsing the band 100..150 (dy -50): inside hidden, below moved up, above kept.
    EXPECT_TRUE(ShiftDecisionFor(110, 140, 150, -50, true, 0).hide);
    EXPECT_FALSE(ShiftDecisionFor(110, 140, 150, -50, true, 0).move);
    EXPECT_TRUE(ShiftDecisionFor(160, 180, 150, -50, true, 0).move);
    EXPECT_FALSE(ShiftDecisionFor(20, 40, 150, -50, true, 0).move);
    // With the hide flag off, a control inside the band stays visible.
    EXPECT_FALSE(ShiftDecisionFor(110, 140, 150, -50, false, 0).hide);
    // Mode 1 hides by the top alone.
    EXPECT_TRUE(ShiftDecisionFor(120, 200, 150, -50, true, 1).hide);
    // Mode 0 needs the whole control inside the band, and this one reaches 200, past the edge at
    // 150.
    EXPECT_FALSE(ShiftDecisionFor(120, 200, 150, -50, true, 0).hide);

    QWidget dlg;
    dlg.resize(300, 300);
    auto* a = new QWidget(&dlg);
    a->setGeometry(10, 110, 50, 30);
    auto* b = new QWidget(&dlg);
    b->setGeometry(10, 200, 50, 30);
    dlg.show();
    // The edge is passed in global coordinates, so it is mapped after the dialog is shown.
    const int y = dlg.mapToGlobal(QPoint(0, 150)).y();
    // The first control, 110 to 140, lies in the band and is hidden. The second goes from 200 to
    // 150 and the dialog shrinks from 300 to 250.
    ShiftDlgCtrls(&dlg, y, -50, {}, true, true, 0);
    EXPECT_TRUE(a->isHidden());
    EXPECT_EQ(b->y(), 150);
    EXPECT_EQ(dlg.height(), 250);
}
