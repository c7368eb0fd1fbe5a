/*
 * Drives the foot-control page of the options dialog against a fake foot map and checks which page
 * variant appears, which device it picks and what reaches the stored options. A test first fills
 * host.foot and the application's options, then opens the dialog, which takes its own working copy
 * of them. Edits stay in that copy until Apply succeeds. The last tests go on to the wizard and
 * the pedal functions dialog, which hand their values back to the page's fields.
 */
#include "OptFCtrl.h"
#include "OptFCtrlErr.h"
#include "OptFCtrlNo.h"
#include "OptTestHost.h"
#include "PedalFunc.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The device kind sits from bit 24 up and the low bits are left for the device's number, so
// kJoystick | 2 and kJoystick | 7 are two devices of one kind.
constexpr int kJoystick = kFCtrlKindJoystick << 24;
constexpr int kHidPedal = 3 << 24;

class FootPageTest : public OptDlgTest {
protected:
    void Configure(bool enabled, int code, const std::string& name)
    {
        // These go into the application's options, not into an open dialog, so a test calls this
        // before the dialog is opened.
        host.app.SetOptBool("FCEnable", enabled);
        host.app.SetOptInt("FCDevMainID", code);
        host.app.SetOptStr("FCDevName", name);
    }
    COptExt* FootPage()
    {
        // An open dialog is reused. A test that changes the setup must reset dlg first, or it gets
        // the page built from the old setup.
        if (!dlg)
            Open();
        dlg->SelectPage(COpt::kFCtrl);
        return dlg->PageAt(COpt::kFCtrl);
    }
    // The pedals use slots 1 to 3 of the array; slot 0 belongs to no pedal and is left out.
    std::vector<int> Funcs(const COptFCtrl* p) { return {p->m_pedalFunc[1], p->m_pedalFunc[2], p->m_pedalFunc[3]}; }
};

TEST_F(FootPageTest, PageVariantFollowsTheDevicesAndTheTestConnection)
{
    struct Case {
        bool enabled;
        bool found;
        bool redirect;
        int status;
        const QMetaObject* page;
    };
    // A status other than 0 leads to the trouble page when the control is enabled. With the
    // control off, a found device or the redirect is enough for the normal page, and with neither
    // the page without devices comes up.
    const Case cases[] = {
        {false, false, false, 0, &COptFCtrlNo::staticMetaObject},
        {false, true, false, 0, &COptFCtrl::staticMetaObject},
        {false, false, true, 0, &COptFCtrl::staticMetaObject},
        {true, true, false, 0, &COptFCtrl::staticMetaObject},
        {true, true, false, 4, &COptFCtrlErr::staticMetaObject},
    };
    for (const Case& c : cases) {
        // The host outlives the five dialogs, so devices found in one row must be cleared for the
        // next, while listings goes on counting across all rows.
        host.foot.found.clear();
        if (c.found)
            host.foot.found.push_back({kHidPedal, "USB pedal"});
        host.redirect = c.redirect;
        // The fake copies this into a connection when it is made, so it has to be set before the
        // dialog connects.
        host.foot.statusOfNew = c.status;
        Configure(c.enabled, kHidPedal, "USB pedal");
        // Without the reset FootPage() would return the page of the first row each time.
        dlg.reset();
        COptExt* page = FootPage();
        ASSERT_NE(page, nullptr);
        // Comparing meta objects tells the exact class, where a cast would also accept a derived
        // one.
        EXPECT_EQ(page->metaObject(), c.page) << c.enabled << c.found << c.redirect << c.status;
    }
    EXPECT_EQ(host.foot.listings, 4); // the list is taken once per dialog, only for working devices
}

