/*
 * Keeps credentials as items of the desktop's secret service, reached by blocking D-Bus calls.
 * Store and Lookup need the session path, which Session opens on first use and shares between
 * threads under a mutex; Erase does without it. Store, Lookup and Erase describe an item by the
 * same attribute map, so what one writes the others find. A failed call comes back as an empty
 * list, so callers check the number of reply values before reading them. The constructor registers
 * the D-Bus types, which must happen before such a value is sent or read.
 */
#include "SecretServiceStore.h"

#include "CodePage.h"
#include "SecretServiceTypes.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QList>
#include <QVariant>

#include <algorithm>
#include <mutex>

namespace hvk::platform {

namespace {

constexpr const char* kServiceIface = "org.freedesktop.Secret.Service";
constexpr const char* kCollectionIface = "org.freedesktop.Secret.Collection";
constexpr const char* kItemIface = "org.freedesktop.Secret.Item";
// A call to the service waits at most this long (the service answers at once or not at all).
constexpr int kCallMs = 5000;

// Overwrites the bytes before clear() gives up the buffer. The non-const begin() detaches, so the
// zeros reach only this object's own buffer: call it when no other QByteArray shares the data any
// more.
void Wipe(QByteArray& bytes)
{
    std::fill(bytes.begin(), bytes.end(), '\0');
    bytes.clear();
}

// The service answers "/" where it has no object to name. An empty path is what a failed
// qvariant_cast leaves, so both count as none.
bool IsNone(const QDBusObjectPath& path)
{
    return path.path().isEmpty() || path.path() == "/";
}

// These two keys are the identity of an item. Changing a key's name would leave the items stored
// so far unfindable.
SecretServiceAttributes Attributes(const std::string& service, const std::string& account)
{
    SecretServiceAttributes a;
    a.insert("service", QString::fromStdString(service));
    a.insert("account", QString::fromStdString(account));
    return a;
}

} // namespace

// The order of the fields is the wire format and must stay the same as in operator>>.
QDBusArgument& operator<<(QDBusArgument& arg, const SecretServiceSecret& s)
{
    arg.beginStructure();
    arg << s.session << s.parameters << s.value << s.contentType;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, SecretServiceSecret& s)
{
    arg.beginStructure();
    arg >> s.session >> s.parameters >> s.value >> s.contentType;
    arg.endStructure();
    return arg;
}

void RegisterSecretServiceTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<SecretServiceSecret>();
        qDBusRegisterMetaType<SecretServiceAttributes>();
        // The type of both lists in a SearchItems answer.
        qDBusRegisterMetaType<QList<QDBusObjectPath>>();
    });
}

CSecretServiceStore::CSecretServiceStore(const QDBusConnection& bus) : m_bus(bus)
{
    RegisterSecretServiceTypes();
}

bool CSecretServiceStore::IsOffered(const QDBusConnection& bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    // Asks whether the name has an owner now; a service that is not running but could be started
    // on demand counts as not offered. A failed query counts the same.
    const QDBusReply<bool> reply = bus.interface()->isServiceRegistered(kService);
    return reply.isValid() && reply.value();
}

