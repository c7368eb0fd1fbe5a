// What a running foot control makes of its device's reports, as one table: the device kind,
// the listener's pedal count, the table, the reports and whether it learns, against the pedal
// messages posted, the learned table and whether the control still runs.
#include "FootCtrlFakes.h"
#include "TempConfigRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <optional>

namespace {

using Msgs = std::vector<std::pair<int, int>>;

enum class Kind { Joystick, Hid, Olympus };

// One report: a joystick's buttons, a HID report, or a switch code.
struct Report {
    std::vector<uint8_t> bytes; // HID: the report; joystick and switch: one value in bytes[0..1]
    // Joystick: the mask of all buttons now down, so 3 is buttons 1 and 2 together. Olympus: the
    // code handed to the switch library.
    uint32_t value = 0;
};

Report V(uint32_t v)
{
    return {{}, v};
}
Report R(std::vector<uint8_t> b)
{
    return {std::move(b), 0};
}

struct DecodeCase {
    const char* what;
    Kind kind;
    int pedals;
    std::optional<FCtrlPedalMap> table; // none: the kind's defaults
    bool learn;
    std::vector<Report> reports;
    // Pairs of {1 for down or 0 for up, pedal}, with the pedals 1 left, 2 middle and 3 right. {0,
    // 0} closes a learning run.
    Msgs posted;
    bool runningAfter;
    // None: the table is not looked at. A slot holds the press code in its high half and the
    // release code in its low half: 0x11 then 0x8011 gives 0x00118011, and a joystick's mask 4
    // then 0 gives 0x00040000.
    std::optional<FCtrlPedalMap> learned;
};

// The vendor's library of the tests and its hand on the switch.
int PressSwitch(uint32_t code)
{
    // RTLD_NOLOAD yields a handle only if the foot control has already loaded this library, so the
    // press reaches the same window pointer the control registered. Otherwise lib is null and the
    // result is 0. The handle still counts as a reference, which dlclose gives back.
    void* lib = dlopen(HVK_FAKESW_FULL_DIR "/libdssusbf.so", RTLD_NOW | RTLD_NOLOAD);
    auto press = lib ? reinterpret_cast<int (*)(uint32_t)>(dlsym(lib, "FakeSwPress")) : nullptr;
    const int ok = press ? press(code) : 0;
    if (lib)
        dlclose(lib);
    return ok;
}

class PedalDecode : public ::testing::TestWithParam<DecodeCase> {
protected:
    // Set ahead of the test body, so that the variable is in place before the map and its controls
    // exist.
    void SetUp() override { setenv("HVK_FOOTSW_DIR", HVK_FAKESW_FULL_DIR, 1); }
    void TearDown() override { unsetenv("HVK_FOOTSW_DIR"); }
    TempConfigRoot m_reg;
};

TEST_P(PedalDecode, PostsThePedalsOfTheReports)
{
    const DecodeCase& c = GetParam();
    FakeFootMap f;
    f.joy.joy.push_back({"USB Foot Pedal"});
    PedalListener view;
    int code = kFCtrlCodeJoystick;
    std::string name = "USB Foot Pedal";
    if (c.kind == Kind::Hid) {
        code = kFCtrlCodeHid;
        name = kHidPedalName;
    } else if (c.kind == Kind::Olympus) {
        // The code has to be set first, as the next line derives the name from it.
        code = kFCtrlCodeOlympusUsb;
        name = OlympusSwitchName(code);
    }
    const int id = f.map.ConnectFCtrl(code, name, &view, c.pedals);
    ASSERT_NE(id, 0);
    int status = -1;
    ASSERT_TRUE(f.map.GetFCtrlStatus(id, &status, nullptr));
    ASSERT_EQ(status, 0);
    if (c.table) {
        // Five words: the device code, the left, middle and right slots, and a last one that is 0
        // throughout these tests. The table goes in before the control is enabled.
        ASSERT_TRUE(f.map.SetFCtrlMap(id, c.table->data(), 5));
    }
    ASSERT_TRUE(f.map.EnableFCtrl(id, true, c.learn));
    CFootCtrl* ctrl = f.map.Find(id);
    for (const Report& r : c.reports) {
        if (c.kind == Kind::Olympus) {
            ASSERT_EQ(PressSwitch(r.value), 1);
            // The library posts the code to the control's window instead of calling it. Delivering
            // the posted events here makes the control handle this code before the next press, and
            // OnEvent is not needed.
            QCoreApplication::sendPostedEvents(ctrl->Wnd());
            continue;
        }
        // The joystick fake holds a state that stays until the next row value replaces it, while
        // HID reports are queued. One OnEvent follows each of them.
        if (c.kind == Kind::Joystick)
            f.joy.joy[0].buttons = r.value;
        else
            f.hid.reports.push_back(r.bytes);
        ctrl->OnEvent(0);
    }
    EXPECT_EQ(view.Take(), c.posted);
    EXPECT_EQ(view.lastMsg, c.posted.empty() ? 0 : 1038);
    EXPECT_EQ(ctrl->IsRunning(), c.runningAfter);
    if (c.learned) {
        FCtrlPedalMap got {};
        ASSERT_TRUE(f.map.GetFCtrlMap(id, got.data(), 5));
        EXPECT_EQ(got, *c.learned);
    }
}

constexpr int J = kFCtrlCodeJoystick;
constexpr int U = kFCtrlCodeOlympusUsb;

// With two pedals a running control still reports the right pedal as 3, but learning reports the
// second pedal as 2 and stores it in the right slot, leaving the middle at 0. A joystick press is
// decided in the poll that leaves the idle state: masks 1, 3, 2, 0 give left down at 1, nothing at
// 3 and 2, and left up at 0.
const DecodeCase kDecodeCases[] = {
    {"joystick button 1 is the left pedal", Kind::Joystick, 3, {}, false, {V(1), V(0)}, {{1, 1}, {0, 1}}, true, {}},
    {"buttons 1 and 2 in one poll are the middle pedal", Kind::Joystick, 3, {}, false, {V(3), V(0)}, {{1, 2}, {0, 2}},
        true, {}},
    {"button 2 a poll after button 1 is no event; the release comes when both are up", Kind::Joystick, 3, {}, false,
        {V(1), V(3), V(2), V(0)}, {{1, 1}, {0, 1}}, true, {}},
    {"button 2 alone is the right pedal", Kind::Joystick, 3, {}, false, {V(2), V(0)}, {{1, 3}, {0, 3}}, true, {}},
    {"a two-pedal listener never hears the middle pedal", Kind::Joystick, 2, {}, false, {V(3), V(0)}, {{1, 1}, {0, 1}},
        true, {}},
    {"buttons 5 and up are not pedals", Kind::Joystick, 3, {}, false, {V(0x10), V(0)}, {}, true, {}},
    {"HID: all three bits are the middle pedal", Kind::Hid, 3, {}, false, {R({7, 0}), R({0, 0})}, {{1, 2}, {0, 2}},
        true, {}},
    {"HID: left and right together are the left pedal", Kind::Hid, 3, {}, false, {R({5, 0}), R({0, 0})},
        {{1, 1}, {0, 1}}, true, {}},
    {"HID: middle and right together are the right pedal; a 3-byte report reads its first byte", Kind::Hid, 3, {},
        false, {R({6, 9, 9}), R({0, 9, 9})}, {{1, 3}, {0, 3}}, true, {}},
    {"HID: a 15-byte report reads byte 12", Kind::Hid, 3, {}, false,
        {R({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 2, 9, 9}), R({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0, 9, 9})},
        {{1, 2}, {0, 2}}, true, {}},
    {"HID: an empty read is nothing", Kind::Hid, 3, {}, false, {R({})}, {}, true, {}},
    {"switch: press and release of each pedal; stray and foreign codes are ignored", Kind::Olympus, 3, {}, false,
        {V(0x8), V(0x2), V(0x8004), V(0x8008), V(0x1234), V(0x2), V(0x8002)}, {{1, 1}, {0, 1}, {1, 2}, {0, 2}}, true,
        {}},
    {"switch: a two-pedal listener makes the middle switch no pedal", Kind::Olympus, 2, {}, false,
        {V(0x2), V(0x8002), V(0x4), V(0x8004)}, {{1, 3}, {0, 3}}, true, {}},
    {"switch: learning two pedals fills left and right and ends after the fourth event", Kind::Olympus, 2, {}, true,
        {V(0x11), V(0x8011), V(0x22), V(0x8022)}, {{1, 1}, {0, 1}, {1, 2}, {0, 2}, {0, 0}}, false,
        FCtrlPedalMap {U, 0x00118011, 0, 0x00228022, 0}},
    {"joystick: learning three pedals", Kind::Joystick, 3, {}, true, {V(1), V(0), V(2), V(0), V(3), V(0)},
        {{1, 1}, {0, 1}, {1, 2}, {0, 2}, {1, 3}, {0, 3}, {0, 0}}, false,
        FCtrlPedalMap {J, 0x00010000, 0x00020000, 0x00030000, 0}},
    {"joystick: learning two pedals puts the second into the right slot", Kind::Joystick, 2, {}, true,
        {V(4), V(0), V(8), V(0)}, {{1, 1}, {0, 1}, {1, 2}, {0, 2}, {0, 0}}, false,
        FCtrlPedalMap {J, 0x00040000, 0, 0x00080000, 0}},
    {"a learned table drives the pedals", Kind::Joystick, 3, FCtrlPedalMap {J, 0x00040000, 0x00010000, 0x00080000, 0},
        false, {V(8), V(0), V(1), V(0)}, {{1, 3}, {0, 3}, {1, 2}, {0, 2}}, true, {}},
};

// The texts in what hold spaces and punctuation, which GoogleTest refuses in names, so the index
// serves instead. A row inserted in the middle renames the cases after it.
INSTANTIATE_TEST_SUITE_P(Table, PedalDecode, ::testing::ValuesIn(kDecodeCases),
    [](const ::testing::TestParamInfo<DecodeCase>& i) { return "case" + std::to_string(i.index); });

// The table checks of learned tables.
struct CheckCase {
    int code;
    int pedals;
    FCtrlPedalMap table;
    // 0 complete, 1 a needed slot is missing or half filled, 2 two pedals share a code.
    int result;
};

TEST(PedalTableCheck, CompleteMissingAndShared)
{
    TempConfigRoot reg;
    setenv("HVK_FOOTSW_DIR", HVK_FAKESW_FULL_DIR, 1);
    // With two pedals the middle slot does not count: an empty one is fine, and a filled one does
    // not make up for an empty left. A switch slot needs both halves, so 0x00040000 is missing its
    // release. One shared half is enough for 2: 0x00088008 and 0x00028008 differ in the press but
    // share the release 0x8008.
    const CheckCase cases[] = {
        {J, 3, {J, 0x10000, 0x20000, 0x40000, 0}, 0},
        {J, 3, {J, 0x10000, 0, 0x40000, 0}, 1},
        {J, 3, {J, 0x10000, 0x10000, 0x40000, 0}, 2},
        {J, 2, {J, 0x10000, 0, 0x40000, 0}, 0},
        {J, 2, {J, 0x10000, 0, 0x10000, 0}, 2},
        {J, 2, {J, 0, 0x20000, 0x40000, 0}, 1},
        {U, 3, {U, 0x00088008, 0x00028002, 0x00048004, 0}, 0},
        {U, 3, {U, 0x00088008, 0x00028002, 0x00040000, 0}, 1},
        {U, 3, {U, 0x00088008, 0x00028008, 0x00048004, 0}, 2},
        {U, 2, {U, 0x00088008, 0, 0x00048004, 0}, 0},
        {U, 2, {U, 0x00088008, 0, 0x00088004, 0}, 2},
    };
    for (const CheckCase& c : cases) {
        // A new map for every row keeps a table set for one row out of the next.
        FakeFootMap f;
        f.joy.joy.push_back({"Pedal"});
        PedalListener view;
        const int id = f.map.ConnectFCtrl(c.code, c.code == J ? "Pedal" : OlympusSwitchName(c.code), &view, c.pedals);
        ASSERT_TRUE(f.map.SetFCtrlMap(id, c.table.data(), 5));
        EXPECT_EQ(f.map.CheckFCtrlMap(id), c.result)
            << std::hex << c.table[1] << " " << c.table[2] << " " << c.table[3];
    }
    unsetenv("HVK_FOOTSW_DIR");
    FakeFootMap f;
    EXPECT_EQ(f.map.CheckFCtrlMap(42), 1) << "an id that names no control";
}

TEST(PedalTableCheck, LearningStoppedEarlyOrTheSameButtonTwice)
{
    FakeFootMap f;
    f.joy.joy.push_back({"Pedal"});
    PedalListener wizard;
    const int id = f.map.ConnectFCtrl(J, "Pedal", &wizard, 3);
    CFootCtrl* ctrl = f.map.Find(id);
    f.map.EnableFCtrl(id, true, true);
    for (uint32_t b : {1u, 0u})
        f.joy.joy[0].buttons = b, ctrl->OnEvent(0);
    // Learning is switched off after one of three pedals, so the middle and right slots are still
    // empty and the check gives 1.
    f.map.EnableFCtrl(id, false, false);
    EXPECT_EQ(f.map.CheckFCtrlMap(id), 1);
    f.map.EnableFCtrl(id, true, true);
    // Learning starts over from the left slot and accepts the repeated button: left and middle
    // both become 0x00010000, right 0x00020000. Six events complete three pedals, so learning ends
    // by itself, and the doubled button shows up in the check alone.
    for (uint32_t b : {1u, 0u, 1u, 0u, 2u, 0u})
        f.joy.joy[0].buttons = b, ctrl->OnEvent(0);
    EXPECT_FALSE(ctrl->IsRunning());
    EXPECT_EQ(f.map.CheckFCtrlMap(id), 2);
}

TEST(PedalDecodeSilence, APlaceholderNewestSilencesTheDeviceAlsoWhileLearning)
{
    FakeFootMap f;
    f.joy.joy.push_back({"Pedal"});
    PedalListener view;
    const int id = f.map.ConnectFCtrl(J, "Pedal", &view, 3);
    // Connecting the same device again returns the same id: both listeners share one control, and
    // the placeholder is now the newest.
    ASSERT_EQ(f.map.ConnectFCtrl(J, "Pedal", FCtrlPlaceholder(), 3), id);
    f.map.EnableFCtrl(id, true, true);
    CFootCtrl* ctrl = f.map.Find(id);
    // These six reports would teach three pedals to a real listener.
    for (uint32_t b : {1u, 0u, 2u, 0u, 3u, 0u})
        f.joy.joy[0].buttons = b, ctrl->OnEvent(0);
    EXPECT_TRUE(view.Take().empty());
    EXPECT_TRUE(ctrl->IsRunning()) << "nothing was learned, so learning goes on";
    EXPECT_EQ(f.map.CheckFCtrlMap(id), 1);
}

} // namespace
