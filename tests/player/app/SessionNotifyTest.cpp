#include "AppTestApp.h"
#include "MessError.h"
#include "SessionNotify.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QThread>

namespace {

// GetSessionByPID returns this path and the session's signals are sent from it, so the notifier
// hears them only if it listens on the path it was told.
constexpr const char* kSessionPath = "/org/freedesktop/login1/session/c1";

// logind as far as the notices need it, answering on a thread of its own so that the
// player's blocking question can be answered.
class FakeLogin : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public slots:
    // Qt exports the slot under the interface named above, which is how a caller finds it. The
    // process id is ignored: whoever asks gets the same session.
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(kSessionPath); }
};

class SessionNotify : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppTestApp();
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (the test runs under dbus-run-session)";
        // A named connection separate from the shared sessionBus(), so questions and signals pass
        // between two peers on the bus.
        login = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fakelogin");
        fake.moveToThread(&thread);
        thread.start();
        // The object is registered before the service name, so whoever sees the name can already
        // call it.
        ASSERT_TRUE(login.registerObject("/org/freedesktop/login1", &fake, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(login.registerService("org.freedesktop.login1"));
        g_MessErr.Clear();
    }
    void TearDown() override
    {
        // The thread must have ended before the fixture destroys it and the object living on it.
        // This also runs after a skip, when the thread never started, and both calls then return
        // at once. Assigning an empty connection lets go of the named one before it is closed.
        thread.quit();
        thread.wait();
        login = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus("fakelogin");
    }
    void Emit(const char* path, const char* iface, const char* name, const QVariantList& args = {})
    {
        QDBusMessage s = QDBusMessage::createSignal(path, iface, name);
        s.setArguments(args);
        login.send(s);
    }
    FakeLogin fake;
    QThread thread;
    QDBusConnection login {QString()};
    std::vector<int> events;
    std::vector<std::string> log;
};

TEST_F(SessionNotify, LockAndAnInactiveSessionStopPlaybackSleepIsLogged)
{
    CSessionNotify notify(&g_MessErr);
    // logind normally sits on the system bus; both places get the session bus here because the
    // fake is there.
    notify.UseBuses(QDBusConnection::sessionBus(), QDBusConnection::sessionBus());
    ASSERT_TRUE(
        notify.Register([&](int e) { events.push_back(e); }, [&](const std::string& l) { log.push_back(l); }, true))
        << g_MessErr.GetText();
    EXPECT_EQ(notify.SessionPath(), kSessionPath);

    Emit(kSessionPath, "org.freedesktop.login1.Session", "Lock");
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events[0], CSessionNotify::SessionLock);
    QVariantMap changed {{"Active", false}};
    Emit(kSessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
        {QString("org.freedesktop.login1.Session"), changed, QStringList()});
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events[1], CSessionNotify::ConsoleDisconnect);
    // Sleep raises no event, so the wait is on the log; once the line is there the notice has been
    // handled and the event count can be checked.
    Emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", {true});
    ASSERT_TRUE(WaitUntil([&] { return log.size() >= 3; }));
    EXPECT_EQ(log.back(), "POWER: the machine is going to sleep");
    EXPECT_EQ(events.size(), 2u) << "sleep only goes to the log";
    Emit("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {true});
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events[2], CSessionNotify::SessionLock) << "a starting screen saver stops playback too";

    EXPECT_TRUE(notify.Unregister(true));
    Emit(kSessionPath, "org.freedesktop.login1.Session", "Lock");
    // An absent notice gives nothing to wait for, so the pending events are run for at most 200 ms
    // before the count is compared.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(events.size(), 3u) << "no notice after unregistering";
    EXPECT_TRUE(notify.Unregister(true)) << "a second unregister is at once true";
}

// The screen saver's changes are power notices: logged with the power text, and the one that
// turns the monitor off stops playback.
TEST_F(SessionNotify, ScreenSaverIsLoggedAsAPowerNotice)
{
    CSessionNotify notify(&g_MessErr);
    notify.UseBuses(QDBusConnection::sessionBus(), QDBusConnection::sessionBus());
    ASSERT_TRUE(
        notify.Register([&](int e) { events.push_back(e); }, [&](const std::string& l) { log.push_back(l); }, true))
        << g_MessErr.GetText();
    // The events column is a running total: monitor off adds one, monitor on adds none, so it
    // stays at 1.
    const struct {
        bool active;
        const char* line;
        size_t events;
    } rows[] = {
        {true, "WM_POWERBROADCAST(the monitor is off) (screensaver enable=1, time-out=-1 sec)", 1},
        {false, "WM_POWERBROADCAST(the monitor is on) ", 1},
    };
    for (const auto& r : rows) {
        // Taken before the signal, so that the wait ends on a new line and not on one Register or
        // the earlier row left.
        const size_t before = log.size();
        Emit("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {r.active});
        ASSERT_TRUE(WaitUntil([&] { return log.size() > before; }));
        EXPECT_EQ(log.back(), r.line);
        EXPECT_EQ(events.size(), r.events) << r.active;
    }
    EXPECT_EQ(events.front(), CSessionNotify::SessionLock);
}

TEST_F(SessionNotify, WithoutLogindTheFrameRunsOnAndSaysWhy)
{
    // Only the name leaves the bus; the question then finds no service, Register returns false and
    // leaves its error point. Unregister must still return true after that.
    login.unregisterService("org.freedesktop.login1");
    CSessionNotify notify(&g_MessErr);
    notify.UseBuses(QDBusConnection::sessionBus(), QDBusConnection::sessionBus());
    EXPECT_FALSE(notify.Register([](int) {}, nullptr, true));
    EXPECT_NE(g_MessErr.GetPoint().find("323G8IFUSULT64T"), std::string::npos);
    EXPECT_TRUE(notify.Unregister(true));
}

} // namespace

#include "SessionNotifyTest.moc"
