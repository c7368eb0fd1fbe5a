/*
 * Makes each running player visible to the others over the session bus, under a name built from a
 * prefix and its process id. Start claims the name, exports one object at a fixed path and
 * subscribes to two broadcast signals; Stop undoes this. The rectangles are fetched by method
 * calls to the other names found on the bus, while SendToOthers broadcasts. Incoming signals and
 * pedal calls pass a check of the sender's user before they are posted to the receiver hook.
 */
#include "DBusInstances.h"

#include "AppMsgEvent.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusReply>

#include <unistd.h>

namespace {
constexpr const char* kPath = "/Instance";
// Must equal the Q_CLASSINFO string below, or the signal subscriptions and the peer calls would
// not match the exported object.
constexpr const char* kIface = "HvPlayerLib.Instance";
// A peer that does not answer within this time counts as gone.
constexpr int kCallTimeoutMs = 1500;

// The peer (a unique bus name) runs as this program's user.
bool IsSameUser(const QDBusConnection& bus, const QString& peer)
{
    QDBusConnectionInterface* iface = bus.interface();
    if (!iface)
        return false;
    // A failed query, for instance because the peer has left the bus, gives an invalid reply and
    // counts as a different user.
    const QDBusReply<uint> uid = iface->serviceUid(peer);
    return uid.isValid() && uid.value() == ::getuid();
}
} // namespace

// The object every instance shows on the bus.
class CInstanceObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "HvPlayerLib.Instance")
public:
    // Keeps a reference to the hooks inside CDBusInstances, so this object must go first: Stop,
    // also run by that class's destructor, deletes it while they still exist.
    explicit CInstanceObject(const AppInstanceHooks& hooks) : m_hooks(hooks) { }

public slots:
    QRect GetMainRect() { return m_hooks.mainRect ? m_hooks.mainRect() : QRect(); }
    QRect GetThinRect() { return m_hooks.thinRect ? m_hooks.thinRect() : QRect(); }
    // Another program of this user sends the pedal messages from now on.
    void PedalRedirect() { PostFromCaller(Msg::PedalRedirect, 0, 0); }
    // One pedal message of that program: state 1 down, 0 up; pedal 1-3.
    void FootPedal(int state, int pedal) { PostFromCaller(Msg::FootCtrl, state, pedal); }

signals:
    void HotKeysReload();
    void FootCtrlDev();

private:
    void PostFromCaller(Msg msg, intptr_t w, intptr_t l)
    {
        // A direct call within the process has no bus message to take a sender from, so the user
        // check applies to bus calls only.
        if (calledFromDBus() && !IsSameUser(connection(), message().service())) {
            sendErrorReply(QDBusError::AccessDenied, "Only programs of this user may send pedal messages.");
            return;
        }
        PostAppMsg(m_hooks.receiver ? m_hooks.receiver() : nullptr, msg, w, l);
    }

    const AppInstanceHooks& m_hooks;
};

CDBusInstances::CDBusInstances(AppInstanceHooks hooks) : m_hooks(std::move(hooks)) { }

CDBusInstances::~CDBusInstances()
{
    Stop();
}

bool CDBusInstances::Start(std::string* why)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Qt's own text ("Bad file descriptor" and the like) does not say what is missing.
        if (why)
            *why = "The desktop session's message bus (D-Bus) cannot be reached: "
                + bus.lastError().message().toStdString()
                + ". Start the player in a desktop session, or under dbus-run-session.";
        return false;
    }
    // For process 4242 the name is the prefix followed by 4242; OtherNames finds the other
    // instances by this prefix and leaves out m_name.
    m_name = QString(kInstanceNamePrefix) + QString::number(::getpid());
    if (!bus.registerService(m_name)) {
        if (why)
            *why = bus.lastError().message().toStdString();
        return false;
    }
    m_object = new CInstanceObject(m_hooks);
    m_object->setParent(this);
    bus.registerObject(kPath, m_object, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    // The empty service name subscribes to the signal from every sender on the bus, our own
    // included, which is why Deliver has to filter.
    bus.connect(QString(), kPath, kIface, "HotKeysReload", this, SLOT(OnHotKeysReload(QDBusMessage)));
    bus.connect(QString(), kPath, kIface, "FootCtrlDev", this, SLOT(OnFootCtrlDev(QDBusMessage)));
    // Set only after the last step, so Stop does nothing after a Start that failed.
    m_started = true;
    return true;
}

