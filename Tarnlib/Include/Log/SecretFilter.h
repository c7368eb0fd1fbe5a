// Keeps secrets (saved passwords, server credentials, session ids, key blocks) out of the
// debug log, error details and mails. Holders of a secret register its value while they hold
// it; texts on their way out are scrubbed: every registered value, and the value after a
// few well-known keys ("password=", "Sess=" ...), becomes "(secret, N bytes)".
#pragma once
#include <string>

namespace SecretFilter {

// Registered values shorter than this are not looked for (they would mask ordinary words).
constexpr size_t kMinSecretLength = 4;

void Register(const std::string& secret);
void Unregister(const std::string& secret);
// Replaces the secrets in text; returns true when something was replaced.
bool Scrub(std::string& text);
std::string Scrubbed(std::string text);
// "(secret, N bytes)".
std::string Mask(size_t bytes);

} // namespace SecretFilter
