// The instance bus as another program sees it: the signal that a foot control became free is
// taken only from another instance of the player, and a program of the same user may send the
// pedal messages of a virtual foot control through the instance's methods.
#include "AppInstances.h"
#include "AppMsgEvent.h"
#include "AppTestApp.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class MsgRecorder : public QObject {
public:
    std::vector<std::tuple<Msg, intptr_t, intptr_t>> got;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != AppMsgEvent::EventType())
            return QObject::event(e);
        const auto* m = static_cast<AppMsgEvent*>(e);
        got.emplace_back(m->GetMsg(), m->WParam(), m->LParam());
        return true;
    }
};

void SendFootCtrlDev(QDBusConnection& from)
{
    from.send(QDBusMessage::createSignal("/Instance", "HvPlayerLib.Instance", "FootCtrlDev"));
}

TEST(FrameBus, AFreedFootControlIsHeardOnlyFromAnotherInstance)
{
    AppTestApp();
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (runs under dbus-run-session)";
    MsgRecorder frame;
    AppInstanceHooks hooks;
    hooks.receiver = [&frame]() -> QObject* { return &frame; };
    std::unique_ptr<IAppInstances> me = MakeDBusInstances(hooks);
    std::string why;
    ASSERT_TRUE(me->Start(&why)) << why;

    QDBusConnection stranger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stranger");
    SendFootCtrlDev(stranger);
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "other-instance");
    ASSERT_TRUE(other.registerService(QString(kInstanceNamePrefix) + "999999"));
    SendFootCtrlDev(other);
    EXPECT_TRUE(WaitUntil([&] { return !frame.got.empty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(frame.got.size(), 1u) << "the stranger's signal is not taken";
    EXPECT_EQ(std::get<0>(frame.got[0]), Msg::FootCtrlDev);

    frame.got.clear();
    const QString mine = QString(kInstanceNamePrefix) + QString::number(::getpid());
    for (const QDBusMessage& call :
        {QDBusMessage::createMethodCall(mine, "/Instance", "HvPlayerLib.Instance", "PedalRedirect"),
            QDBusMessage::createMethodCall(mine, "/Instance", "HvPlayerLib.Instance", "FootPedal")
                << QVariant(1) << QVariant(3)}) {
        QDBusPendingCallWatcher watch(stranger.asyncCall(call));
        EXPECT_TRUE(WaitUntil([&] { return watch.isFinished(); }));
        EXPECT_FALSE(watch.isError()) << watch.error().message().toStdString();
    }
    EXPECT_TRUE(WaitUntil([&] { return frame.got.size() == 2; }));
    ASSERT_EQ(frame.got.size(), 2u);
    EXPECT_EQ(frame.got[0], std::make_tuple(Msg::PedalRedirect, intptr_t(0), intptr_t(0)));
    EXPECT_EQ(frame.got[1], std::make_tuple(Msg::FootCtrl, intptr_t(1), intptr_t(3)));
    me->Stop();
    QDBusConnection::disconnectFromBus("stranger");
    QDBusConnection::disconnectFromBus("other-instance");
}

} // namespace
