/*
 * Listens to the login service on the system bus, and to the screen saver on the session bus, and
 * turns their signals into a few session events for one callback. Register finds the session of
 * this process through Load, stores the callbacks and connects the signals; Unregister undoes the
 * connections. The slots write to the optional log first and then call the event callback where
 * the change matters.
 */
#include "SessionNotify.h"

#include "MessError.h"
#include "ScreenSaverListener.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QVariantMap>

#include <unistd.h>

namespace {

constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr uint32_t kErrNotFound = 2, kErrInvalidParameter = 87, kErrFunction = 1;

// Records the failure, written to the log only when the caller is not quiet.
struct QuietScope {
    // A null error object switches the scope off, so neither end touches it.
    QuietScope(CMessError* e, bool quiet) : err(e), on(quiet && e)
    {
        if (on)
            err->SetNoProt(1);
    }
    // The destructor restores logging on every way out of the caller, early returns included.
    ~QuietScope()
    {
        if (on)
            err->RestoreNoProt();
    }
    CMessError* err;
    bool on;
};

} // namespace

CSessionNotify::CSessionNotify(CMessError* err, QObject* parent)
    : QObject(parent), m_pErr(err), m_system(QDBusConnection::systemBus()), m_session(QDBusConnection::sessionBus())
{ }

CSessionNotify::~CSessionNotify()
{
    Unregister(false);
}

// Belongs before Register: signals are connected and disconnected on m_system, and a session path
// that was already found is not looked up again.
void CSessionNotify::UseBuses(const QDBusConnection& system, const QDBusConnection& session)
{
    m_system = system;
    m_session = session;
}

// Asks the login service for the session that this process id belongs to. The call blocks for at
// most 2 seconds, and a failure leaves the session path as it was.
bool CSessionNotify::Load()
{
    if (!m_system.isConnected()) {
        m_pErr->SetError("JYUENATUCFZ97WJ", kErrNotFound, "The system bus cannot be reached.");
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin, kLoginPath, kManager, "GetSessionByPID");
    call << uint32_t(::getpid());
    QDBusReply<QDBusObjectPath> reply = m_system.call(call, QDBus::Block, 2000);
    if (!reply.isValid()) {
        m_pErr->SetError("323G8IFUSULT64T", kErrNotFound, reply.error().message().toStdString());
        return false;
    }
    m_sessionPath = reply.value().path();
    return true;
}

bool CSessionNotify::Register(EventFn onEvent, LogFn log, bool quiet)
{
    QuietScope scope(m_pErr, quiet);
    // The slots call m_onEvent without a test, so an empty one is refused here. The log may be
    // empty.
    if (!onEvent) {
        m_pErr->SetError("7NGXJ3U39PLK4RW", kErrInvalidParameter);
        return false;
    }
    if (m_sessionPath.isEmpty() && !Load())
        return false;
    m_onEvent = std::move(onEvent);
    m_log = std::move(log);
    // These three are required. The chain stops at the first failure, and Disconnect then removes
    // whatever was connected before it.
    const bool ok = m_system.connect(kLogin, m_sessionPath, kSession, "Lock", this, SLOT(OnLock()))
        && m_system.connect(kLogin, m_sessionPath, kSession, "Unlock", this, SLOT(OnUnlock()))
        && m_system.connect(kLogin, m_sessionPath, kProperties, "PropertiesChanged", this,
            SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList)));
    if (!ok) {
        Disconnect();
        m_pErr->SetError("7MGTXNPAZ9MHEVE", kErrFunction, m_system.lastError().message().toStdString());
        return false;
    }
    // The result is not checked, since this signal only leads to log lines and no event.
    m_system.connect(kLogin, kLoginPath, kManager, "PrepareForSleep", this, SLOT(OnPrepareForSleep(bool)));
    // The screen saver's notice is a help, not a condition: a desktop without one still locks
    // through the session.
    if (m_session.isConnected()) {
        m_saver = std::make_unique<CScreenSaverListener>(nullptr, m_session);
        connect(m_saver.get(), &CScreenSaverListener::PowerChanged, this, &CSessionNotify::OnPowerChanged);
    }
    m_registered = true;
    return true;
}

// Without a completed Register there is nothing to undo, and the call succeeds at once, so it can
// be repeated and is also used by the destructor.
bool CSessionNotify::Unregister(bool quiet)
{
    if (!m_registered)
        return true;
    QuietScope scope(m_pErr, quiet);
    Disconnect();
    m_registered = false;
    return true;
}

// Mirrors the connections in Register: service, path, interface, signal and slot have to match for
// a connection to be removed.
void CSessionNotify::Disconnect()
{
    m_system.disconnect(kLogin, m_sessionPath, kSession, "Lock", this, SLOT(OnLock()));
    m_system.disconnect(kLogin, m_sessionPath, kSession, "Unlock", this, SLOT(OnUnlock()));
    m_system.disconnect(kLogin, m_sessionPath, kProperties, "PropertiesChanged", this,
        SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList)));
    m_system.disconnect(kLogin, kLoginPath, kManager, "PrepareForSleep", this, SLOT(OnPrepareForSleep(bool)));
    m_saver.reset();
}

void CSessionNotify::OnLock()
{
    if (m_log)
        m_log("SESSION_CHANGE(lock)");
    m_onEvent(SessionLock);
}

void CSessionNotify::OnUnlock()
{
    if (m_log)
        m_log("SESSION_CHANGE(unlock)");
    m_onEvent(SessionUnlock);
}

void CSessionNotify::OnPropertiesChanged(const QString& iface, const QVariantMap& changed, const QStringList&)
{
    // This signal reports changes of any interface on the session object, so only those of the
    // session interface that carry "Active" count.
    if (iface != kSession || !changed.contains("Active"))
        return;
    const bool active = changed.value("Active").toBool();
    if (m_log)
        m_log(std::string("SESSION_CHANGE(active=") + (active ? "1" : "0") + ")");
    // Becoming active again is logged but raises no event.
    if (!active)
        m_onEvent(ConsoleDisconnect);
}

void CSessionNotify::OnPowerChanged(const PowerEvent& ev)
{
    std::string line = DescribePowerBroadcast(ev);
    // Line ends at the end of the description are cut, so that the log gets a bare line.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (m_log)
        m_log(line);
    // A monitor that goes off is reported as a session lock; other power events are only logged.
    if (ev.monitor == PowerEvent::Monitor::Off)
        m_onEvent(SessionLock);
}

// Sleep and wake-up are logged and do not reach the event callback.
void CSessionNotify::OnPrepareForSleep(bool start)
{
    if (m_log)
        m_log(start ? "POWER: the machine is going to sleep" : "POWER: the machine woke up");
}
