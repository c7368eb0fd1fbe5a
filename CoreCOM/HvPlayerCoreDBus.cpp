/*
 * Offers the automation object on the session bus. The slots, apart from Release, wrap their work
 * in a body and pass it to Serve, which admits programs of the same user, delays the reply and
 * runs one body at a time. Calls that arrive meanwhile wait in m_waiting and are answered in order
 * of arrival. A client holds one lock on the module from its first admitted call until it calls
 * Release or leaves the bus.
 */
#include "HvPlayerCoreDBus.h"

#include "CoreModule.h"
#include "HvBaseCoreMod.h"
#include "HvPlayerCore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

#include <unistd.h>

CHvPlayerCoreDBus::CHvPlayerCoreDBus(CHvPlayerCore& core, CCoreModule& module, QObject* parent)
    : QObject(parent), m_core(core), m_module(module)
{ }

CHvPlayerCoreDBus::~CHvPlayerCoreDBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // These callers were promised a delayed reply; without an answer they would wait until their
    // own timeout.
    for (const auto& [call, body] : m_waiting)
        bus.send(call.createErrorReply(QDBusError::Failed, "The player ended before the call was served."));
    if (bus.isConnected()) {
        bus.unregisterObject(CHvBaseCoreMod::kBusPath);
        bus.unregisterService(CHvBaseCoreMod::kBusService);
    }
}

bool CHvPlayerCoreDBus::Publish()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // SetPosition's argument: the introspection leaves out a member whose type is not registered.
    qRegisterMetaType<QDBusVariant>();
    // The object comes before the name, so a client that sees the name already finds the object
    // behind it.
    if (!bus.registerObject(CHvBaseCoreMod::kBusPath, this, QDBusConnection::ExportAllSlots))
        return false;
    // A second player waits in the queue and takes the name over when the first one ends.
    const auto reply = bus.interface()->registerService(CHvBaseCoreMod::kBusService,
        QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
    // Valid means that the bus answered the request; a place in the queue counts as success too.
    if (!reply.isValid())
        return false;
    m_watcher = new QDBusServiceWatcher(this);
    m_watcher->setConnection(bus);
    // A client that ends or crashes drops off the bus without calling Release; Forget then gives
    // its lock back.
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &CHvPlayerCoreDBus::Forget);
    return true;
}

bool CHvPlayerCoreDBus::Admit()
{
    // A direct call from inside the program has no sender to check and takes no lock.
    if (!calledFromDBus())
        return true;
    const QString caller = message().service();
    const auto uid = connection().interface()->serviceUid(caller);
    // The user id comes from the bus rather than from the caller's message; if the bus cannot tell
    // it, the call is refused.
    if (!uid.isValid() || uid.value() != ::getuid()) {
        sendErrorReply(QDBusError::AccessDenied, "Only programs of this user may drive the player.");
        return false;
    }
    // Locks once per client: five calls followed by one Release bring the module's count back to
    // where it was.
    if (!m_clients.contains(caller)) {
        m_clients.insert(caller);
        if (m_watcher)
            m_watcher->addWatchedService(caller);
        m_module.Lock();
    }
    return true;
}

void CHvPlayerCoreDBus::Forget(const QString& client)
{
    // Only a client still in the set unlocks, so a Release followed by leaving the bus lowers the
    // count once, not twice.
    if (!m_clients.remove(client))
        return;
    if (m_watcher)
        m_watcher->removeWatchedService(client);
    m_module.Unlock();
}

// Returns an outcome for direct calls only. A bus call gives nullopt, because its answer is sent
// as a separate message.
std::optional<CHvPlayerCoreDBus::Outcome> CHvPlayerCoreDBus::Serve(Body body)
{
    if (!calledFromDBus())
        return body();
    if (!Admit())
        return std::nullopt;
    // Must be set before the slot returns, or Qt would send the slot's own return value as the
    // answer.
    setDelayedReply(true);
    // A body that runs the event loop can let another call in here. That call is stored with its
    // message, because message() is valid only while its slot runs.
    if (m_bServing) {
        m_waiting.emplace_back(message(), std::move(body));
        return std::nullopt;
    }
    ServeNow(message(), body);
    // Queued, so the waiting calls run from the event loop after this slot has returned.
    if (!m_waiting.empty())
        QMetaObject::invokeMethod(this, &CHvPlayerCoreDBus::ServeWaiting, Qt::QueuedConnection);
    return std::nullopt;
}

void CHvPlayerCoreDBus::ServeNow(const QDBusMessage& call, const Body& body)
{
    // Resets the flag even if the body throws; a flag left set would make later calls wait
    // forever.
    struct Serving {
        explicit Serving(bool& f) : flag(f) { flag = true; }
        ~Serving() { flag = false; }
        bool& flag;
    };
    Outcome o;
    {
        Serving serving(m_bServing);
        o = body();
    }
    // The reply is built straight after the body, while m_Err still belongs to this call; the next
    // body may clear it.
    QDBusConnection::sessionBus().send(ReplyTo(call, o));
}

