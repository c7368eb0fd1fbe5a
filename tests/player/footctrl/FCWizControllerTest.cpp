// The wizard's decisions over the map with a fake joystick: the prompts of a two-pedal run, a
// capture stopped early, a pedal pressed twice, a busy or broken device, a read failure, Cancel,
// and the virtual foot control whose messages come from outside.
#include "FCWizTestKit.h"
#include "MessError.h"

#include <gtest/gtest.h>

namespace {

// Runs CFCWizController without its pages, over a foot control map with fake devices. A button
// state set on the fake joystick is polled by the control, whose messages reach a listener; the
// test passes them on to the controller, and a recording view keeps what the controller shows. The
// calls follow the order of the wizard: DeviceNext connects, ActActivate enters the event page,
// StartStop begins the capture and ActLeave leaves the page.
constexpr int J = kFCtrlCodeJoystick;

class FCWizCapture : public ::testing::Test {
protected:
    FCWizCapture()
    {
        WizTestApp();
        f.joy.joy = {{"USB Pedal"}};
        adapter.SetPage(&page);
        values.devCode = J;
        values.devName = "USB Pedal";
        values.numbPedal = 2;
        // Entry 0 is the device code, entries 1 to 3 are the left, middle and right pedal. Each
        // holds its button bits shifted up by 16, so a pedal that sets buttons to 3 is stored as
        // 0x30000.
        values.pedalEvent = {J, 0x10000, 0x30000, 0x20000, 0};
        // The error object is shared by all tests of the program, so an error left by an earlier
        // one has to go.
        g_MessErr.Clear();
    }

    CFCWizController Make(bool virtualFC = false, std::vector<FCtrlList> found = {{J, "USB Pedal"}})
    {
        return CFCWizController(adapter, view, values, found, virtualFC);
    }
    // Sets the buttons, polls once and hands the page's messages to the controller.
    void Press(CFCWizController& c, uint32_t buttons)
    {
        f.joy.joy[0].buttons = buttons;
        // The controller removes the control after a read failure, so Find can return null; there
        // is then nothing to poll.
        if (CFootCtrl* ctrl = f.map.Find(c.ControlId()))
            ctrl->OnEvent(0);
        for (auto [w, l] : page.Take())
            c.OnPedal(w, l);
    }