TEST_F(FootPageTest, TroublePageTellsTheStatusAndGivingUpRebuildsTheEntry)
{
    host.foot.found = {{kHidPedal, "USB pedal"}};
    host.foot.statusOfNew = 4;
    Configure(true, kHidPedal, "USB pedal");
    auto* err = qobject_cast<COptFCtrlErr*>(FootPage());
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->StatusLabel()->text(), "The program cannot connect to the specified foot control.");
    EXPECT_EQ(err->DeviceEdit()->text(), "USB pedal");
    // The part after the empty line is the text the fake's GetFCtrlStatus sets for a status other
    // than 0.
    EXPECT_EQ(
        err->Error().GetText(), "The program cannot connect to the specified foot control.\r\n\r\ndevice said no");
    // The id is kept here because giving up releases the connection. Putting the same id into
    // viewFCtrlId shows that the host's view is reset to 0 along with it.
    const int testId = dlg->m_nFCtrlId;
    host.viewFCtrlId = testId;
    err->GiveUp(true);
    // Posted work has to run before the page is fetched again. From here on err must not be used,
    // as another page object has taken its place.
    QCoreApplication::processEvents();
    EXPECT_EQ(host.viewFCtrlId, 0);
    ASSERT_FALSE(host.foot.disconnects.empty());
    EXPECT_EQ(host.foot.disconnects.back(), std::make_pair(testId, 0));
    auto* page = qobject_cast<COptFCtrl*>(dlg->PageAt(COpt::kFCtrl));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->IsModified()); // rebuilt: Apply has something to store
    EXPECT_TRUE(dlg->ApplyButton()->isEnabled());
    EXPECT_FALSE(page->EnableBox()->isChecked());
    EXPECT_TRUE(host.app.GetOptBool("FCEnable")); // only the working copy so far
    ASSERT_TRUE(dlg->Apply());
    EXPECT_FALSE(host.app.GetOptBool("FCEnable"));
}

TEST_F(FootPageTest, AbsentDeviceIsReplacedByTheFirstFoundOne)
{
    host.foot.found = {{kJoystick | 2, "Foot Switch"}, {kHidPedal, "USB pedal"}};
    // Connecting now returns 0, so the page has to choose from the found list. The stored device
    // matches neither entry by number or name, and the first entry is taken.
    host.foot.refuse = true;
    Configure(true, kJoystick | 7, "Old Switch");
    auto* p = qobject_cast<COptFCtrl*>(FootPage());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_devName, "Foot Switch");
    EXPECT_EQ(p->DeviceCombo()->currentIndex(), 0);
    p->MarkModified();
    ASSERT_TRUE(dlg->Apply());
    EXPECT_EQ(host.app.GetOptStr("FCDevName"), "Foot Switch");
    EXPECT_EQ(host.app.GetOptInt("FCDevMainID"), kJoystick | 2);
    // A joystick is found again by its name whatever its number became.
    Configure(true, kJoystick | 9, "usb PEDAL");
    // The stored name "usb PEDAL" with number 9 matches "USB Pedal" with number 3, so letter case
    // does not count. Index 1 rules out the fallback to the first device.
    host.foot.found = {{kJoystick | 2, "Foot Switch"}, {kJoystick | 3, "USB Pedal"}};
    dlg.reset();
    auto* again = qobject_cast<COptFCtrl*>(FootPage());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->DeviceCombo()->currentIndex(), 1);
}

TEST_F(FootPageTest, VirtualModeKeepsTheDeviceAndSwitchesOff)
{
    host.redirect = true;
    // Stored as enabled, so the false read after Apply must come from the page, while the device's
    // name and code have to come through unchanged.
    Configure(true, kHidPedal, "USB pedal");
    host.foot.refuse = true;
    auto* p = qobject_cast<COptFCtrl*>(FootPage());
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->IsVirtual());
    EXPECT_FALSE(p->EnableBox()->isEnabled());
    EXPECT_FALSE(p->EnableBox()->isChecked());
    EXPECT_TRUE(p->PedalCombo()->isEnabled());
    EXPECT_TRUE(p->FuncButton()->isEnabled());
    p->MarkModified();
    ASSERT_TRUE(dlg->Apply());
    EXPECT_FALSE(host.app.GetOptBool("FCEnable"));
    EXPECT_EQ(host.app.GetOptStr("FCDevName"), "USB pedal");
    EXPECT_EQ(host.app.GetOptInt("FCDevMainID"), kHidPedal);
}

TEST_F(FootPageTest, PedalCountRulesAndDefaults)
{
    host.foot.found = {{kHidPedal, "USB pedal"}};
    auto* p = qobject_cast<COptFCtrl*>(FootPage());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_numbPedal, 3);
    EXPECT_EQ(Funcs(p), (std::vector<int> {1, 6, 4}));
    EXPECT_EQ(p->m_backStep, 5);
    EXPECT_EQ(p->m_forwStep, 5);
    EXPECT_EQ(p->m_stopStep, 2);
    EXPECT_EQ(p->m_forwBack, 0);
    EXPECT_EQ(p->m_backSpeed, 1.5);
    EXPECT_EQ(p->m_forwSpeed, 1.5);
    // The argument is a row of the count list: 0 stands for two pedals and 1 for three. Going to
    // two pedals changes the third slot from 4 to 6.
    p->OnPedalCount(0);
    EXPECT_EQ(Funcs(p), (std::vector<int> {1, 6, 6}));
    // Slots 1 and 3 are moved off their defaults, so the check below shows that a new count sets
    // the functions again: 5, 6, 2 become 1, 6, 4.
    p->m_pedalFunc = {0, 5, 6, 2, 0};
    p->OnPedalCount(1);
    EXPECT_EQ(Funcs(p), (std::vector<int> {1, 6, 4}));
}

