// A pedal the kernel really has: a virtual joystick made through /dev/uinput is listed by the
// foot-control map over the joystick nodes, its button press reaches the listener, and pulling
// it out gives the unplugged message. Skipped where /dev/uinput cannot be written.
#include "FootCtrlFakes.h"
#include "TempConfigRoot.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kPedalName = "Halvern Test Pedal";

// A joystick with three buttons, which the kernel's joystick interface numbers 1 to 3.
class VirtualPedal {
public:
    bool Create()
    {
        // The descriptor stays open for the life of the pedal: closing it would remove the device
        // as surely as UI_DEV_DESTROY does.
        m_fd = open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            return false;
        // Event type and keys have to be declared before UI_DEV_CREATE. After a first failure the
        // && chain skips the remaining calls.
        bool ok = ioctl(m_fd, UI_SET_EVBIT, EV_KEY) == 0;
        for (int key : {BTN_TRIGGER, BTN_THUMB, BTN_THUMB2})
            ok = ok && ioctl(m_fd, UI_SET_KEYBIT, key) == 0;
        uinput_setup setup {};
        setup.id.bustype = BUS_USB;
        setup.id.vendor = 0x1234;
        setup.id.product = 0x5678;
        // The copy stops one byte short of the field, so the zero from the empty initialiser ends
        // the name.
        std::strncpy(setup.name, kPedalName, UINPUT_MAX_NAME_SIZE - 1);
        ok = ok && ioctl(m_fd, UI_DEV_SETUP, &setup) == 0 && ioctl(m_fd, UI_DEV_CREATE) == 0;
        return ok;
    }
    void Press(int key, bool down)
    {
        Emit(EV_KEY, key, down ? 1 : 0);
        // The kernel's input core passes events on when the SYN_REPORT closes the packet.
        Emit(EV_SYN, SYN_REPORT, 0);
    }
    void Unplug()
    {
        if (m_fd >= 0) {
            ioctl(m_fd, UI_DEV_DESTROY);
            close(m_fd);
        }
        // With -1 here a second call does nothing, so the destructor may follow the test's own
        // Unplug.
        m_fd = -1;
    }
    ~VirtualPedal() { Unplug(); }

private:
    void Emit(int type, int code, int value)
    {
        input_event ev {};
        ev.type = uint16_t(type);
        ev.code = uint16_t(code);
        ev.value = value;
        ASSERT_EQ(write(m_fd, &ev, sizeof ev), ssize_t(sizeof ev));
    }
    int m_fd = -1;
};

bool Listed(CFootMap& map)
{
    std::vector<CFootMap::FCtrlList> list;
    map.GetFoundFCtrls(list);
    return std::any_of(list.begin(), list.end(),
        [](const CFootMap::FCtrlList& d) { return d.devCode == kFCtrlCodeJoystick && d.name == kPedalName; });
}

TEST(FootUinput, AVirtualJoystickIsListedDrivesTheListenerAndUnplugs)
{
    if (access("/dev/uinput", W_OK) != 0)
        GTEST_SKIP() << "/dev/uinput cannot be written here";
    TempConfigRoot reg;
    FootTestApp();
    VirtualPedal pedal;
    ASSERT_TRUE(pedal.Create());

    hvk::platform::JoydevLayer joydev;
    FakeHidLayer hid;
    // The map holds the addresses of both layers, so they are declared before it and outlive it.
    CFootMap map {FCtrlDevices {&joydev, &hid}};
    FCtrlParams p;
    p.pedalMsg = 1038;
    map.SetParams(p);
    // The node appears some time after UI_DEV_CREATE has returned, hence the wait.
    ASSERT_TRUE(WaitUntil([&] { return Listed(map); })) << "the joystick node does not appear";

    PedalListener view;
    const int id = map.ConnectFCtrl(kFCtrlCodeJoystick, kPedalName, &view, 3);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(map.EnableFCtrl(id, true, false));
    pedal.Press(BTN_THUMB, true);
    std::vector<std::pair<int, int>> got;
    EXPECT_TRUE(WaitUntil([&] {
        map.Find(id)->OnEvent(0);
        got = view.Take();
        return !got.empty();
    }));
    // BTN_THUMB is the second button, so the mask is 2, which the default table gives as pedal 3.
    EXPECT_EQ(got, (std::vector<std::pair<int, int>> {{1, 3}}));

    pedal.Unplug();
    EXPECT_TRUE(WaitUntil([&] {
        map.Find(id)->OnEvent(0);
        got = view.Take();
        return !got.empty();
    }));
    // The button is still down when the device goes, yet no release {0, 3} is expected ahead of
    // the unplugged message.
    EXPECT_EQ(got, (std::vector<std::pair<int, int>> {{0xFFFF, 0}}));
    map.DisconnectFCtrl(id, &view);
}

} // namespace
