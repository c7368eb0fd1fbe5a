// The user's saved secrets (logon passwords), each named by a service and an account. One
// store serves the program: the desktop's secret service where the session bus offers it (the
// Qt adapter, platform/qt/SecretServiceStore.h), else the settings store below. Nothing here
// writes a secret to a log; a secret that cannot be read back is no secret.
#pragma once
#include <cstdint>
#include <string>

namespace hvk::platform {

class ICredStore {
public:
    virtual ~ICredStore() = default;
    // A short name of the back end for the start-up log ("secret service", "settings").
    virtual const char* Kind() const = 0;
    // Saves the secret, replacing one saved for the same service and account.
    virtual bool Store(const std::string& service, const std::string& account, const std::string& secret) = 0;
    // True with the secret; false with it empty when none is saved or it cannot be read.
    virtual bool Lookup(const std::string& service, const std::string& account, std::string* secret) = 0;
    // Removes the secret; true also when there was none.
    virtual bool Erase(const std::string& service, const std::string& account) = 0;
};

// The settings store: the current user's registry store (its file is mode 0600), one binary
// value per secret, named by the account, in the key <registryRoot>\Credentials\<service>.
// The bytes are the secret enciphered in place by the cipher given (a stream cipher, its own
// inverse) under the key text of the machine setting keyTextName under registryRoot, else
// the standard key text. Bytes that do not decipher to usable text (UTF-8 without control
// characters) are none.
class CSettingsCredStore : public ICredStore {
public:
    using Cipher = void (*)(const std::string& keyText, uint8_t* data, int32_t len);

    CSettingsCredStore(std::string registryRoot, std::string keyTextName, std::string standardKeyText, Cipher cipher);

    const char* Kind() const override { return "settings"; }
    bool Store(const std::string& service, const std::string& account, const std::string& secret) override;
    bool Lookup(const std::string& service, const std::string& account, std::string* secret) override;
    bool Erase(const std::string& service, const std::string& account) override;

    // The registry key of a service's secrets, under the current user's root.
    std::string ServiceKey(const std::string& service) const;
    std::string KeyText() const;

private:
    std::string m_root;
    std::string m_keyTextName;
    std::string m_standardKeyText;
    Cipher m_cipher;
};

// The store the program uses, installed at start-up by the application (not owned; null
// uninstalls). Null when none is installed.
void InstallCredStore(ICredStore* store);
ICredStore* InstalledCredStore();

} // namespace hvk::platform
