// Two players and one pedal: the instance that holds the pedal keeps it from the other, and
// when it lets the pedal go it tells the other instances over the session bus, which then
// take the pedal over. The second player is this test program run again as a child process.
#include "AppInstances.h"
#include "AppMsgEvent.h"
#include "AppTestApp.h"
#include "FCtrlIdentity.h"
#include "FootCtrlMap.h"
#include "JoystickLayer.h"
#include "NamedMutex.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace {

constexpr int kJoystick = kFCtrlCodeJoystick;
constexpr const char* kChildVar = "HVK_FOOTBUS_CHILD";

// One joystick named "Pedal" at id 0 whose buttons never move.
class OnePedalJoystick : public hvk::platform::IJoystickLayer {
public:
    uint32_t GetNumDevs() override { return 1; }
    uint32_t GetDevCaps(uint32_t id, std::string* name) override
    {
        if (id != 0)
            return hvk::platform::kJoyErrParms;
        *name = "Pedal";
        return 0;
    }
    uint32_t GetPos(uint32_t id, uint32_t* buttons) override
    {
        if (id != 0)
            return hvk::platform::kJoyErrUnplugged;
        *buttons = 0;
        return 0;
    }
    void Wait(unsigned) override { }
};

class MsgRecorder : public QObject {
public:
    int freed = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != AppMsgEvent::EventType())
            return QObject::event(e);
        if (static_cast<AppMsgEvent*>(e)->GetMsg() == Msg::FootCtrlDev)
            ++freed;
        return true;
    }
};

// Waits for the child's line; the test runner's own lines around it are passed over.
bool ReadLine(QProcess& p, const char* expected)
{
    bool seen = false;
    WaitUntil(
        [&] {
            while (!seen && p.canReadLine())
                seen = p.readLine().trimmed() == expected;
            return seen || p.state() == QProcess::NotRunning;
        },
        20000);
    return seen;
}

// The other player: it holds the pedal's lock as its map would, says "held", waits for a line,
// lets the pedal go, tells the other instances, says "sent" and stays on the bus until its
// input ends (the receiver checks that the sender is still a running instance).
TEST(FrameBusChild, HoldsThePedalThenLetsItGo)
{
    if (!std::getenv(kChildVar))
        GTEST_SKIP() << "run by FrameBus.ABusyPedalIsTakenOverWhenItsHolderLetsItGo";
    AppTestApp();
    AppInstanceHooks hooks;
    std::unique_ptr<IAppInstances> me = MakeDBusInstances(hooks);
    std::string why;
    ASSERT_TRUE(me->Start(&why)) << why;
    auto lock = std::make_unique<hvk::platform::NamedMutex>(CFootCtrl::LockName(kJoystick, "Pedal"));
    ASSERT_EQ(lock->Lock(0), 0u);
    std::cout << "held" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    lock.reset();
    me->SendToOthers(Msg::FootCtrlDev);
    // A round trip to the bus daemon: the signal, sent before it, has left.
    QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.DBus");
    std::cout << "sent" << std::endl;
    while (std::getline(std::cin, line)) { }
    me->Stop();
}

TEST(FrameBus, ABusyPedalIsTakenOverWhenItsHolderLetsItGo)
{
    AppTestApp();
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (runs under dbus-run-session)";
    // Both players keep their device locks in one runtime folder of this test's own.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());

    MsgRecorder frame;
    AppInstanceHooks hooks;
    hooks.receiver = [&frame]() -> QObject* { return &frame; };
    std::unique_ptr<IAppInstances> me = MakeDBusInstances(hooks);
    std::string why;
    ASSERT_TRUE(me->Start(&why)) << why;

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVar, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=FrameBusChild.*"});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(ReadLine(child, "held")) << "the other player does not hold the pedal";

    OnePedalJoystick joystick;
    FCtrlDevices devices;
    devices.joystick = &joystick;
    CFootMap map(devices);
    QObject view;
    EXPECT_TRUE(map.IsFCtrlBusy(kJoystick, "Pedal"));
    EXPECT_EQ(map.ConnectFCtrl(kJoystick, "Pedal", &view, 3), 0) << "a pedal held elsewhere is not taken";

    child.write("go\n");
    EXPECT_TRUE(ReadLine(child, "sent"));
    EXPECT_TRUE(WaitUntil([&] { return frame.freed > 0; })) << "the freed pedal is not announced";
    EXPECT_EQ(frame.freed, 1);
    EXPECT_FALSE(map.IsFCtrlBusy(kJoystick, "Pedal"));
    const int id = map.ConnectFCtrl(kJoystick, "Pedal", &view, 3);
    EXPECT_NE(id, 0) << "the reconnect after the notice takes the pedal";
    map.DisconnectFCtrl(id, &view);

    child.closeWriteChannel();
    EXPECT_TRUE(child.waitForFinished(20000));
    EXPECT_EQ(child.exitCode(), 0);
    me->Stop();
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

} // namespace
