// The hot-key table offscreen (stored form, defaults, texts, refused registrations), and on a
// real X server: the test starts this program again under xvfb-run on Qt's xcb platform,
// where a key pressed through the server's test extension runs its command.
#include "DockTestApp.h"
#include "HotKeys.h"
#include "MainHotKeys.h"
#include "AccelTable.h"
#include "CommandIds.h"
#include "GlobalHotKeysX11.h"
#include "StringTable.h"
#include "TipMap.h"
#include "XOtherClient.h"
#include "XvfbRerun.h"

#include <QGuiApplication>

#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>

namespace {

// The live test prints this text once its platform is confirmed as xcb, and the parent run hands
// the same text to RerunUnderXvfb, so both sides have to share this constant.
constexpr const char* kHotKeyLiveStarted = "HOTKEY-LIVE-X-STARTED";
// The high byte holds the modifiers (2 Ctrl, 4 Alt) and the low byte the key, so 0x06 with 0x50
// ('P') is Ctrl+Alt+P. It equals the default of id 2, which the live test relies on to build a
// clash.
constexpr uint16_t kCtrlAltP = 0x0650;

// Tells the two runs of this program apart: HotKeysXvfb skips when this is true, HotKeysLive when
// it is false. The string has to match the one passed to RerunUnderXvfb.
bool IsHotKeyLiveRun()
{
    return IsXvfbLiveRun("HVK_HOTKEY_LIVE");
}

void InitMain(CHotKeys& hk)
{
    const auto table = MainFrameHotKeys();
    hk.Init(kHotKeysOption, table.data(), static_cast<uint32_t>(table.size()));
}

TEST(HotKeys, LoadTakesStoredKeysIgnoresUnknownIdsAndDefaultsTheRest)
{
    CHotKeys hk;
    InitMain(hk);
    EXPECT_EQ(hk.OptionName(), "HKValue");
    ASSERT_EQ(hk.Count(), 22u);
    EXPECT_EQ(hk.GetKey(0), 0); // nothing loaded yet
    EXPECT_EQ(hk.GetName(12), "Switch channel mixing mode");
    // Each stored value is the id in the upper 16 bits and the key in the lower 16, so the first
    // one is 0x00020670. The unknown id 99 stands before id 5 and must not stop the load, and key
    // 0 is a stored choice that must not turn into the default.
    const std::vector<uint32_t> stored = {(2u << 16) | 0x0670, (99u << 16) | 0x0641, (5u << 16) | 0};
    hk.Load(&stored);
    EXPECT_EQ(hk.GetKeyOfId(2), 0x0670);
    EXPECT_EQ(hk.GetKeyOfId(5), 0);      // stored as "no key"
    EXPECT_EQ(hk.GetKeyOfId(3), 0x0654); // not stored: default
    EXPECT_EQ(hk.FindById(99), -1);
    hk.Load(nullptr); // changes nothing
    EXPECT_EQ(hk.GetKeyOfId(2), 0x0670);

    const std::vector<uint32_t> saved = hk.Save();
    // Save writes a value for every entry in table order, defaults included. Index 12 holds id 22
    // here, so indexes and ids must not be mixed.
    ASSERT_EQ(saved.size(), 22u);
    EXPECT_EQ(saved[12], (22u << 16) | 0x064D);
    CHotKeys again;
    InitMain(again);
    again.Load(&saved);
    // Id 5 was loaded as "no key", so this also shows that 0 survives saving and loading instead
    // of coming back as the default.
    for (uint32_t i = 0; i < again.Count(); ++i)
        EXPECT_EQ(again.GetKey(i), hk.GetKey(i)) << i;
}

TEST(HotKeys, IndexAndCommandLookups)
{
    CHotKeys hk;
    InitMain(hk);
    // The result is an index, not an id: the play command belongs to id 2, which sits at index 1.
    EXPECT_EQ(hk.FindByCommand(Cmd::kPlay), 1);
    EXPECT_EQ(hk.FindByCommand(0), -1); // id 1 has command 0, never found by command
    EXPECT_EQ(hk.GetKey(22), 0);
    EXPECT_EQ(hk.GetName(22), "");
    EXPECT_EQ(hk.GetRegState(22), 0);
    hk.SetKey(22, 0x0641); // past the end: nothing
    // Defaults can be read before any Load. 0x0C24 is 8 (extended key) plus 4 (Alt) over 0x24, the
    // Home key of the navigation block.
    EXPECT_EQ(hk.GetDefaultKey(4), 0x0C24);
}

TEST(HotKeys, AllowedCombinationsTable)
{
    struct Case {
        uint16_t key;
        bool allowed;
    };
    // Refused are Ctrl with A, C, F, N, O, S, V, X, Y or Z, F1 without a modifier, and Shift or
    // Ctrl with Insert. The extended bit 8 counts: 0x0A2D is refused, but 0x022D, Ctrl with the
    // keypad's Insert, is allowed. Adding Alt to Ctrl+A (0x0641) also makes it allowed.
    const Case cases[] = {{0x0241, false}, {0x0243, false}, {0x0246, false}, {0x024E, false}, {0x024F, false},
        {0x0253, false}, {0x0256, false}, {0x0258, false}, {0x0259, false}, {0x025A, false}, {0x0070, false},
        {0x092D, false}, {0x0A2D, false}, {0x0242, true}, {0x0641, true}, {0x0170, true}, {0x022D, true},
        {0x0650, true}, {0x0441, true}};
    for (const Case& c : cases)
        EXPECT_EQ(CHotKeys::IsHotKeyAllowed(c.key), c.allowed) << std::hex << c.key;
}

TEST(HotKeys, WithoutSystemWideKeysEveryRegistrationIsRefused)
{
    TestApp();
    if (QGuiApplication::platformName() == "xcb")
        GTEST_SKIP() << "runs on a display without system-wide keys";
    CHotKeys hk;
    InitMain(hk);
    const std::vector<uint32_t> stored = {(3u << 16) | 0};
    hk.Load(&stored);
    QWidget w;
    hk.RegisterAll(&w);
    // The state is 1 for a registered key, -1 for a refused one and 0 where nothing was attempted
    // or all was unregistered.
    EXPECT_EQ(hk.GetRegStateOfId(2), -1);
    EXPECT_EQ(hk.GetRegStateOfId(3), 0); // no key: never attempted
    // With true the text appears only for a key that is registered, so a refused one gives an
    // empty string; with false the assigned key is shown whatever its state.
    EXPECT_EQ(hk.GetKeyTextOfCmd(Cmd::kPlay, true), "");
    EXPECT_EQ(hk.GetKeyTextOfCmd(Cmd::kPlay, false), "Ctrl+Alt+P");
    EXPECT_EQ(hk.GetKeyTextOfCmd(Cmd::kStop, false), ""); // key 0 shows no text
    hk.UnregisterAll();
    EXPECT_EQ(hk.GetRegStateOfId(2), 0);
}

TEST(HotKeysXvfb, RegisteredKeysRunTheirCommandsOnAnXServer)
{
    if (IsHotKeyLiveRun())
        GTEST_SKIP() << "this is the live run itself";
    TestApp();
    const XvfbRun run = RerunUnderXvfb("HVK_HOTKEY_LIVE", "HotKeysLive.*", kHotKeyLiveStarted);
    if (!run.skipReason.empty())
        GTEST_SKIP() << run.skipReason;
    const std::string out = run.output.toStdString();
    // The filter picks a single test, so a second HotKeysLive test would change this count. A
    // skipped gtest test does not fail the run, hence the separate look for SKIPPED.
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test.")) << out;
    EXPECT_FALSE(run.output.contains("FAILED")) << out;
    EXPECT_FALSE(run.output.contains("SKIPPED")) << out;
}

// The tip of the play command: string id 58380 inside the main frame's range.
const StrTableEntry kPlayTip[] = {{58380, "Play / stop", nullptr}};
// The registration is a side effect of initialising this constant at start-up; kPlayTip stands
// above it so that the array is ready first.
const bool kTipRegistered = RegisterStringTable(kPlayTip, std::size(kPlayTip));
class PlayTips : public CTipMap {
public:
    int GetCmdFromTipId(int id) const override { return id == 58380 ? Cmd::kPlay : 0; }
    int GetTipIdFromCmd(int cmd) const override { return cmd == Cmd::kPlay ? 58380 : 0; }
};

// X keysyms of the left Ctrl and left Alt keys, used for simulated presses. Grabs take the
// modifier mask below instead, where Mod1 stands for Alt.
constexpr uint32_t kCtrlL = 0xffe3, kAltL = 0xffe9;
constexpr uint16_t kCtrlAltMask = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

TEST(HotKeysLive, PressRunsCommandTakenComboIsRefusedAndUnregisterFreesGrabs)
{
    if (!IsHotKeyLiveRun())
        GTEST_SKIP() << "runs on an X server started by HotKeysXvfb";
    TestApp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    std::cout << kHotKeyLiveStarted << std::endl;
    OtherClient other;
    // This has to come before RegisterAll: the X server gives a key combination to one client at a
    // time, so the default of id 3, 0x0654, is refused below.
    ASSERT_TRUE(other.Grab(kCtrlAltMask, 't')); // Ctrl+Alt+T is taken before we start

    CHotKeys hk;
    InitMain(hk);
    const std::vector<uint32_t> none;
    hk.Load(&none);
    // SetKey takes an index, so the id goes through FindById first. Id 2 gets the combination and
    // id 4 ends with state -1.
    hk.SetKey(static_cast<uint32_t>(hk.FindById(4)), kCtrlAltP); // same combination as id 2
    std::vector<std::pair<uint16_t, int32_t>> ran;
    hk.SetPressHandler([&](uint16_t id, int32_t cmd) { ran.emplace_back(id, cmd); });
    QWidget frame;
    hk.RegisterAll(&frame);
    EXPECT_EQ(hk.GetRegStateOfId(2), 1);
    EXPECT_EQ(hk.GetRegStateOfId(3), -1);
    EXPECT_EQ(hk.GetRegStateOfId(4), -1);
    EXPECT_EQ(hk.GetKeyTextOfCmd(Cmd::kPlay, true), "Ctrl+Alt+P");
    EXPECT_EQ(hk.GetKeyTextOfCmd(Cmd::kStop, true), "");
    (void)kTipRegistered;
    CAccelTable accel;
    accel.Load({{FVIRTKEY | FCONTROL, 'P', Cmd::kPlay}});
    PlayTips tips;
    // The tip is put together from three sources: the command maps to string 58380 for the text,
    // then comes the accelerator key, then the registered hot key.
    tips.Init(58368, 58459, &accel, &hk);
    EXPECT_STREQ(tips.GetTip(Cmd::kPlay), "Play / stop (Ctrl+P, Ctrl+Alt+P)");

    other.Press({kCtrlL, kAltL, 'p'});
    // The press travels through the X server and comes back as an event, so the test has to wait
    // for the handler instead of checking at once.
    ASSERT_TRUE(WaitUntil([&] { return !ran.empty(); }));
    EXPECT_EQ(ran.front(), std::make_pair(uint16_t(2), int32_t(Cmd::kPlay)));

    EXPECT_FALSE(other.Grab(kCtrlAltMask, 'p')); // ours while registered
    hk.UnregisterAll();
    EXPECT_EQ(hk.GetRegStateOfId(2), 0);
    EXPECT_TRUE(other.Grab(kCtrlAltMask, 'p'));
    other.Ungrab(kCtrlAltMask, 'p');
    other.Ungrab(kCtrlAltMask, 't');

    // In a Wayland session the X server is XWayland, whose grabs are not system-wide.
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    // The grabs made above are released by now, so the refusal below comes from the variable and
    // not from a combination that is still taken.
    CHotKeys wayland;
    InitMain(wayland);
    wayland.Load(&none);
    wayland.RegisterAll(&frame);
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(wayland.GetRegStateOfId(2), -1);

    // The grabs follow the keyboard map's NumLock modifier, wherever the map puts it.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* conn = x11->connection();
    const uint32_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    EXPECT_EQ(CGlobalHotKeysX11(conn, root).NumLockMask(), XCB_MOD_MASK_2) << "the usual map";
    ASSERT_TRUE(other.MoveNumLockTo(5)); // modifier 5 is Mod3
    const CGlobalHotKeysX11 moved(conn, root);
    EXPECT_EQ(moved.NumLockMask(), XCB_MOD_MASK_3);
    // An X grab matches the exact modifier state, so Ctrl+Alt+P needs one grab for each mix of
    // Caps Lock and Num Lock: neither, Caps Lock, Num Lock and both. With Num Lock on Mod3 the
    // added masks are 0, 2, 32 and 34.
    EXPECT_EQ(moved.LockVariants(),
        (std::vector<uint16_t> {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_3, uint16_t(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_3)}));
    other.MoveNumLockTo(4); // back to Mod2
}

} // namespace
