// The running instances over the session bus (see AppInstances.h).
#pragma once
#include "AppInstances.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

class CDBusInstances : public QObject, public IAppInstances {
    Q_OBJECT
public:
    explicit CDBusInstances(AppInstanceHooks hooks);
    ~CDBusInstances() override;

    bool Start(std::string* why) override;
    void Stop() override;
    int CountInstances() override;
    bool GetOtherRects(QRect* main, QRect* thin) override;
    void SendToOthers(Msg msg) override;

private slots:
    void OnHotKeysReload(const QDBusMessage& m);
    void OnFootCtrlDev(const QDBusMessage& m);

private:
    QStringList OtherNames();
    // The sender (a unique name) holds another instance's name and runs as this user.
    bool IsOtherInstance(const QString& sender);
    void Deliver(const QDBusMessage& m, Msg msg);

    AppInstanceHooks m_hooks;
    QString m_name;
    bool m_started = false;
    class CInstanceObject* m_object = nullptr;
};