TEST_F(FootPageTest, FirstEnablingOpensTheWizardOnce)
{
    host.foot.found = {{kHidPedal, "USB pedal"}, {kHidPedal | 1, "Other pedal"}};
    host.foot.wizardFinish = true;
    // The wizard answers with the second device and two pedals instead of the default three, so
    // the checks can tell its values from the page's own.
    host.foot.wizardResult = {kHidPedal | 1, "Other pedal", 2, {0, 1, 2, 3, 0}, {}, false};
    auto* p = qobject_cast<COptFCtrl*>(FootPage());
    ASSERT_NE(p, nullptr);
    // The option must not be stored yet, as that is what makes the click below a first enabling.
    ASSERT_FALSE(dlg->WorkOpt().HasOpt("FCEnable"));
    p->EnableBox()->click();
    EXPECT_EQ(host.foot.wizardRuns, 1);
    EXPECT_EQ(p->DeviceCombo()->currentIndex(), 1);
    EXPECT_EQ(p->m_numbPedal, 2);
    EXPECT_EQ(p->m_pedalEvent[2], 2);
    p->EnableBox()->click();
    // The second click switched the control off and this one switches it on again, without a
    // second wizard run.
    p->EnableBox()->click();
    EXPECT_EQ(host.foot.wizardRuns, 1);
}

TEST_F(FootPageTest, PedalFunctionsDialog)
{
    host.foot.found = {{kHidPedal, "USB pedal"}};
    auto* p = qobject_cast<COptFCtrl*>(FootPage());
    ASSERT_NE(p, nullptr);
    {
        CPedalFunc d(p, *p, host);
        // Functions are compared through RowOfCode, so the test does not depend on the order of
        // the list's rows.
        EXPECT_EQ(d.Row(0), CPedalFunc::RowOfCode(1));
        EXPECT_EQ(d.Row(1), CPedalFunc::RowOfCode(6));
        EXPECT_TRUE(d.Edit(CPedalFunc::kBackStep)->isEnabled());
        EXPECT_TRUE(d.Edit(CPedalFunc::kStopStep)->isEnabled());
        EXPECT_TRUE(d.Edit(CPedalFunc::kForwSpeed)->isEnabled());
        EXPECT_FALSE(d.Edit(CPedalFunc::kBackSpeed)->isEnabled());
        // Function 1 goes with the back step and function 2 with the back speed, so changing the
        // first pedal swaps which of the two edits is enabled.
        d.SetRow(0, CPedalFunc::RowOfCode(2));
        EXPECT_TRUE(d.Edit(CPedalFunc::kBackSpeed)->isEnabled());
        EXPECT_FALSE(d.Edit(CPedalFunc::kBackStep)->isEnabled());
        // One step up from 2.95 would pass the upper limit, so the value stops at 3.
        d.Edit(CPedalFunc::kBackSpeed)->setText("2.95");
        d.Spin(false, 1);
        EXPECT_EQ(d.Edit(CPedalFunc::kBackSpeed)->text(), "3");
        // This edit is disabled now, yet accept() still checks its value, and the 9 typed later is
        // stored in the page.
        d.Edit(CPedalFunc::kBackStep)->setText("1000");
        d.accept();
        EXPECT_EQ(d.result(), 0); // stays open on a value out of range
        EXPECT_EQ(host.boxes.size(), 1u);
        d.Edit(CPedalFunc::kBackStep)->setText("9");
        d.accept();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_EQ(Funcs(p), (std::vector<int> {2, 6, 4}));
    EXPECT_EQ(p->m_backSpeed, 3.0);
    EXPECT_EQ(p->m_backStep, 9);
    // With two pedals the middle column is hidden and its function left alone.
    p->OnPedalCount(0);
    // Differs from the 6 that the count change left, so an overwritten hidden column would be
    // noticed.
    p->m_pedalFunc[2] = 5;
    CPedalFunc two(p, *p, host);
    EXPECT_FALSE(two.ColumnShown(1));
    EXPECT_FALSE(two.Edit(CPedalFunc::kForwStep)->isEnabled());
    // A row of -1 means no choice and is stored as function 0.
    two.SetRow(2, -1);
    two.accept();
    EXPECT_EQ(Funcs(p), (std::vector<int> {2, 5, 0}));
}

} // namespace
