/*
 * Follows a hot key from the page's edit through the dialog's Apply into the host's live key
 * table, the stored options and the registration with the system. Most tests run offscreen, where
 * registration is refused. For a real result one test starts this program again under Xvfb, and
 * the child process runs the single test that needs an X server.
 */
#include "KeyNames.h"
#include "ListCtrlExt.h"
#include "OptHotKey.h"
#include "OptTestHost.h"
#include "Tarnlib/Include/UiToolkit/XOtherClient.h"
#include "Tarnlib/Include/UiToolkit/XvfbRerun.h"

#include <QCheckBox>
#include <QKeySequenceEdit>
#include <QPushButton>
#include <QToolButton>
#include <iostream>

namespace {

// The high byte holds the modifiers and the low byte the key: 0x03 is Ctrl with Shift, 0x06 is
// Ctrl with Alt, and 0x54 and 0x50 are the letters T and P.
constexpr uint16_t kCtrlShiftF3 = 0x0372;
constexpr uint16_t kCtrlAltT = 0x0654;
constexpr uint16_t kCtrlAltP = 0x0650;
// Tells the child process that it is the live run, so the starting test skips itself there and the
// X server test skips itself elsewhere.
constexpr const char* kLiveVar = "HVK_OPTHOTKEY_LIVE";
// The child prints this text and the starting test hands it to RerunUnderXvfb, so both must use
// the same constant.
constexpr const char* kStarted = "OPTHOTKEY-LIVE-X-STARTED";

class HotKeyPageTest : public OptDlgTest {
protected:
    COptHotKey* OpenPage(bool use)
    {
        // Must come before Open(), since the dialog works on a copy of the options.
        host.app.SetOptBool("HKUse", use);
        Open();
        return Page<COptHotKey>(COpt::kHotKey);
    }
    QString Cell(COptHotKey* p, int row, int col) { return p->List()->topLevelItem(row)->text(col); }
};

TEST_F(HotKeyPageTest, TypedKeyGoesIntoTheSelectedRowAndReservedKeysAreRefused)
{
    COptHotKey* p = OpenPage(true);
    ASSERT_EQ(p->List()->topLevelItemCount(), 2);
    EXPECT_EQ(p->Keys()[0], FakeHost::kKeyTable[0].key);
    // The test selects no row itself, so the key lands in the first one.
    p->KeyEdit()->setKeySequence(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F3));
    EXPECT_EQ(p->Keys()[0], kCtrlShiftF3);
    EXPECT_EQ(Cell(p, 0, COptHotKey::kColKey).toStdString(), HotKeyToText(kCtrlShiftF3));
    EXPECT_TRUE(p->IsModified());
    // A reserved key does not leave the earlier one standing: Ctrl+Shift+F3 is gone from the row
    // afterwards and its key is 0.
    p->KeyEdit()->setKeySequence(QKeySequence(Qt::CTRL | Qt::Key_C));
    EXPECT_EQ(p->Keys()[0], 0);
    EXPECT_TRUE(Cell(p, 0, COptHotKey::kColKey).isEmpty());
    EXPECT_TRUE(p->KeyEdit()->keySequence().isEmpty());
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_NE(host.errors[0].find("You cannot use the <"), std::string::npos);
    EXPECT_NE(host.points[0].find(COptHotKey::kSiteNotAllowed), std::string::npos);
    EXPECT_FALSE(p->ClearButton()->isEnabled());
}

// The live table changes only once every page has agreed and the working copy is accepted.
TEST_F(HotKeyPageTest, LiveKeysWaitForTheWholeApply)
{
    COptHotKey* p = OpenPage(true);
    p->OnNewKey(kCtrlShiftF3);
    // Another page refuses to save, so Apply fails although the hot-key page itself has nothing
    // against it.
    host.nota->saveOk = false;
    EXPECT_FALSE(dlg->Apply());
    EXPECT_EQ(host.keys.GetKey(0), FakeHost::kKeyTable[0].key);
    EXPECT_EQ(host.app.GetOptIntArray("HKValue"), std::vector<int32_t> {});
    host.nota->saveOk = true;
    ASSERT_TRUE(dlg->Apply());
    EXPECT_EQ(host.keys.GetKey(0), kCtrlShiftF3);
    EXPECT_TRUE(dlg->m_bHotKeysChanged);
    const std::vector<int32_t> stored = host.app.GetOptIntArray("HKValue");
    ASSERT_EQ(stored.size(), 2u);
    // A stored value has the function's id from the key table in its upper 16 bits and the key in
    // the lower 16. Id 12 with 0x0372 gives 0x000C0372.
    EXPECT_EQ(uint32_t(stored[0]), (12u << 16) | kCtrlShiftF3);
    EXPECT_EQ(uint32_t(stored[1]), (20u << 16) | FakeHost::kKeyTable[1].key);
}

