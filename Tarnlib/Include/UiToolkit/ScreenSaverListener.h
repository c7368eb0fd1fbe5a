// Listens to the session's screen saver (org.freedesktop.ScreenSaver on the session bus) and
// reports each change of its state as a monitor power event: the screen saver active counts
// as the monitor off.
#pragma once
#include "PowerEvent.h"

#include <QDBusConnection>
#include <QObject>

class CScreenSaverListener : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.ScreenSaver";
    static constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
    static constexpr const char* kInterface = "org.freedesktop.ScreenSaver";

    explicit CScreenSaverListener(
        QObject* parent = nullptr, const QDBusConnection& bus = QDBusConnection::sessionBus());

    // False when there is no session bus to listen to.
    bool IsListening() const { return m_listening; }
    const PowerEvent& LastEvent() const { return m_last; }

    // The record of a change to active or inactive.
    static PowerEvent EventOf(bool active);

signals:
    void PowerChanged(const PowerEvent& ev);

private slots:
    void OnActiveChanged(bool active);

private:
    bool m_listening = false;
    PowerEvent m_last;
};
