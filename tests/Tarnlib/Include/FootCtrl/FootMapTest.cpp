// The foot-control map over fake devices: listeners, joysticks found again by name, tables of
// the wrong kind, the list and the support mask, unplugging and bad reports, the lock that
// keeps a device with one process, and the support report's section.
#include "FootCtrlFakes.h"
#include "MutexHolder.h"
#include "TempConfigRoot.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

namespace {

// The control's status, or -1 when the map does not know the id. The error's point is copied out
// only on request.
int StatusOf(CFootMap& map, int id, std::string* point = nullptr)
{
    int status = -1;
    CMessError* err = nullptr;
    if (!map.GetFCtrlStatus(id, &status, &err))
        return -1;
    if (point)
        *point = err->GetPoint();
    return status;
}

TEST(FootMapListeners, TheNewestListenerHearsAndOlderOnesWaitTheirTurn)
{
    FakeFootMap f;
    f.joy.joy.push_back({"Pedal"});
    PedalListener view, page;
    // The last argument is the listener's pedal count: GetFCtrlInfo below reports 2, the count of
    // the newest listener, not the 3 given here.
    const int id = f.map.ConnectFCtrl(kFCtrlCodeJoystick, "Pedal", &view, 3);
    EXPECT_EQ(f.map.ConnectFCtrl(kFCtrlCodeJoystick, "pedal", &page, 2), id)
        << "the same device, named in other letter case";
    QObject* newest = nullptr;
    int pedals = 0;
    ASSERT_TRUE(f.map.GetFCtrlInfo(id, nullptr, nullptr, &newest, &pedals));
    EXPECT_EQ(newest, &page);
    EXPECT_EQ(pedals, 2);
    f.map.EnableFCtrl(id, true, false);
    f.joy.joy[0].buttons = 1;
    // The fake map polls at 0 ms, so the tests step a control by hand: OnEvent reads the device
    // once and posts what changed.
    f.map.Find(id)->OnEvent(0);
    // Each pair is WParam, then LParam: here 1 for pressed and pedal number 1.
    EXPECT_EQ(page.Take(), (std::vector<std::pair<int, int>> {{1, 1}}));
    EXPECT_TRUE(view.Take().empty());
    f.map.DisconnectFCtrl(id, &page);
    // The press went to the page, which has left since, so the release goes to the view, although
    // the view never heard the press.
    f.joy.joy[0].buttons = 0;
    f.map.Find(id)->OnEvent(0);
    EXPECT_EQ(view.Take(), (std::vector<std::pair<int, int>> {{0, 1}}));
    EXPECT_EQ(f.notified, 0);
    f.map.DisconnectFCtrl(id, &view);
    EXPECT_EQ(f.map.Find(id), nullptr) << "a control without listeners goes at once";
    EXPECT_EQ(f.notified, 1) << "and the other instances hear the device is free";
}

TEST(FootMapListeners, ConnectingAnotherDeviceMovesTheWindowAndIdsAreNeverReused)
{
    FakeFootMap f;
    f.joy.joy = {{"Left"}, {"Right"}};
    PedalListener view;
    // The placeholder keeps the control alive without a real window, until a listener is attached.
    const int a = f.map.ConnectFCtrl(kFCtrlCodeJoystick, "Left", FCtrlPlaceholder(), 3);
    const int b = f.map.ConnectFCtrl(kFCtrlCodeJoystick + 1, "Right", &view, 3);
    // A window listens to one control at a time, so attaching it to a takes it away from b.
    ASSERT_TRUE(f.map.AttachFCtrl(a, &view, 3));
    EXPECT_EQ(f.map.Find(b), nullptr) << "b lost its only listener";
    const int c = f.map.ConnectFCtrl(kFCtrlCodeJoystick + 1, "Right", &view, 3);
    EXPECT_GT(c, b);
    QObject* newest = nullptr;
    f.map.GetFCtrlInfo(a, nullptr, nullptr, &newest, nullptr);
    EXPECT_EQ(newest, FCtrlPlaceholder()) << "the view left a when it connected c";
    // Id 0 with no listener disconnects everything, the placeholder included.
    f.map.DisconnectFCtrl(0, nullptr);
    EXPECT_EQ(f.map.Find(a), nullptr);
    EXPECT_EQ(f.map.Find(c), nullptr);
    EXPECT_FALSE(f.map.EnableFCtrl(a, true, false));
}

TEST(FootMapJoystick, AJoystickThatMovedIsFoundByNameAndTakesItsNewCode)
{
    FakeFootMap f;
    f.joy.joy = {{"USB Foot Pedal"}};
    PedalListener view;
    // The code asks for joystick 1, but the only one is at id 0. The name matches regardless of
    // letter case, so the control opens that one and takes over its code.
    const int id = f.map.ConnectFCtrl(kFCtrlCodeJoystick + 1, "usb foot pedal", &view, 3);
    EXPECT_EQ(StatusOf(f.map, id), 0);
    int code = 0;
    f.map.GetFCtrlInfo(id, &code, nullptr, nullptr, nullptr);
    EXPECT_EQ(code, kFCtrlCodeJoystick);
}

// Connecting succeeds even when the device cannot be opened: the caller gets an id, and the
// failure is kept as status 4 with the point where it happened.
TEST(FootMapJoystick, OpenFailuresOfAJoystickThatIsNotFound)
{
    struct Case {
        const char* what;
        std::vector<FakeJoystick> joy;
        int code;
        const char* site;
    };
    // The last row queues four failed reads because one failure is forgiven by a second try, and
    // the fake succeeds again as soon as its queue is empty.
    const Case cases[] = {
        {"id beyond the count", {{"Other"}}, kFCtrlCodeJoystick + 3, "EH47P3P8V59SWVC"},
        {"another joystick at the id", {{"Other"}}, kFCtrlCodeJoystick, "MI8N7HGBY43HI37"},
        {"capabilities fail", {{"A", 0, 165}}, kFCtrlCodeJoystick, "9GNTNUHLLT2JZ7F"},
        {"unplugged twice", {{"A", 0, 0, {167, 167, 167, 167}}}, kFCtrlCodeJoystick, "2TMY4X7JIVJX9FV"},
    };
    for (const Case& c : cases) {
        FakeFootMap f;
        f.joy.joy = c.joy;
        PedalListener view;
        const int id = f.map.ConnectFCtrl(c.code, "A", &view, 3);
        ASSERT_NE(id, 0) << c.what;
        std::string point;
        EXPECT_EQ(StatusOf(f.map, id, &point), 4) << c.what;
        // A point may be two 15-character points joined by a colon, the outer one first; only the
        // outer one is compared.
        EXPECT_EQ(point.substr(0, 15), c.site) << c.what;
        f.map.EnableFCtrl(id, true, false);
        EXPECT_FALSE(f.map.Find(id)->IsRunning()) << c.what << ": a control that did not open never starts";
    }
}

TEST(FootMapJoystick, UnpluggedWhileRunningStopsForGoodAndAReconnectRecovers)
{
    FakeFootMap f;
    f.joy.joy = {{"Pedal"}};
    PedalListener view;
    int id = f.map.ConnectFCtrl(kFCtrlCodeJoystick, "Pedal", &view, 3);
    f.map.EnableFCtrl(id, true, false);
    // With the list empty, the fake answers the next read as unplugged.
    f.joy.joy.clear(); // unplugged
    f.map.Find(id)->OnEvent(0);
    // The listener is told with 0xFFFF in place of a pedal state, so it can react without asking
    // for the status.
    EXPECT_EQ(view.Take(), (std::vector<std::pair<int, int>> {{0xFFFF, 0}}));
    std::string point;
    EXPECT_EQ(StatusOf(f.map, id, &point), 5);
    EXPECT_EQ(point.substr(0, 15), "M2PLDBFXCUKXNKX");
    f.joy.joy = {{"Pedal"}}; // plugged in again
    // Enabling does not open the device again, even though it is back. Only a disconnect followed
    // by a new connect makes a fresh control.
    f.map.EnableFCtrl(id, true, false);
    EXPECT_FALSE(f.map.Find(id)->IsRunning());
    f.map.DisconnectFCtrl(id, &view);
    id = f.map.ConnectFCtrl(kFCtrlCodeJoystick, "Pedal", &view, 3);
    EXPECT_EQ(StatusOf(f.map, id), 0);
    f.map.EnableFCtrl(id, true, false);
    f.joy.joy[0].buttons = 2;
    f.map.Find(id)->OnEvent(0);
    // Button value 2 arrives as pedal 3, because the default joystick table holds 0x20000 at index
    // 3.
    EXPECT_EQ(view.Take(), (std::vector<std::pair<int, int>> {{1, 3}}));
}

TEST(FootMapJoystick, ThePollTimerDrivesTheDevice)
{
    FakeFootMap f;
    FCtrlParams p = f.map.Params();
    // Must be set before the control is enabled. OnEvent is not called in this test, so the
    // message can only come from the timer.
    p.pollMs = 5;
    f.map.SetParams(p);
    // The button is already down at the start, so the first poll has a press to report.
    f.joy.joy = {{"Pedal", 1}};
    PedalListener view;
    const int id = f.map.ConnectFCtrl(kFCtrlCodeJoystick, "Pedal", &view, 3);
    f.map.EnableFCtrl(id, true, false);
    EXPECT_TRUE(WaitUntil([&] { return !view.got.empty(); }));
    EXPECT_EQ(view.got.front(), std::make_pair(1, 1));
    f.map.EnableFCtrl(id, false, false);
    EXPECT_FALSE(f.map.Find(id)->Wnd()->IsTimerActive());
}

TEST(FootMapTable, ATableOfAnotherKindGivesTheDefaults)
{
    FakeFootMap f;
    f.joy.joy = {{"Pedal"}};
    PedalListener view;
    const int id = f.map.ConnectFCtrl(kFCtrlCodeJoystick, "Pedal", &view, 3);
    // Entry 0 is a device code and decides the kind. This one names the HID pedal, so the joystick
    // gets its own defaults instead of these values.
    const int hidTable[5] = {kFCtrlCodeHid, 0x10000, 0x20000, 0x40000, 0};
    f.map.SetFCtrlMap(id, hidTable, 5);
    int got[5] = {};
    ASSERT_TRUE(f.map.GetFCtrlMap(id, got, 5));
    EXPECT_EQ(std::vector<int>(got, got + 5), (std::vector<int> {kFCtrlCodeJoystick, 0x10000, 0x30000, 0x20000, 0}));
    // Joystick 7 is not the connected one, but the kind is the same, and that is enough.
    const int mine[5] = {kFCtrlCodeJoystick + 7, 0x40000, 0x10000, 0x80000, 0};
    f.map.SetFCtrlMap(id, mine, 5);
    f.map.GetFCtrlMap(id, got, 5);
    EXPECT_EQ(got[1], 0x40000) << "a table of the same kind is taken as it is";
    // Four entries where five are needed: the table is refused and also replaces the good one set
    // before, so index 1 falls back from 0x40000 to 0x10000.
    f.map.SetFCtrlMap(id, mine, 4);
    f.map.GetFCtrlMap(id, got, 5);
    EXPECT_EQ(got[1], 0x10000) << "a short table gives the defaults";
}

TEST(FootMapList, OrderMaskAndNames)
{
    FakeFootMap f;
    const std::string longName(140, 'x');
    // Five joysticks, of which three are listed: the empty name is a gap, and "Gone" fails both of
    // its reads. With the pedal in front that makes four entries.
    f.joy.joy = {{"First"}, {""}, {longName}, {"Flaky", 0, 0, {167, 0}}, {"Gone", 0, 0, {167, 167}}};
    std::vector<CFootMap::FCtrlList> list;
    ASSERT_TRUE(f.map.GetFoundFCtrls(list));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].devCode, kFCtrlCodeHid);
    EXPECT_EQ(list[0].name, "Infinity Foot Control");
    EXPECT_EQ(list[1].devCode, kFCtrlCodeJoystick);
    // The code follows the joystick's id, not its place in the list, so the gap at id 1 is
    // skipped.
    EXPECT_EQ(list[2].devCode, kFCtrlCodeJoystick + 2);
    // The name of 140 characters is cut to 127.
    EXPECT_EQ(list[2].name.size(), 127u);
    EXPECT_EQ(list[3].name, "Flaky") << "unplugged once, then read again";
    // Set bits switch kinds of device off, here the pedal and the joysticks. The vector still
    // holds four entries, so the call must also empty it.
    f.SetMask(0x04000000 | 0x01000000);
    f.map.GetFoundFCtrls(list);
    EXPECT_TRUE(list.empty());
    PedalListener view;
    const int id = f.map.ConnectFCtrl(kFCtrlCodeJoystick, "First", &view, 3);
    std::string point;
    // A kind that is switched off still gives an id, with status 2 to say why it does not work.
    EXPECT_EQ(StatusOf(f.map, id, &point), 2);
    EXPECT_EQ(point.substr(0, 15), "9D8NKC9LRZSE4TY");
}

