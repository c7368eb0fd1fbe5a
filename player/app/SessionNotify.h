// The user's session and the machine's power, as the main frame hears of them: a locked
// session or one that is no longer the active one stops playback; a screen saver that starts
// does the same; the screen saver's changes are logged as power notices, suspend and resume
// are written to the log too. The session comes from logind on
// the system bus, the screen saver from the session bus. Without either the frame runs on
// without that notice.
#pragma once
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CMessError;
class CScreenSaverListener;
struct PowerEvent;

class CSessionNotify : public QObject {
    Q_OBJECT
public:
    // The session events, numbered as the frame's handling knows them.
    enum Event { ConsoleDisconnect = 2, SessionLock = 7, SessionUnlock = 8 };
    using EventFn = std::function<void(int event)>;
    using LogFn = std::function<void(const std::string& line)>;

    explicit CSessionNotify(CMessError* err, QObject* parent = nullptr);
    ~CSessionNotify() override;

    // Buses other than the machine's and the user's (tests).
    void UseBuses(const QDBusConnection& system, const QDBusConnection& session);
    // Finds the session of this process; false with the error recorded.
    bool Load();
    // Starts the notices (quiet: failures are recorded, not logged); false with the error.
    bool Register(EventFn onEvent, LogFn log, bool quiet);
    bool Unregister(bool quiet);
    bool IsRegistered() const { return m_registered; }
    const QString& SessionPath() const { return m_sessionPath; }

private slots:
    void OnLock();
    void OnUnlock();
    void OnPropertiesChanged(const QString& iface, const QVariantMap& changed, const QStringList& invalidated);
    void OnPrepareForSleep(bool start);

private:
    void Disconnect();
    // The screen saver's change, logged as a power notice; a starting one stops playback.
    void OnPowerChanged(const PowerEvent& ev);

    CMessError* m_pErr;
    QDBusConnection m_system, m_session;
    QString m_sessionPath;
    EventFn m_onEvent;
    LogFn m_log;
    bool m_registered = false;
    std::unique_ptr<CScreenSaverListener> m_saver;
};
