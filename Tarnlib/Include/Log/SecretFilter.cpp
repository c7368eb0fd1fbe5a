/*
 * Masks secrets in two passes: first the registered values, then whatever follows one of the fixed
 * keys. Register and Unregister keep a counted list in one process-wide registry, guarded by its
 * mutex. Scrub walks that list under the lock and then runs ScrubKeys, which needs no
 * registration. ScrubKeys recognises masks by their first characters, so its test and the wording
 * in Mask must change together.
 */
#include "SecretFilter.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <vector>

namespace SecretFilter {

namespace {

struct Registry {
    std::mutex lock;
    // The count lets two holders register the same value, which stays masked until both have
    // unregistered it.
    std::vector<std::pair<std::string, int>> values; // value, registration count
    std::atomic<size_t> count {0};
};

Registry& Reg()
{
    static Registry r;
    return r;
}

// Keys whose value is a secret wherever it appears in a text (compared without case).
constexpr const char* kKeys[]
    = {"password=", "passwd=", "pwd=", "sess=", "sessionid=", "token=", "secret=", "password:", "authorization:"};

bool IsValueEnd(char c)
{
    return c == '&' || c == ';' || c == ',' || c == '\r' || c == '\n' || c == ' ' || c == '\t' || c == '"' || c == '\'';
}

bool ScrubKeys(std::string& text)
{
    bool any = false;
    // Has the same length as text, so an offset found here is valid there; both get the same
    // replacements to stay aligned.
    std::string lower(text.size(), '\0');
    std::transform(
        text.begin(), text.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* key : kKeys) {
        const std::string k = key;
        size_t pos = 0;
        while ((pos = lower.find(k, pos)) != std::string::npos) {
            size_t v = pos + k.size();
            while (v < text.size() && (text[v] == ' ' || text[v] == '\t') && k.back() == ':')
                ++v;
            size_t e = v;
            // A header value ("Authorization: Basic xyz") runs to the end of its line.
            while (e < text.size() && (k.back() == ':' ? (text[e] != '\r' && text[e] != '\n') : !IsValueEnd(text[e])))
                ++e;
            // A value masked earlier is left alone: in "pwd=(secret, 6 bytes)" the value ends at
            // the comma, and masking it again would give "(secret, 7 bytes), 6 bytes)".
            if (e > v && text.compare(v, 8, "(secret,") != 0) {
                const std::string m = Mask(e - v);
                text.replace(v, e - v, m);
                lower.replace(v, e - v, m);
                any = true;
                pos = v + m.size();
            } else {
                pos = e;
            }
        }
    }
    return any;
}

} // namespace

std::string Mask(size_t bytes)
{
    return "(secret, " + std::to_string(bytes) + " bytes)";
}

void Register(const std::string& secret)
{
    if (secret.size() < kMinSecretLength)
        return;
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    for (auto& v : r.values)
        if (v.first == secret) {
            ++v.second;
            return;
        }
    r.values.emplace_back(secret, 1);
    // Longest first, so a secret that contains another is masked whole.
    std::sort(
        r.values.begin(), r.values.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    r.count = r.values.size();
}

void Unregister(const std::string& secret)
{
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    for (auto it = r.values.begin(); it != r.values.end(); ++it)
        if (it->first == secret) {
            if (--it->second == 0)
                r.values.erase(it);
            break;
        }
    r.count = r.values.size();
}

bool Scrub(std::string& text)
{
    bool any = false;
    Registry& r = Reg();
    if (r.count.load(std::memory_order_relaxed) != 0) {
        std::lock_guard<std::mutex> g(r.lock);
        for (const auto& v : r.values) {
            size_t pos = 0;
            while ((pos = text.find(v.first, pos)) != std::string::npos) {
                const std::string m = Mask(v.first.size());
                text.replace(pos, v.first.size(), m);
                // The search resumes behind the mask; a registered "secret" would otherwise be
                // found inside its own mask without end.
                pos += m.size();
                any = true;
            }
        }
    }
    // ScrubKeys stands first so that it runs even when a registered value was already replaced.
    return ScrubKeys(text) || any;
}

std::string Scrubbed(std::string text)
{
    Scrub(text);
    return text;
}

} // namespace SecretFilter
