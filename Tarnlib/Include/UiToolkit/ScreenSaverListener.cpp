#include "ScreenSaverListener.h"

CScreenSaverListener::CScreenSaverListener(QObject* parent, const QDBusConnection& bus) : QObject(parent)
{
    QDBusConnection conn = bus;
    // From whichever client sends it: the bus name that owns the screen saver differs between
    // desktops, the path and the interface do not.
    m_listening = conn.isConnected()
        && conn.connect(QString(), kPath, kInterface, "ActiveChanged", this, SLOT(OnActiveChanged(bool)));
}

PowerEvent CScreenSaverListener::EventOf(bool active)
{
    PowerEvent ev;
    ev.setting = PowerEvent::Setting::MonitorPower;
    ev.monitor = active ? PowerEvent::Monitor::Off : PowerEvent::Monitor::On;
    // The service that tells of the change is there, so the saver is enabled; the
    // interface does not tell its time-out.
    ev.screenSaverEnable = 1;
    ev.screenSaverTimeout = -1;
    return ev;
}

void CScreenSaverListener::OnActiveChanged(bool active)
{
    m_last = EventOf(active);
    emit PowerChanged(m_last);
}
