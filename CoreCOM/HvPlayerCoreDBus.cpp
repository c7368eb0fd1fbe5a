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
    if (!bus.registerObject(CHvBaseCoreMod::kBusPath, this, QDBusConnection::ExportAllSlots))
        return false;
    // A second player waits in the queue and takes the name over when the first one ends.
    const auto reply = bus.interface()->registerService(CHvBaseCoreMod::kBusService,
        QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid())
        return false;
    m_watcher = new QDBusServiceWatcher(this);
    m_watcher->setConnection(bus);
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &CHvPlayerCoreDBus::Forget);
    return true;
}

bool CHvPlayerCoreDBus::Admit()
{
    if (!calledFromDBus())
        return true;
    const QString caller = message().service();
    const auto uid = connection().interface()->serviceUid(caller);
    if (!uid.isValid() || uid.value() != ::getuid()) {
        sendErrorReply(QDBusError::AccessDenied, "Only programs of this user may drive the player.");
        return false;
    }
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
    if (!m_clients.remove(client))
        return;
    if (m_watcher)
        m_watcher->removeWatchedService(client);
    m_module.Unlock();
}

bool CHvPlayerCoreDBus::Reply(int32_t hr)
{
    if (!FAILED(hr) || !calledFromDBus())
        return false;
    std::string text;
    m_core.ErrorInfo(&text);
    const char* name = HResultName(hr);
    const QString error
        = QString("HvPlayerLib.Error.") + (name ? QString(name) : QString("0x%1").arg(uint32_t(hr), 8, 16, QChar('0')));
    sendErrorReply(error, QString::fromStdString(text));
    return true;
}

QString CHvPlayerCoreDBus::ErrorInfo()
{
    std::string text;
    if (Admit())
        m_core.ErrorInfo(&text);
    return QString::fromStdString(text);
}

QString CHvPlayerCoreDBus::ErrorInfoExt()
{
    std::string text;
    if (Admit())
        m_core.ErrorInfoExt(&text);
    return QString::fromStdString(text);
}

void CHvPlayerCoreDBus::OpenFile(const QString& fileName)
{
    if (Admit())
        Reply(m_core.OpenFile(fileName.toStdString()));
}

QString CHvPlayerCoreDBus::NameFile()
{
    std::string name;
    if (Admit())
        m_core.NameFile(&name);
    return QString::fromStdString(name);
}

void CHvPlayerCoreDBus::CloseFile(bool closeApp)
{
    if (Admit())
        Reply(m_core.CloseFile(closeApp));
}

void CHvPlayerCoreDBus::StartPlay(bool fromStart)
{
    if (Admit())
        Reply(m_core.StartPlay(fromStart));
}

bool CHvPlayerCoreDBus::Playing()
{
    bool playing = false;
    if (Admit())
        m_core.Playing(&playing);
    return playing;
}

void CHvPlayerCoreDBus::StopPlay()
{
    if (Admit())
        Reply(m_core.StopPlay());
}

double CHvPlayerCoreDBus::Position()
{
    CoreVariant time;
    if (Admit())
        Reply(m_core.Position(&time));
    return time.date;
}

int CHvPlayerCoreDBus::Sessions()
{
    long count = 0;
    if (Admit())
        Reply(m_core.Sessions(&count));
    return int(count);
}

double CHvPlayerCoreDBus::SessionTime(int index, double& stop)
{
    CoreVariant from, to;
    if (Admit())
        Reply(m_core.SessionTime(index, &from, &to));
    stop = to.date;
    return from.date;
}

void CHvPlayerCoreDBus::SetPosition(const QDBusVariant& time)
{
    if (!Admit())
        return;
    const QVariant v = time.variant();
    CoreVariant date;
    if (v.typeId() == QMetaType::Double)
        date = CoreVariant::Date(v.toDouble());
    else
        date.kind = CoreVariant::Kind::Other;
    Reply(m_core.SetPosition(&date));
}

void CHvPlayerCoreDBus::Release()
{
    if (calledFromDBus())
        Forget(message().service());
}