namespace {

// A blocking call with a bounded wait; an error answer gives an empty argument list.
QList<QVariant> Call(
    QDBusConnection& bus, const QString& path, const char* iface, const char* member, const QList<QVariant>& args = {})
{
    QDBusMessage msg = QDBusMessage::createMethodCall(CSecretServiceStore::kService, path, iface, member);
    msg.setArguments(args);
    // Blocks the calling thread without running an event loop. The limit holds per call: Store and
    // Lookup make up to three, so the wait can add up to about 15 seconds.
    const QDBusMessage reply = bus.call(msg, QDBus::Block, kCallMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    return reply.arguments();
}

} // namespace

QString CSecretServiceStore::Session()
{
    // Held across the call, so that two threads at first use open one session and not two. A
    // failure is not remembered: the path stays empty and the next caller tries again.
    std::lock_guard<std::mutex> g(m_lock);
    if (m_session.isEmpty()) {
        const QList<QVariant> out = Call(m_bus, kServicePath, kServiceIface, "OpenSession",
            {QString("plain"), QVariant::fromValue(QDBusVariant(QString()))});
        if (out.size() == 2) {
            const QDBusObjectPath path = qvariant_cast<QDBusObjectPath>(out[1]);
            if (!IsNone(path))
                m_session = path.path();
        }
    }
    return m_session;
}

// Asked anew for each Store, so a changed default collection is followed. No default gives an
// empty string.
QString CSecretServiceStore::DefaultCollection()
{
    const QList<QVariant> out = Call(m_bus, kServicePath, kServiceIface, "ReadAlias", {QString("default")});
    if (out.size() != 1)
        return {};
    const QDBusObjectPath path = qvariant_cast<QDBusObjectPath>(out[0]);
    return IsNone(path) ? QString() : path.path();
}

bool CSecretServiceStore::Store(const std::string& service, const std::string& account, const std::string& secret)
{
    // Lookup treats an empty secret as missing, so storing one means removing the item.
    if (secret.empty())
        return Erase(service, account);
    const QString session = Session();
    const QString collection = DefaultCollection();
    if (session.isEmpty() || collection.isEmpty())
        return false;
    QVariantMap props;
    // The label is what people see in a key manager: service "radio" with account "anna" gives
    // "radio (anna)", and without an account just "radio".
    props.insert("org.freedesktop.Secret.Item.Label",
        QString::fromStdString(service + (account.empty() ? std::string() : " (" + account + ")")));
    props.insert("org.freedesktop.Secret.Item.Attributes", QVariant::fromValue(Attributes(service, account)));
    // The QByteArray copies the bytes, so the wipe below leaves the caller's string untouched.
    SecretServiceSecret s {
        QDBusObjectPath(session), {}, QByteArray(secret.data(), qsizetype(secret.size())), "text/plain; charset=utf8"};
    // The final true asks the service to replace an item with equal attributes instead of adding a
    // second one.
    const QList<QVariant> out
        = Call(m_bus, collection, kCollectionIface, "CreateItem", {props, QVariant::fromValue(s), true});
    Wipe(s.value);
    // An item path of "/" means the service wants a prompt (a locked collection): not stored.
    return out.size() == 2 && !IsNone(qvariant_cast<QDBusObjectPath>(out[0]));
}

// The output is cleared first, so every false return leaves it empty. The pointer must not be
// null.
bool CSecretServiceStore::Lookup(const std::string& service, const std::string& account, std::string* secret)
{
    secret->clear();
    const QString session = Session();
    if (session.isEmpty())
        return false;
    const QList<QVariant> found
        = Call(m_bus, kServicePath, kServiceIface, "SearchItems", {QVariant::fromValue(Attributes(service, account))});
    if (found.size() != 2)
        return false;
    // The first list holds the unlocked matches, the second the locked ones. Of several unlocked
    // matches the first is taken.
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(found[0]);
    if (unlocked.isEmpty())
        return false;
    const QList<QVariant> out = Call(
        m_bus, unlocked.front().path(), kItemIface, "GetSecret", {QVariant::fromValue(QDBusObjectPath(session))});
    if (out.size() != 1)
        return false;
    SecretServiceSecret s = qdbus_cast<SecretServiceSecret>(out[0]);
    std::string plain(s.value.constData(), size_t(s.value.size()));
    Wipe(s.value);
    // Accepts only valid UTF-8 without control characters: a trailing line feed (0x0A) rejects the
    // whole secret, while "é" (0xC3 0xA9) passes. Without the unsigned cast, a signed char 0xC3
    // would be -61 and fail the range test.
    const bool usable = !plain.empty() && IsValidUtf8(plain) && std::all_of(plain.begin(), plain.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u != 0x7F;
    });
    if (!usable) {
        std::fill(plain.begin(), plain.end(), '\0');
        return false;
    }
    *secret = std::move(plain);
    return true;
}

// Deletes every unlocked match. True also when nothing matched; false when a locked match remains
// or a deletion did not finish.
bool CSecretServiceStore::Erase(const std::string& service, const std::string& account)
{
    const QList<QVariant> found
        = Call(m_bus, kServicePath, kServiceIface, "SearchItems", {QVariant::fromValue(Attributes(service, account))});
    if (found.size() != 2)
        return false;
    bool ok = qdbus_cast<QList<QDBusObjectPath>>(found[1]).isEmpty(); // a locked one stays
    for (const QDBusObjectPath& item : qdbus_cast<QList<QDBusObjectPath>>(found[0])) {
        const QList<QVariant> out = Call(m_bus, item.path(), kItemIface, "Delete");
        // A path other than "/" is a prompt still to be answered, so the item is not gone. The
        // call stands before the test of ok, so one failure does not keep the later items from
        // being tried.
        ok = ok && out.size() == 1 && IsNone(qvariant_cast<QDBusObjectPath>(out[0]));
    }
    return ok;
}

// Decided once, at the call. When the service is chosen, the fallback is destroyed on return.
std::unique_ptr<ICredStore> ChooseCredStore(const QDBusConnection& bus, std::unique_ptr<ICredStore> fallback)
{
    if (CSecretServiceStore::IsOffered(bus))
        return std::make_unique<CSecretServiceStore>(bus);
    return fallback;
}

} // namespace hvk::platform
