/*
 * Tests the credential store that keeps secrets in the desktop's secret service, against a fake
 * service on a private session bus. SetUp starts the bus daemon and a client connection, and
 * OfferService puts CFakeSecrets on the bus from a second connection and thread. A call on the
 * store travels over the bus to handleMessage, which changes or reads the items in memory and
 * replies. The tests then look at the fake's state through With, under the lock the replies take.
 * Choose picks between this store and a refusing fallback, told apart by Kind.
 */
#include "CredStore.h"
#include "SecretServiceStore.h"
#include "SecretServiceTypes.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace hvk::platform;

namespace {

constexpr const char* kItemPrefix = "/org/freedesktop/secrets/collection/login/";
constexpr const char* kSessionPath = "/org/freedesktop/secrets/session/s1";

// A secret service of the tests: one collection, items in memory, the plain session only.
// It answers on a thread of its own (the store's calls block the test's thread); the test
// reads and sets its state under the same lock.
class CFakeSecrets : public QDBusVirtualObject {
public:
    struct Item {
        SecretServiceAttributes attrs;
        QString label;
        QByteArray value;
        QString contentType;
    };

    // Dispatches on the member name alone and returns true on each path, because each one has sent
    // a reply or an error. GetSecret and Delete on a path without an item end in the last branch
    // and get the unknown method error.
    bool handleMessage(const QDBusMessage& msg, const QDBusConnection& conn) override
    {
        const QList<QVariant> args = msg.arguments();
        const QString member = msg.member();
        const QString path = msg.path();
        QList<QVariant> out;
        std::lock_guard<std::mutex> g(m_lock);
        if (member == "OpenSession") {
            // Recorded before the check, so an attempt with a refused algorithm would show in the
            // list too.
            algorithms.push_back(args.value(0).toString());
            if (args.value(0).toString() != "plain") {
                conn.send(msg.createErrorReply("org.freedesktop.DBus.Error.NotSupported", "algorithm"));
                return true;
            }
            out = {QVariant::fromValue(QDBusVariant(QString())), QVariant::fromValue(QDBusObjectPath(kSessionPath))};
        } else if (member == "ReadAlias") {
            // The path "/" means no object in this protocol, here that there is no default
            // collection.
            out = {QVariant::fromValue(QDBusObjectPath(noDefault ? "/" : "/org/freedesktop/secrets/collection/login"))};
        } else if (member == "CreateItem") {
            const QVariantMap props = qdbus_cast<QVariantMap>(args.value(0));
            const SecretServiceSecret s = qdbus_cast<SecretServiceSecret>(args.value(1));
            // A locked collection stores nothing: the answer has no item, only the path of a
            // prompt that would have to be shown first.
            if (locked) {
                out = {QVariant::fromValue(QDBusObjectPath("/")),
                    QVariant::fromValue(QDBusObjectPath("/org/freedesktop/secrets/prompt/p1"))};
            } else {
                sessionsSeen.push_back(s.session.path());
                Item item {qdbus_cast<SecretServiceAttributes>(props.value("org.freedesktop.Secret.Item.Attributes")),
                    props.value("org.freedesktop.Secret.Item.Label").toString(), s.value, s.contentType};
                QString itemPath;
                // An item with equal attributes gives its path to the new one if the caller asked
                // for replacement. Otherwise the next number makes a new path, the first one
                // ending in "/1".
                for (auto& [p, old] : items)
                    if (old.attrs == item.attrs && args.value(2).toBool())
                        itemPath = p;
                if (itemPath.isEmpty())
                    itemPath = kItemPrefix + QString::number(++m_next);
                items[itemPath] = item;
                out = {QVariant::fromValue(QDBusObjectPath(itemPath)), QVariant::fromValue(QDBusObjectPath("/"))};
            }
        } else if (member == "SearchItems") {
            const auto want = qdbus_cast<SecretServiceAttributes>(args.value(0));
            QList<QDBusObjectPath> match;
            // An item matches if it has each wanted attribute with the same value. Further
            // attributes of the item do not matter, and an empty search matches all items.
            for (auto& [p, item] : items) {
                bool all = true;
                for (auto it = want.begin(); it != want.end(); ++it)
                    all = all && item.attrs.value(it.key()) == it.value();
                if (all)
                    match.push_back(QDBusObjectPath(p));
            }
            const QList<QDBusObjectPath> none;
            // The reply holds two lists, unlocked items first and locked ones second. The flag
            // moves all matches from one to the other, so a locked item is still found but not as
            // readable.
            out = {QVariant::fromValue(locked ? none : match), QVariant::fromValue(locked ? match : none)};
        } else if (member == "GetSecret" && items.count(path)) {
            sessionsSeen.push_back(qvariant_cast<QDBusObjectPath>(args.value(0)).path());
            out = {QVariant::fromValue(
                SecretServiceSecret {QDBusObjectPath(kSessionPath), {}, items[path].value, items[path].contentType})};
        } else if (member == "Delete" && items.count(path)) {
            items.erase(path);
            // "/" in place of a prompt path says that the deletion is done and needs no prompt.
            out = {QVariant::fromValue(QDBusObjectPath("/"))};
        } else {
            conn.send(msg.createErrorReply("org.freedesktop.DBus.Error.UnknownMethod", member));
            return true;
        }
        conn.send(msg.createReply(out));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    // The test's view and knobs, under the same lock.
    template<class F> auto With(F&& f)
    {
        // The lock is held while f runs, so f must not call the store: the reply would wait for
        // this lock and the store for the reply.
        std::lock_guard<std::mutex> g(m_lock);
        return f(*this);
    }

    std::map<QString, Item> items;
    std::vector<QString> algorithms;
    std::vector<QString> sessionsSeen;
    bool locked = false;
    bool noDefault = false;

private:
    std::mutex m_lock;
    // Only counts up, so the path of a deleted item is not used again.
    int m_next = 0;
};

// A session bus of the test's own (dbus-daemon --session), a client connection to it and
// a connection that offers the fake service on it.
class SecretServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Made once per process and kept in statics, because the application object holds on to
        // argc and argv, which must live as long as it does.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "PlatformQtTests";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
        // The secret and attribute types must be known to Qt's D-Bus layer before a message can
        // carry them.
        RegisterSecretServiceTypes();
    }