TEST_F(HotKeyPageTest, RefusedRegistrationShowsAlreadyInUse)
{
    // Offscreen there are no system-wide keys: every registration is refused.
    QWidget frame;
    host.keyWindow = &frame;
    COptHotKey* p = OpenPage(false);
    p->UseBox()->click();
    ASSERT_TRUE(dlg->Apply());
    // The state is -1 for a refused key, 0 for one that is not registered and 1 for one that is.
    EXPECT_EQ(host.keys.GetRegState(0), -1);
    EXPECT_EQ(Cell(p, 0, COptHotKey::kColStatus), "already in use");
    // Switched off: nothing is registered, the keys stay stored.
    p->UseBox()->click();
    ASSERT_TRUE(dlg->Apply());
    EXPECT_EQ(host.keys.GetRegState(0), 0);
    EXPECT_TRUE(Cell(p, 0, COptHotKey::kColStatus).isEmpty());
    EXPECT_EQ(host.app.GetOptIntArray("HKValue").size(), 2u);
    EXPECT_FALSE(p->List()->isEnabled());
}

TEST_F(HotKeyPageTest, RestoreDefaultsGivesDefaultKeysAndOnlyTheSwitchCounts)
{
    COptHotKey* p = OpenPage(true);
    p->OnClearAll();
    EXPECT_EQ(p->Keys(), std::vector<uint16_t>(2, 0));
    EXPECT_FALSE(p->ClearAllButton()->isEnabled());
    EXPECT_FALSE(p->IsDefault());
    p->RestoreDefaults();
    EXPECT_EQ(p->Keys()[0], FakeHost::kKeyTable[0].key);
    EXPECT_EQ(p->Keys()[1], FakeHost::kKeyTable[1].key);
    // The switch is off by default, so restoring the defaults also turns the hot keys off, though
    // both keys come back.
    EXPECT_EQ(p->m_hkUse, 0);
    EXPECT_TRUE(p->IsDefault());
    EXPECT_FALSE(p->DefaultsButton()->isEnabled());
}

TEST_F(HotKeyPageTest, ColumnWidthsOfMinusOneComeFromThePercentages)
{
    COptHotKey* p = OpenPage(true);
    const int w0 = p->List()->columnWidth(0), w1 = p->List()->columnWidth(1), w2 = p->List()->columnWidth(2);
    // The columns share the width as 45 to 30 to 24, so a first column of 180 pixels goes with 120
    // and 96. Two pixels are allowed for rounding.
    EXPECT_NEAR(w0 * 30.0 / 45.0, w1, 2.0);
    EXPECT_NEAR(w0 * 24.0 / 45.0, w2, 2.0);
    EXPECT_GT(w2, 50);
    p->List()->setColumnWidth(1, 77);
    // The widths are stored when the dialog is destroyed, without any Apply.
    dlg.reset();
    EXPECT_EQ(host.app.GetOptIntArray("HKListCol")[1], 77);
}

TEST(HotKeyPageXvfb, KeyHeldByAnotherClientShowsAlreadyInUse)
{
    // Keeps the child process from starting a further one.
    if (IsXvfbLiveRun(kLiveVar))
        GTEST_SKIP() << "this is the live run itself";
    // There is no fixture here to create the application, so the test does it.
    TestApp();
    const XvfbRun run = RerunUnderXvfb(kLiveVar, "HotKeyPageTest.OnXServer*", kStarted);
    if (!run.skipReason.empty())
        GTEST_SKIP() << run.skipReason;
    const std::string out = run.output.toStdString();
    // The filter picks a single test, so exactly one must have passed. A skipped test does not
    // count as failed, which is why the output is searched for that word too.
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test.")) << out;
    EXPECT_FALSE(run.output.contains("FAILED")) << out;
    EXPECT_FALSE(run.output.contains("SKIPPED")) << out;
}

TEST_F(HotKeyPageTest, OnXServerGrabbedKeyIsInUseTheOtherIsRegistered)
{
    if (!IsXvfbLiveRun(kLiveVar))
        GTEST_SKIP() << "runs on an X server started by HotKeyPageXvfb";
    // On the offscreen platform every key is refused, and the first key's status would look right
    // for the wrong reason.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    std::cout << kStarted << std::endl;
    OtherClient other;
    // The other client must hold Ctrl+Alt+T before Apply tries to register it; Ctrl+Alt+P stays
    // free.
    ASSERT_TRUE(other.Grab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, 't'));
    QWidget frame;
    frame.show();
    host.keyWindow = &frame;
    COptHotKey* p = OpenPage(true);
    p->List()->setCurrentItem(p->List()->topLevelItem(0));
    p->OnNewKey(kCtrlAltT);
    p->List()->setCurrentItem(p->List()->topLevelItem(1));
    p->OnNewKey(kCtrlAltP);
    ASSERT_TRUE(dlg->Apply());
    EXPECT_EQ(Cell(p, 0, COptHotKey::kColStatus), "already in use");
    EXPECT_EQ(Cell(p, 1, COptHotKey::kColStatus), "ok");
    EXPECT_EQ(host.keys.GetRegState(1), 1);
    // The window is a local and goes before the host does, so the keys are released while both
    // still exist.
    host.keys.UnregisterAll();
}

} // namespace