TEST(FootMapHid, OpenBadReportsAndTheTraceText)
{
    FakeFootMap f;
    f.hid.present = false;
    PedalListener view;
    int id = f.map.ConnectFCtrl(kFCtrlCodeHid, kHidPedalName, &view, 3);
    std::string point;
    EXPECT_EQ(StatusOf(f.map, id, &point), 4);
    EXPECT_EQ(point.substr(0, 15), "V79ISESD32J5BSR");
    // Without a listener given, the control is dropped whoever is listening to it.
    f.map.DisconnectFCtrl(id, nullptr);

    f.hid.present = true; // plugged in after start
    FCtrlParams p = f.map.Params();
    p.pollMs = 60000; // a start drops stale reports; the timer itself is not waited for
    f.map.SetParams(p);
    struct Bad {
        int read;
        const char* text;
    };
    // A failed read and a report of one byte, which is too short. The order matters: the fake
    // keeps its error after the first round, so the empty text in the second shows that a short
    // report does not carry an old library error.
    for (const Bad& bad : {Bad {-1, "HID err. 1167 in hid_read func. (Input/output error)"}, Bad {1, ""}}) {
        id = f.map.ConnectFCtrl(kFCtrlCodeHid, kHidPedalName, &view, 3);
        ASSERT_EQ(StatusOf(f.map, id), 0);
        f.hid.reports = {{3, 3}}; // stale: dropped when the control starts
        f.map.EnableFCtrl(id, true, false);
        EXPECT_TRUE(f.hid.reports.empty());
        if (bad.read < 0)
            f.hid.failures.push_back(-1);
        else
            f.hid.reports.push_back({1});
        // The bad report has to be queued after the start, which would otherwise have dropped it
        // with the stale one.
        f.map.Find(id)->OnEvent(0);
        CMessError* err = nullptr;
        int status = 0;
        f.map.GetFCtrlStatus(id, &status, &err);
        EXPECT_EQ(status, 5);
        EXPECT_EQ(err->GetPoint().substr(0, 15), "A8TANMMA5TMY5S2");
        EXPECT_EQ(err->GetText(), bad.text);
        EXPECT_FALSE(f.map.Find(id)->IsRunning());
        // Unlike an unplugged joystick, a bad report sends the listener nothing; only the status
        // tells.
        EXPECT_TRUE(view.Take().empty());
        f.map.DisconnectFCtrl(id, nullptr);
    }
    std::string text;
    f.map.GetTraceText(text);
    // Searching backwards from position 0 can only match at the start, so this checks how the text
    // begins.
    EXPECT_EQ(
        text.rfind("FOOTCONTROL =================\r\nMaskSupp = 0x0\r\nInfinity --------------------\r\n", 0), 0u);
    EXPECT_EQ(text.find("Init error"), std::string::npos);
}

