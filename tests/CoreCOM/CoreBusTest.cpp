#include "CoreFakes.h"
#include "HvPlayerCoreMod.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace {

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "CoreComTests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// The server answers in this thread's event loop, so a client's call runs the loop until its
// reply is there.
QDBusMessage Call(QDBusConnection& client, const char* method, const QVariantList& args = {})
{
    QDBusMessage m = QDBusMessage::createMethodCall(
        CHvBaseCoreMod::kBusService, CHvBaseCoreMod::kBusPath, CHvBaseCoreMod::kBusInterface, method);
    m.setArguments(args);
    QDBusPendingCall pending = client.asyncCall(m);
    WaitUntil([&] { return pending.isFinished(); });
    return pending.reply();
}

class CoreBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (the test runs under dbus-run-session)";
        ASSERT_TRUE(mod.Init()) << g_MessErr.GetText();
        ASSERT_TRUE(WaitUntil([&] { return mod.OwnsBusName(); }));
    }
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus("client");
        mod.Term();
    }
    QDBusConnection Client() { return QDBusConnection::connectToBus(QDBusConnection::SessionBus, "client"); }

    FakePlayerHost host;
    CHvPlayerCoreMod mod {host};
};

TEST_F(CoreBus, AClientOpensPlaysAndStopsAndItsFailuresAreNamedErrors)
{
    QDBusConnection client = Client();
    const std::string file = (std::filesystem::temp_directory_path() / "hvkcore-bus.hvk").string();
    std::ofstream(file) << "x";
    QDBusMessage reply = Call(client, "OpenFile", {QString::fromStdString(file)});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(host.calls.front(), "open " + file);
    EXPECT_TRUE(mod.HasClients());

    EXPECT_EQ(Call(client, "StartPlay", {true}).type(), QDBusMessage::ReplyMessage);
    reply = Call(client, "Playing");
    ASSERT_EQ(reply.arguments().size(), 1);
    EXPECT_TRUE(reply.arguments()[0].toBool());
    EXPECT_EQ(Call(client, "StopPlay").type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(host.playing);

    reply = Call(client, "OpenFile", {QString::fromStdString(std::filesystem::temp_directory_path().string())});
    EXPECT_EQ(reply.errorName(), "HvPlayerLib.Error.E_INVALIDARG");
    reply = Call(client, "SetPosition", {QVariant::fromValue(QDBusVariant(QString("10:00")))});
    EXPECT_EQ(reply.errorName(), "HvPlayerLib.Error.E_INVALIDARG") << "a text is no date";
    std::filesystem::remove(file);
}

// A client reading the object's description finds every member, SetPosition with its variant.
TEST_F(CoreBus, TheIntrospectionNamesEveryMember)
{
    QDBusConnection client = Client();
    QDBusMessage m = QDBusMessage::createMethodCall(
        CHvBaseCoreMod::kBusService, CHvBaseCoreMod::kBusPath, "org.freedesktop.DBus.Introspectable", "Introspect");
    QDBusPendingCall pending = client.asyncCall(m);
    WaitUntil([&] { return pending.isFinished(); });
    const QDBusMessage reply = pending.reply();
    ASSERT_EQ(reply.arguments().size(), 1) << reply.errorMessage().toStdString();
    const QString xml = reply.arguments()[0].toString();
    for (const char* member : {"ErrorInfo", "OpenFile", "CloseFile", "StartPlay", "SessionTime", "SetPosition"})
        EXPECT_TRUE(xml.contains(QString("<method name=\"%1\"").arg(member))) << member;
    EXPECT_TRUE(xml.contains("type=\"v\"")) << "SetPosition takes a variant";
}

// A call that arrives while another one runs an event loop (the view's open does, e.g. while
// a play stops) waits for it: the object is never entered twice, and both get their replies.
TEST_F(CoreBus, ACallArrivingDuringAnotherWaitsItsTurn)
{
    QDBusConnection client = Client();
    const std::string file = (std::filesystem::temp_directory_path() / "hvkcore-turn.hvk").string();
    std::ofstream(file) << "x";
    QDBusMessage name = QDBusMessage::createMethodCall(
        CHvBaseCoreMod::kBusService, CHvBaseCoreMod::kBusPath, CHvBaseCoreMod::kBusInterface, "NameFile");
    std::vector<std::string> seenInOpen;
    std::optional<QDBusPendingCall> second;
    host.duringView = [&] {
        second = client.asyncCall(name);
        EXPECT_TRUE(WaitUntil([&] { return mod.WaitingCalls() == 1; })) << "the second call reached the server";
        seenInOpen = host.calls;
    };
    QDBusMessage open = Call(client, "OpenFile", {QString::fromStdString(file)});
    host.duringView = nullptr;
    EXPECT_EQ(open.type(), QDBusMessage::ReplyMessage) << open.errorMessage().toStdString();
    EXPECT_EQ(seenInOpen, std::vector<std::string> {"open " + file}) << "NameFile did not run inside the open";
    ASSERT_TRUE(second.has_value());
    ASSERT_TRUE(WaitUntil([&] { return second->isFinished(); }));
    EXPECT_EQ(second->reply().arguments().value(0).toString(), "/rec/hearing.hvk");
    EXPECT_EQ(mod.WaitingCalls(), 0);
    std::filesystem::remove(file);
}

// A box that comes up in a call does not wait for a person: the client gets the error with the
// box's text at once, and ErrorInfo says the same.
TEST_F(CoreBus, ABoxInACallComesBackAsTheCallsError)
{
    QDBusConnection client = Client();
    const std::string file = (std::filesystem::temp_directory_path() / "hvkcore-boxbus.hvk").string();
    std::ofstream(file) << "x";
    host.openResult = -1;
    host.duringView = [&] {
        CMessError err;
        err.SetError("DAMAGEDREC", 13, "The recording is damaged.");
        mod.Core()->CatchError(err);
    };
    const QDBusMessage reply = Call(client, "OpenFile", {QString::fromStdString(file)});
    host.duringView = nullptr;
    EXPECT_EQ(reply.errorName(), "HvPlayerLib.Error.E_FAIL");
    EXPECT_EQ(reply.errorMessage(), "The recording is damaged.");
    EXPECT_EQ(Call(client, "ErrorInfo").arguments().value(0).toString(), "The recording is damaged.");
    std::filesystem::remove(file);
}

TEST_F(CoreBus, AClientHoldsTheObjectUntilItReleasesOrLeaves)
{
    host.userControl = false; // the program was started for the clients
    QDBusConnection client = Client();
    Call(client, "NameFile");
    EXPECT_TRUE(mod.HasClients());
    Call(client, "Release");
    EXPECT_FALSE(mod.HasClients());
    EXPECT_EQ(host.closesPosted, 1) << "the last client let go of a program no user holds";

    Call(client, "NameFile");
    ASSERT_TRUE(mod.HasClients());
    // The connection closes when its last holder lets go of it.
    client = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus("client");
    EXPECT_TRUE(WaitUntil([&] { return !mod.HasClients(); }));
    EXPECT_EQ(host.closesPosted, 2);
}

} // namespace

// Without a session bus the module does not start, and says why with the start-up's site and
// the general failure code (this runs in the plain test run, which has no bus).
TEST(CoreBusMissing, InitFailsWithItsSite)
{
    App();
    if (QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "a session bus is there";
    FakePlayerHost host;
    CHvPlayerCoreMod mod {host};
    g_MessErr.Clear();
    EXPECT_FALSE(mod.Init());
    EXPECT_EQ(g_MessErr.GetPoint(), "2UDU10OK1AK2D77");
    EXPECT_EQ(g_MessErr.GetCode(), 0x80004005u);
    EXPECT_EQ(g_MessErr.GetText(), "The automation server could not be offered on the session bus.");
}