void CDBusInstances::Stop()
{
    if (!m_started)
        return;
    m_started = false;
    // This is the same shared connection that Start used, and it outlives this object, so each
    // registration is taken back by hand with the same arguments.
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.disconnect(QString(), kPath, kIface, "HotKeysReload", this, SLOT(OnHotKeysReload(QDBusMessage)));
    bus.disconnect(QString(), kPath, kIface, "FootCtrlDev", this, SLOT(OnFootCtrlDev(QDBusMessage)));
    bus.unregisterObject(kPath);
    bus.unregisterService(m_name);
    delete m_object;
    m_object = nullptr;
}

QStringList CDBusInstances::OtherNames()
{
    QStringList out;
    QDBusConnectionInterface* iface = QDBusConnection::sessionBus().interface();
    if (!iface)
        return out;
    const QDBusReply<QStringList> names = iface->registeredServiceNames();
    if (!names.isValid())
        return out;
    for (const QString& n : names.value())
        if (n.startsWith(kInstanceNamePrefix) && n != m_name)
            out << n;
    return out;
}

bool CDBusInstances::IsOtherInstance(const QString& sender)
{
    QDBusConnectionInterface* iface = QDBusConnection::sessionBus().interface();
    if (!iface || !IsSameUser(QDBusConnection::sessionBus(), sender))
        return false;
    for (const QString& n : OtherNames()) {
        // A signal carries its sender's unique name while OtherNames lists well-known names, so
        // each is resolved to its owner before the comparison.
        const QDBusReply<QString> owner = iface->serviceOwner(n);
        if (owner.isValid() && owner.value() == sender)
            return true;
    }
    return false;
}

int CDBusInstances::CountInstances()
{
    // The one added is this instance, which OtherNames leaves out; without a reachable bus the
    // result is therefore 1.
    return int(OtherNames().size()) + 1;
}

bool CDBusInstances::GetOtherRects(QRect* main, QRect* thin)
{
    // The first peer that answers GetMainRect wins. If its GetThinRect fails, thin becomes empty
    // and the result is still true; when no peer answers, both outputs stay untouched.
    for (const QString& n : OtherNames()) {
        QDBusInterface peer(n, kPath, kIface, QDBusConnection::sessionBus());
        peer.setTimeout(kCallTimeoutMs);
        const QDBusReply<QRect> m = peer.call("GetMainRect");
        if (!m.isValid())
            continue;
        const QDBusReply<QRect> t = peer.call("GetThinRect");
        if (main)
            *main = m.value();
        if (thin)
            *thin = t.isValid() ? t.value() : QRect();
        return true;
    }
    return false;
}

void CDBusInstances::SendToOthers(Msg msg)
{
    // The object exists only between a successful Start and Stop. Messages other than the two
    // below are dropped.
    if (!m_object)
        return;
    if (msg == Msg::HotKeysReload)
        emit m_object->HotKeysReload();
    else if (msg == Msg::FootCtrlDev)
        emit m_object->FootCtrlDev();
}

void CDBusInstances::Deliver(const QDBusMessage& m, Msg msg)
{
    // Our own signal comes back to us: it is meant for the others only.
    if (m.service() == QDBusConnection::sessionBus().baseService())
        return;
    // Only a program of this user may ask this of us; a freed foot control only another
    // instance that still runs (a closing instance's hot-key notice may come after its name is
    // gone).
    const bool fromPeer = msg == Msg::FootCtrlDev ? IsOtherInstance(m.service())
                                                  : IsSameUser(QDBusConnection::sessionBus(), m.service());
    if (!fromPeer)
        return;
    PostAppMsg(m_hooks.receiver ? m_hooks.receiver() : nullptr, msg);
}

void CDBusInstances::OnHotKeysReload(const QDBusMessage& m)
{
    Deliver(m, Msg::HotKeysReload);
}

void CDBusInstances::OnFootCtrlDev(const QDBusMessage& m)
{
    Deliver(m, Msg::FootCtrlDev);
}

std::unique_ptr<IAppInstances> MakeDBusInstances(AppInstanceHooks hooks)
{
    return std::make_unique<CDBusInstances>(std::move(hooks));
}

#include "DBusInstances.moc"