TEST(FootMapHid, AFailingLibraryInitIsStatusThreeAndShowsInTheTrace)
{
    FakeFootMap f;
    // A negative result leaves the fake uninitialised, and it then refuses to open the pedal.
    f.hid.initResult = -1;
    std::vector<CFootMap::FCtrlList> list;
    f.map.GetFoundFCtrls(list);
    EXPECT_TRUE(list.empty() || list[0].devCode != kFCtrlCodeHid);
    PedalListener view;
    const int id = f.map.ConnectFCtrl(kFCtrlCodeHid, kHidPedalName, &view, 3);
    std::string point;
    EXPECT_EQ(StatusOf(f.map, id, &point), 3);
    // The outer point says that the control could not be made ready, the inner one is the
    // library's own init error, which the trace shows again below.
    EXPECT_EQ(point, "9WGTASZJWETA72G:TIMYLBL5XWBLPVK");
    f.SetMask(0x02000000);
    std::string text;
    f.map.GetTraceText(text);
    EXPECT_NE(text.find("\r\nInit error -------------------\r\nERRORINFO>> Point: TIMYLBL5XWBLPVK"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("Olympus"), std::string::npos) << "vendor switches switched off";
}

TEST(FootMapHid, TheSystemLayerWithoutAPedal)
{
    FootTestApp();
    CFootMap map; // this computer's devices: no pedal here
    // The same vendor and product numbers the fake accepts. With a real pedal the open would
    // succeed and the expected failure would not occur.
    if (hvk::platform::SystemHidLayer().Init() >= 0 && hvk::platform::SystemHidLayer().Open(0x05F3, 0x00FF))
        GTEST_SKIP() << "a real pedal is plugged in";
    PedalListener view;
    const int id = map.ConnectFCtrl(kFCtrlCodeHid, kHidPedalName, &view, 3);
    std::string point;
    EXPECT_EQ(StatusOf(map, id, &point), 4);
    EXPECT_EQ(point.substr(0, 15), "V79ISESD32J5BSR");
}

TEST(FootMapLock, ADeviceHeldByAnotherProcessIsBusyUntilItLetsGo)
{
    TempConfigRoot reg;
    FakeFootMap f;
    f.joy.joy = {{"Pedal"}};
    // The lock is named with "PEDAL" and the map asks for "Pedal": the name must not depend on
    // letter case, or two processes could hold one device.
    const pid_t holder = hvktest::SpawnMutexHolder(CFootCtrl::LockName(kFCtrlCodeJoystick, "PEDAL"));
    PedalListener view;
    EXPECT_TRUE(f.map.IsFCtrlBusy(kFCtrlCodeJoystick, "Pedal"));
    // A busy device gives id 0 and no control, whereas a device that fails to open gives an id
    // with a status.
    EXPECT_EQ(f.map.ConnectFCtrl(kFCtrlCodeJoystick, "Pedal", &view, 3), 0);
    EXPECT_EQ(f.notified, 0) << "a device this map never held is not announced";
    // The holder gets no chance to let go itself, so the lock must end with its process. Waiting
    // for it makes sure that it has ended before the next check.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_FALSE(f.map.IsFCtrlBusy(kFCtrlCodeJoystick, "Pedal"));
    const int id = f.map.ConnectFCtrl(kFCtrlCodeJoystick, "Pedal", &view, 3);
    EXPECT_NE(id, 0);
    EXPECT_FALSE(f.map.IsFCtrlBusy(kFCtrlCodeJoystick, "Pedal")) << "this map's own control is not busy";
}

} // namespace
