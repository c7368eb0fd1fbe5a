// The core object on the session bus: the twelve members by name, a failure as the error
// "HvPlayerLib.Error.<result>" with the object's error text, and the clients' references: a
// client that called holds one until it calls Release or leaves the bus. Callers of another
// user are refused. Calls are served one at a time: a call that arrives while another runs
// (in an event loop that call runs, e.g. while the play stops) waits and is served after it,
// its reply sent then.
#pragma once
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

class CCoreModule;
class CHvPlayerCore;
class QDBusServiceWatcher;

class CHvPlayerCoreDBus : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "HvPlayerLib.IHvPlayerCore")
public:
    CHvPlayerCoreDBus(CHvPlayerCore& core, CCoreModule& module, QObject* parent = nullptr);
    ~CHvPlayerCoreDBus() override;
    // Registers the object and asks for the name (queued behind an owner); false without a bus.
    bool Publish();
    int ClientCount() const { return int(m_clients.size()); }
    // Calls that arrived while another ran and wait their turn.
    int WaitingCalls() const { return int(m_waiting.size()); }

public slots:
    QString ErrorInfo();
    QString ErrorInfoExt();
    void OpenFile(const QString& fileName);
    QString NameFile();
    void CloseFile(bool closeApp);
    void StartPlay(bool fromStart);
    bool Playing();
    void StopPlay();
    double Position();
    int Sessions();
    double SessionTime(int index, double& stop);
    void SetPosition(const QDBusVariant& time);
    void Release();

private:
    // A member's result and output arguments.
    struct Outcome {
        int32_t hr = 0;
        QVariantList out;
    };
    using Body = std::function<Outcome()>;

    // A call from this process runs at once and gives its outcome; a bus call is admitted,
    // then run now or, while another runs, queued; its reply is sent when it has run.
    std::optional<Outcome> Serve(Body body);
    void ServeNow(const QDBusMessage& call, const Body& body);
    void ServeWaiting();
    // The reply: the outputs, or for a failure the error named by the result with the text.
    QDBusMessage ReplyTo(const QDBusMessage& call, const Outcome& o);
    // The caller is of this user; it now holds a reference. False: refused (reply sent).
    bool Admit();
    void Forget(const QString& client);

    CHvPlayerCore& m_core;
    CCoreModule& m_module;
    QSet<QString> m_clients;
    QDBusServiceWatcher* m_watcher = nullptr;
    bool m_bServing = false;
    std::deque<std::pair<QDBusMessage, Body>> m_waiting;
};
