/*
 * Keeps secrets as enciphered binary values in the current user's registry, while the key text
 * comes from the machine's settings. Store enciphers a copy and writes it; Lookup runs the same
 * cipher over what it reads and accepts the result only if it passes a text test. The key text is
 * read anew for each call, so both sides must find the same one. The installed store is a
 * process-wide atomic pointer, separate from the class.
 */
#include "CredStore.h"

#include "CodePage.h"
#include "RegistryStore.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace hvk::platform {

namespace {

std::atomic<ICredStore*> g_store {nullptr};

void Wipe(std::vector<uint8_t>& bytes)
{
    std::fill(bytes.begin(), bytes.end(), uint8_t(0));
}

void Wipe(std::string& text)
{
    // clear alone only resets the length, so the characters are overwritten first.
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

bool IsUsableText(const std::string& text)
{
    if (!IsValidUtf8(text))
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        // A UTF-8 byte such as 0xC3 is -61 where char is signed and would fail the lower bound
        // without the cast.
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u != 0x7F;
    });
}

} // namespace

CSettingsCredStore::CSettingsCredStore(
    std::string registryRoot, std::string keyTextName, std::string standardKeyText, Cipher cipher)
    : m_root(std::move(registryRoot)),
      m_keyTextName(std::move(keyTextName)),
      m_standardKeyText(std::move(standardKeyText)),
      m_cipher(cipher)
{ }

std::string CSettingsCredStore::ServiceKey(const std::string& service) const
{
    return m_root + "\\Credentials\\" + service;
}

std::string CSettingsCredStore::KeyText() const
{
    RegKey key = nullptr;
    std::string text;
    if (RegOpenKey(RegLocalMachine(), m_root.c_str(), kKeyQueryValue, &key) == 0) {
        uint32_t type = 0;
        std::vector<uint8_t> data;
        if (RegGetValue(key, m_keyTextName.c_str(), &type, &data) == 0 && (type == kRegSz || type == kRegExpandSz))
            text.assign(data.begin(), data.end());
        RegCloseKey(key);
    }
    // Trailing NULs would change the key, so they are cut; a value of nothing but NULs falls back
    // to the standard text.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text.empty() ? m_standardKeyText : text;
}

bool CSettingsCredStore::Store(const std::string& service, const std::string& account, const std::string& secret)
{
    // Lookup treats an empty value as no secret, so saving an empty one removes the entry instead.
    if (secret.empty())
        return Erase(service, account);
    RegKey key = nullptr;
    if (RegCreateKey(RegCurrentUser(), ServiceKey(service).c_str(), kKeyWrite, &key) != 0)
        return false;
    std::vector<uint8_t> bytes(secret.begin(), secret.end());
    m_cipher(KeyText(), bytes.data(), int32_t(bytes.size()));
    const uint32_t rc = RegSetValue(key, account.c_str(), kRegBinary, bytes.data(), uint32_t(bytes.size()));
    Wipe(bytes);
    RegCloseKey(key);
    return rc == 0;
}

bool CSettingsCredStore::Lookup(const std::string& service, const std::string& account, std::string* secret)
{
    secret->clear();
    RegKey key = nullptr;
    if (RegOpenKey(RegCurrentUser(), ServiceKey(service).c_str(), kKeyQueryValue, &key) != 0)
        return false;
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
    const uint32_t rc = RegGetValue(key, account.c_str(), &type, &bytes);
    RegCloseKey(key);
    if (rc != 0 || type != kRegBinary || bytes.empty()) {
        Wipe(bytes);
        return false;
    }
    m_cipher(KeyText(), bytes.data(), int32_t(bytes.size()));
    std::string plain(bytes.begin(), bytes.end());
    Wipe(bytes);
    // The cipher reports no failure, so this test decides whether the deciphered bytes count as a
    // secret.
    if (!IsUsableText(plain)) {
        Wipe(plain);
        return false;
    }
    *secret = std::move(plain);
    return true;
}

bool CSettingsCredStore::Erase(const std::string& service, const std::string& account)
{
    RegKey key = nullptr;
    const uint32_t open = RegOpenKey(RegCurrentUser(), ServiceKey(service).c_str(), kKeySetValue, &key);
    // Result 2 counts as success here and after the delete: it is the case of nothing there to
    // remove.
    if (open == 2)
        return true;
    if (open != 0)
        return false;
    const uint32_t rc = RegDeleteValue(key, account.c_str());
    RegCloseKey(key);
    return rc == 0 || rc == 2;
}

void InstallCredStore(ICredStore* store)
{
    g_store.store(store);
}

ICredStore* InstalledCredStore()
{
    return g_store.load();
}

} // namespace hvk::platform