    // Members are built in the order of their declaration and before the constructor body runs.
    // This one stands first so that the QApplication exists before the listener and the rest.
    struct WidgetsFirst {
        WidgetsFirst() { WizTestApp(); }
    } m_app;
    FakeFootMap f;
    CFCWizMapAdapter adapter {f.map};
    PedalListener page;
    RecordingWizView view;
    FootWizValues values;
};

TEST_F(FCWizCapture, TwoPedalsPromptLeftThenRightAndCompleteWithoutStop)
{
    CFCWizController c = Make();
    ASSERT_EQ(c.DeviceToSelect(), 0);
    ASSERT_TRUE(c.DeviceNext(J, "USB Pedal", 2));
    c.ActActivate();
    EXPECT_EQ(view.buttons, FCWizBtn::kBack);
    EXPECT_EQ(c.Pedals(), 2);
    c.StartStop();
    EXPECT_EQ(view.startText, "Stop");
    EXPECT_EQ(view.buttons, FCWizBtn::kBack | FCWizBtn::kNext);
    for (uint32_t b : {4u, 0u, 8u})
        Press(c, b);
    // The second pedal is still held here. Its label is red while it is down and dark red once it
    // is released; label 1, the middle one, is not used with two pedals.
    EXPECT_EQ(view.colors[2], CFCWizController::kRed);
    Press(c, 0);
    EXPECT_EQ(view.prompts,
        (std::vector<std::string> {
            "Press Left pedal", "Release Left pedal", "Press Right pedal", "Release Right pedal", ""}));
    EXPECT_EQ(view.colors[0], CFCWizController::kDarkRed);
    EXPECT_EQ(view.colors[2], CFCWizController::kDarkRed);
    // The release of the second pedal ends the capture and runs the check, without a second
    // StartStop.
    EXPECT_EQ(view.messages, (std::vector<std::pair<unsigned, bool>> {{58648, false}}));
    EXPECT_TRUE(c.Succeeded());
    EXPECT_EQ(view.startText, "Start");
    c.ActLeave();
    const FootWizValues v = c.Finish();
    EXPECT_EQ(v.devCode, J);
    EXPECT_EQ(v.numbPedal, 2);
    // Buttons 4 and 8 shifted up by 16 give 0x40000 and 0x80000. With two pedals the middle entry
    // becomes 0, so the old 0x30000 does not survive.
    EXPECT_EQ(v.pedalEvent, (std::array<int, 5> {J, 0x40000, 0, 0x80000, 0}));
    QObject* newest = nullptr;
    f.map.GetFCtrlInfo(c.ControlId(), nullptr, nullptr, &newest, nullptr);
    EXPECT_EQ(newest, FCtrlPlaceholder()) << "the page left; the placeholder keeps the device open";
}

TEST_F(FCWizCapture, StopTooEarlyOrTheSamePedalTwiceFails)
{
    struct Case {
        std::vector<uint32_t> presses;
        unsigned message;
    };
    for (const Case& k : {Case {{1, 0}, 58649}, Case {{1, 0, 1, 0}, 58650}}) {
        view = {};
        CFCWizController c = Make();
        ASSERT_TRUE(c.DeviceNext(J, "USB Pedal", 2));
        c.ActActivate();
        c.StartStop();
        for (uint32_t b : k.presses)
            Press(c, b);
        // After one pedal the capture still waits for the second and has to be stopped. After two
        // presses it has ended by itself, and another StartStop would begin a new one.
        if (c.IsCapturing())
            c.StartStop(); // Stop
        EXPECT_EQ(view.messages, (std::vector<std::pair<unsigned, bool>> {{k.message, true}}));
        EXPECT_FALSE(c.Succeeded());
        EXPECT_FALSE(f.map.Find(c.ControlId())->IsRunning());
        c.ActLeave();
    }
}

TEST_F(FCWizCapture, CancelDuringTheCaptureStopsTheControlAndChangesNothing)
{
    CFCWizController c = Make();
    ASSERT_TRUE(c.DeviceNext(J, "USB Pedal", 3));
    c.ActActivate();
    c.StartStop();
    Press(c, 1);
    c.ActLeave();
    EXPECT_FALSE(c.IsCapturing());
    EXPECT_FALSE(f.map.Find(c.ControlId())->IsRunning());
    EXPECT_TRUE(view.messages.empty());
    EXPECT_FALSE(c.Succeeded());
    EXPECT_EQ(values.pedalEvent, (std::array<int, 5> {J, 0x10000, 0x30000, 0x20000, 0}));
}

TEST_F(FCWizCapture, ABrokenDeviceOrAReadFailureRemovesTheControlWithTheErrorBox)
{
    CFCWizController c = Make();
    EXPECT_FALSE(c.DeviceNext(J + 4, "Not Here", 3));
    EXPECT_EQ(view.errBoxes, 1);
    EXPECT_EQ(g_MessErr.GetPoint().substr(0, 15), "UKZAGB54JCZLFDY");
    EXPECT_EQ(g_MessErr.GetText().rfind("The program cannot connect to the specified foot control.\r\n\r\n", 0), 0u);
    EXPECT_EQ(c.ControlId(), 0);

    g_MessErr.Clear();
    ASSERT_TRUE(c.DeviceNext(J, "USB Pedal", 3));
    // Kept so that the map can still be asked for this control after the failure.
    const int id = c.ControlId();
    c.ActActivate();
    c.StartStop();
    f.joy.joy[0].name.clear(); // unplugged during the capture
    Press(c, 1);
    EXPECT_EQ(view.errBoxes, 2);
    EXPECT_EQ(g_MessErr.GetPoint().substr(0, 15), "PU7ITH8CPRUH7KE");
    EXPECT_EQ(f.map.Find(id), nullptr);
    EXPECT_FALSE(c.IsCapturing());
    EXPECT_TRUE(view.messages.empty()) << "no check after a read failure";
}

TEST_F(FCWizCapture, ABusyDeviceKeepsTheUserOnTheDevicePage)
{
    PedalListener other;
    CFootMap second(FCtrlDevices {&f.joy, &f.hid}); // another program with the same lock names
    FCtrlParams p;
    second.SetParams(p);
    // This connection must succeed, since it is what keeps the device busy when the wizard asks
    // for it.
    ASSERT_NE(second.ConnectFCtrl(J, "USB Pedal", &other, 3), 0);
    CFCWizController c = Make();
    EXPECT_FALSE(c.DeviceNext(J, "USB Pedal", 3));
    EXPECT_EQ(g_MessErr.GetPoint(), "H7458UTV9XYWEIZ");
    EXPECT_EQ(g_MessErr.GetMsgType(), 48u);
    EXPECT_EQ(view.errBoxes, 1);
}

TEST_F(FCWizCapture, TheVirtualFootControlFollowsForwardedMessages)
{
    values.numbPedal = 3;
    CFCWizController c = Make(true, {});
    ASSERT_EQ(c.DeviceEntries().size(), 1u);
    EXPECT_EQ(c.DeviceEntries()[0].name, "VirtualFC");
    ASSERT_TRUE(c.DeviceNext(0, "VirtualFC", 3)) << "no status check in the virtual mode";
    c.ActActivate();
    c.OnPedal(1, 1);
    EXPECT_TRUE(view.prompts.empty()) << "ignored before Start";
    c.StartStop();
    // The first number is 1 for a press and 0 for a release, the second is the pedal from 1 to 3.
    for (auto [w, l] : std::vector<std::pair<int, int>> {{1, 1}, {0, 1}, {1, 2}, {0, 2}, {1, 3}, {0, 3}})
        c.OnPedal(w, l);
    // After the last release the controller posts 0, 0 to itself. The recording view only stores
    // that message, so the test delivers it by hand in the next step.
    EXPECT_EQ(view.selfPosts, (std::vector<std::pair<int, int>> {{0, 0}}));
    c.OnPedal(0, 0);
    EXPECT_TRUE(c.Succeeded());
    EXPECT_EQ(view.prompts[2], "Press Middle pedal");
}

} // namespace
