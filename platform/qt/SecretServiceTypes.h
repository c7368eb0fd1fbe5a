// The secret service's types on the bus: the secret (oayays) and the attribute map (a{ss}).
#pragma once
#include <QByteArray>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QMap>
#include <QMetaType>
#include <QString>

namespace hvk::platform {

struct SecretServiceSecret {
    QDBusObjectPath session;
    QByteArray parameters; // empty in the plain session
    QByteArray value;
    QString contentType;
};

using SecretServiceAttributes = QMap<QString, QString>;

QDBusArgument& operator<<(QDBusArgument& arg, const SecretServiceSecret& s);
const QDBusArgument& operator>>(const QDBusArgument& arg, SecretServiceSecret& s);

// Registers the types with QtDBus (once, any thread).
void RegisterSecretServiceTypes();

} // namespace hvk::platform

Q_DECLARE_METATYPE(hvk::platform::SecretServiceSecret)