    void SetUp() override
    {
        // The daemon prints its address to standard output, where the loop below reads it. Staying
        // in the foreground keeps it the process that TearDown ends.
        m_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(m_daemon.waitForStarted(10000)) << "dbus-daemon does not start";
        QByteArray line;
        // The output may come in pieces, so reading goes on until a line is complete or ten
        // seconds pass without data.
        while (!line.contains('\n') && m_daemon.waitForReadyRead(10000))
            line += m_daemon.readAllStandardOutput();
        m_address = QString::fromUtf8(line).trimmed();
        ASSERT_FALSE(m_address.isEmpty());
        // Connection names are shared by the whole process, so TearDown disconnects "client" and
        // "service" to let the next test use them for a new bus.
        m_client = QDBusConnection::connectToBus(m_address, "client");
        ASSERT_TRUE(m_client.isConnected());
    }

    // Kept apart from SetUp so that a test can look at the bus before the service is there.
    void OfferService()
    {
        m_service = QDBusConnection::connectToBus(m_address, "service");
        ASSERT_TRUE(m_service.isConnected());
        // Registered before it moves to its thread: the connection gives the object a child of its
        // own, which can only be made in the object's thread and then moves with it.
        ASSERT_TRUE(
            m_service.registerVirtualObject(CSecretServiceStore::kServicePath, &fake, QDBusConnection::SubPath));
        m_fakeThread.start();
        fake.moveToThread(&m_fakeThread);
        // The name comes last: once a client can see the service, the object is registered and its
        // thread is there to answer.
        ASSERT_TRUE(m_service.registerService(CSecretServiceStore::kService));
    }

    void TearDown() override
    {
        // Taken down in the reverse order: the object leaves the connection, the connections
        // close, the fake's thread ends and the daemon goes last.
        if (m_service.isConnected())
            m_service.unregisterObject(CSecretServiceStore::kServicePath, QDBusConnection::UnregisterTree);
        // A bus connection closes only when no QDBusConnection refers to it any more, so both
        // members are pointed elsewhere before the disconnects.
        m_service = QDBusConnection("none");
        m_client = QDBusConnection("none");
        QDBusConnection::disconnectFromBus("service");
        QDBusConnection::disconnectFromBus("client");
        m_fakeThread.quit();
        m_fakeThread.wait();
        m_daemon.terminate();
        // A daemon that ignores the request for five seconds is killed, and the second wait
        // collects it before the QProcess is destroyed.
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }

    std::unique_ptr<ICredStore> Choose()
    {
        // Refuses each operation, so that only its kind matters: it shows that the choice fell on
        // the store passed in.
        struct Fallback : ICredStore {
            const char* Kind() const override { return "fallback"; }
            bool Store(const std::string&, const std::string&, const std::string&) override { return false; }
            bool Lookup(const std::string&, const std::string&, std::string* s) override
            {
                s->clear();
                return false;
            }
            bool Erase(const std::string&, const std::string&) override { return false; }
        };
        return ChooseCredStore(m_client, std::make_unique<Fallback>());
    }

    QProcess m_daemon;
    QString m_address;
    // No connection has the name "none", so both members start out disconnected and OfferService
    // or SetUp replaces them.
    QDBusConnection m_client {"none"};
    QDBusConnection m_service {"none"};
    QThread m_fakeThread;
    CFakeSecrets fake;
};

