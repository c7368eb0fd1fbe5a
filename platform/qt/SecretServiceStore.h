// The credential store over the desktop's secret service (org.freedesktop.secrets) on the
// user's session bus. A secret is an item of the default collection with the attributes
// "service" and "account"; secrets travel in the "plain" session, which is acceptable only
// because the session bus is local to the user. Locked items and collections that would need
// a prompt are treated as missing (no secret, nothing stored): the player never prompts.
#pragma once
#include "CredStore.h"

#include <QDBusConnection>
#include <QString>

#include <memory>
#include <mutex>

namespace hvk::platform {

class CSecretServiceStore : public ICredStore {
public:
    static constexpr const char* kService = "org.freedesktop.secrets";
    static constexpr const char* kServicePath = "/org/freedesktop/secrets";

    explicit CSecretServiceStore(const QDBusConnection& bus);

    // Whether the bus is connected and a secret service is registered on it.
    static bool IsOffered(const QDBusConnection& bus);

    const char* Kind() const override { return "secret service"; }
    bool Store(const std::string& service, const std::string& account, const std::string& secret) override;
    bool Lookup(const std::string& service, const std::string& account, std::string* secret) override;
    bool Erase(const std::string& service, const std::string& account) override;

private:
    // The plain session, opened at the first use and kept (empty when it cannot be opened).
    QString Session();
    QString DefaultCollection();

    QDBusConnection m_bus;
    std::mutex m_lock; // the session path
    QString m_session;
};

// The store of the program: the secret service when the bus offers it, else the fallback.
std::unique_ptr<ICredStore> ChooseCredStore(const QDBusConnection& bus, std::unique_ptr<ICredStore> fallback);

} // namespace hvk::platform