void CHvPlayerCoreDBus::ServeWaiting()
{
    // If this runs inside another body it does nothing; the caller of that body looks at the queue
    // again when the body ends.
    while (!m_bServing && !m_waiting.empty()) {
        // Taken out of the queue before it runs, since the body can let new calls be appended.
        auto [call, body] = std::move(m_waiting.front());
        m_waiting.pop_front();
        ServeNow(call, body);
    }
}

QDBusMessage CHvPlayerCoreDBus::ReplyTo(const QDBusMessage& call, const Outcome& o)
{
    if (!FAILED(o.hr))
        return call.createReply(o.out);
    std::string text;
    m_core.ErrorInfo(&text);
    const char* name = HResultName(o.hr);
    const QString error = QString("HvPlayerLib.Error.")
        + (name ? QString(name) : QString("0x%1").arg(uint32_t(o.hr), 8, 16, QChar('0')));
    return call.createErrorReply(error, QString::fromStdString(text));
}

namespace {
QVariant Text(const std::string& s)
{
    return QString::fromStdString(s);
}
} // namespace

QString CHvPlayerCoreDBus::ErrorInfo()
{
    const auto r = Serve([this] {
        std::string text;
        m_core.ErrorInfo(&text);
        return Outcome {0, {Text(text)}};
    });
    // Empty for a bus call; the value returned then goes nowhere, as the reply is delayed. The
    // other slots with results work the same way.
    return r ? r->out.value(0).toString() : QString();
}

QString CHvPlayerCoreDBus::ErrorInfoExt()
{
    const auto r = Serve([this] {
        std::string text;
        m_core.ErrorInfoExt(&text);
        return Outcome {0, {Text(text)}};
    });
    return r ? r->out.value(0).toString() : QString();
}

void CHvPlayerCoreDBus::OpenFile(const QString& fileName)
{
    // The name is copied into the body, which may run after the slot and its argument are gone.
    Serve([this, name = fileName.toStdString()] { return Outcome {m_core.OpenFile(name), {}}; });
}

QString CHvPlayerCoreDBus::NameFile()
{
    const auto r = Serve([this] {
        std::string name;
        m_core.NameFile(&name);
        return Outcome {0, {Text(name)}};
    });
    return r ? r->out.value(0).toString() : QString();
}

void CHvPlayerCoreDBus::CloseFile(bool closeApp)
{
    Serve([this, closeApp] { return Outcome {m_core.CloseFile(closeApp), {}}; });
}

void CHvPlayerCoreDBus::StartPlay(bool fromStart)
{
    Serve([this, fromStart] { return Outcome {m_core.StartPlay(fromStart), {}}; });
}

bool CHvPlayerCoreDBus::Playing()
{
    const auto r = Serve([this] {
        bool playing = false;
        m_core.Playing(&playing);
        return Outcome {0, {playing}};
    });
    return r && r->out.value(0).toBool();
}

void CHvPlayerCoreDBus::StopPlay()
{
    Serve([this] { return Outcome {m_core.StopPlay(), {}}; });
}

double CHvPlayerCoreDBus::Position()
{
    const auto r = Serve([this] {
        CoreVariant time;
        const HRESULT hr = m_core.Position(&time);
        // The date travels as a plain double in days since 1899-12-30: 2.5 is noon on 1900-01-01.
        return Outcome {hr, {time.date}};
    });
    return r ? r->out.value(0).toDouble() : 0.0;
}

int CHvPlayerCoreDBus::Sessions()
{
    const auto r = Serve([this] {
        long count = 0;
        const HRESULT hr = m_core.Sessions(&count);
        // The cast gives the reply the type i that the interface description declares.
        return Outcome {hr, {int(count)}};
    });
    return r ? r->out.value(0).toInt() : 0;
}

double CHvPlayerCoreDBus::SessionTime(int index, double& stop)
{
    const auto r = Serve([this, index] {
        CoreVariant from, to;
        const HRESULT hr = m_core.SessionTime(index, &from, &to);
        return Outcome {hr, {from.date, to.date}};
    });
    // The start is the slot's return value and the stop its reference argument, matching the order
    // of the two values in out.
    stop = r ? r->out.value(1).toDouble() : 0.0;
    return r ? r->out.value(0).toDouble() : 0.0;
}

void CHvPlayerCoreDBus::SetPosition(const QDBusVariant& time)
{
    const QVariant v = time.variant();
    CoreVariant date;
    // An integer or a string is not converted but marked Other, which the core refuses with
    // E_INVALIDARG.
    if (v.typeId() == QMetaType::Double)
        date = CoreVariant::Date(v.toDouble());
    else
        date.kind = CoreVariant::Kind::Other;
    Serve([this, date] { return Outcome {m_core.SetPosition(&date), {}}; });
}

void CHvPlayerCoreDBus::Release()
{
    // Bypasses Serve, so the lock is given back even while another call is running. A client that
    // calls again later is admitted and counted anew.
    if (calledFromDBus())
        Forget(message().service());
}