TEST_F(SecretServiceTest, TheSettingsStoreIsChosenWithoutABusOrAService)
{
    // No bus at all.
    QDBusConnection nobus = QDBusConnection::connectToBus(QString("unix:path=/nonexistent/bus"), "nobus");
    EXPECT_FALSE(CSecretServiceStore::IsOffered(nobus));
    // Choose itself returns the fallback at this point, since the client's bus has no service yet,
    // and that store is handed on as the fallback here.
    EXPECT_STREQ(ChooseCredStore(nobus, Choose())->Kind(), "fallback");
    QDBusConnection::disconnectFromBus("nobus");
    // A bus without the service.
    EXPECT_FALSE(CSecretServiceStore::IsOffered(m_client));
    EXPECT_STREQ(Choose()->Kind(), "fallback");
    // Offered: the secret service.
    OfferService();
    EXPECT_TRUE(CSecretServiceStore::IsOffered(m_client));
    EXPECT_STREQ(Choose()->Kind(), "secret service");
}

TEST_F(SecretServiceTest, SecretsRoundTripAsItemsOfThePlainSession)
{
    OfferService();
    std::unique_ptr<ICredStore> store = Choose();
    ASSERT_STREQ(store->Kind(), "secret service");
    // The letters outside ASCII show that the text survives the way to the service and back.
    ASSERT_TRUE(store->Store("FWebPassword", "clerk", "pässwörd 1"));
    ASSERT_TRUE(store->Store("FWebPassword", "judge", "other"));
    ASSERT_TRUE(store->Store("FWebPassword", "clerk", "pässwörd 2")); // replaces
    std::string secret;
    EXPECT_TRUE(store->Lookup("FWebPassword", "clerk", &secret));
    EXPECT_EQ(secret, "pässwörd 2");
    EXPECT_TRUE(store->Lookup("FWebPassword", "judge", &secret));
    EXPECT_EQ(secret, "other");
    EXPECT_FALSE(store->Lookup("HttpFile", "clerk", &secret));
    // secret still held "other" from the lookup before, so the empty string shows that a failed
    // lookup clears it.
    EXPECT_EQ(secret, "");
    fake.With([](CFakeSecrets& f) {
        // Three stores left two items, because the second password for "clerk" took the place of
        // the first.
        EXPECT_EQ(f.items.size(), 2u);
        for (auto& [path, item] : f.items) {
            EXPECT_EQ(item.attrs.value("service"), "FWebPassword");
            EXPECT_TRUE(item.attrs.value("account") == "clerk" || item.attrs.value("account") == "judge");
            EXPECT_TRUE(item.contentType.startsWith("text/plain"));
        }
        // One session, opened once, plain, and named in every call that carries a secret.
        EXPECT_EQ(f.algorithms, std::vector<QString> {"plain"});
        for (const QString& s : f.sessionsSeen)
            EXPECT_EQ(s, kSessionPath);
        return 0;
    });
    EXPECT_TRUE(store->Erase("FWebPassword", "clerk"));
    EXPECT_FALSE(store->Lookup("FWebPassword", "clerk", &secret));
    EXPECT_TRUE(store->Erase("FWebPassword", "clerk"));     // none left: no failure
    EXPECT_TRUE(store->Store("FWebPassword", "judge", "")); // empty: erased
    EXPECT_EQ(fake.With([](CFakeSecrets& f) { return f.items.size(); }), 0u);
}

// Locked items, a collection that would prompt, no default collection, an unusable value: no
// secret, nothing stored, and never a prompt.
TEST_F(SecretServiceTest, WhatCannotBeReadOrStoredWithoutAPromptIsNone)
{
    OfferService();
    std::unique_ptr<ICredStore> store = Choose();
    ASSERT_TRUE(store->Store("FWebPassword", "clerk", "pw"));
    // The item stays in the fake's map, but searches now report it as locked and new items would
    // need a prompt.
    fake.With([](CFakeSecrets& f) { return f.locked = true; });
    std::string secret;
    EXPECT_FALSE(store->Lookup("FWebPassword", "clerk", &secret));
    EXPECT_EQ(secret, "");
    EXPECT_FALSE(store->Store("FWebPassword", "judge", "pw2"));
    EXPECT_FALSE(store->Erase("FWebPassword", "clerk"));
    fake.With([](CFakeSecrets& f) {
        // Unlocked again, so the failure below comes only from the missing default collection.
        f.locked = false;
        return f.noDefault = true;
    });
    EXPECT_FALSE(store->Store("FWebPassword", "judge", "pw2"));
    // The item of "clerk" outlived the refused erase, and neither attempt for "judge" added one.
    EXPECT_EQ(fake.With([](CFakeSecrets& f) { return f.items.size(); }), 1u);
    // A value that is not usable text (a control character) is no secret.
    fake.With([](CFakeSecrets& f) { return f.items.begin()->second.value = QByteArray("p\x01w"); });
    // The item is unlocked and found, so it is the value itself that makes the lookup fail.
    EXPECT_FALSE(store->Lookup("FWebPassword", "clerk", &secret));
    EXPECT_EQ(secret, "");
}

} // namespace
