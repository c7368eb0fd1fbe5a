// The core object on the session bus: the twelve members by name, a failure as the error
// "HvPlayerLib.Error.<result>" with the object's error text, and the clients' references: a
// client that called holds one until it calls Release or leaves the bus. Callers of another
// user are refused.
#pragma once
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QSet>
#include <QString>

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
    // The caller is of this user; it now holds a reference. False: refused (reply sent).
    bool Admit();
    // A failure result becomes the error reply; true when it was one.
    bool Reply(int32_t hr);
    void Forget(const QString& client);

    CHvPlayerCore& m_core;
    CCoreModule& m_module;
    QSet<QString> m_clients;
    QDBusServiceWatcher* m_watcher = nullptr;
};
