#include "WorkServices.h"

#include "HvkMeta.h"

#include <algorithm>
#include <atomic>
#include <cctype>

void WorkVideoPrm::SetFromMeta(uint32_t, const HvkVideoStrm& desc) {
    nState = 0;
    nWidth = desc.nResX;
    nHeight = desc.nResY;
    nRate = desc.nRate;
    bmi = desc.bmi;
}

namespace {
std::atomic<WorkNetFileFactory> g_netFactory{nullptr};

bool IsSecretKey(std::string key) {
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    static const char* const k[] = {"pass", "pwd", "token", "key", "secret", "sig", "auth", "session", "sid", "code"};
    for (const char* w : k)
        if (key.find(w) != std::string::npos) return true;
    return false;
}
} // namespace

void SetWorkNetFileFactory(WorkNetFileFactory f) { g_netFactory = f; }
WorkNetFileFactory GetWorkNetFileFactory() { return g_netFactory; }

std::string SafeUrlText(const std::string& url) {
    std::string s = url;
    const size_t scheme = s.find("://");
    const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t pathStart = s.find_first_of("/?#", hostStart);
    const size_t at = s.rfind('@', pathStart == std::string::npos ? s.size() : pathStart);
    if (at != std::string::npos && at >= hostStart) s.erase(hostStart, at + 1 - hostStart);
    const size_t q = s.find('?');
    if (q == std::string::npos) return s;
    const size_t hash = s.find('#', q);
    const std::string frag = hash == std::string::npos ? "" : s.substr(hash);
    std::string query = s.substr(q + 1, hash == std::string::npos ? std::string::npos : hash - q - 1);
    std::string out;
    size_t b = 0;
    while (b <= query.size()) {
        size_t e = query.find('&', b);
        if (e == std::string::npos) e = query.size();
        std::string part = query.substr(b, e - b);
        const size_t eq = part.find('=');
        if (eq != std::string::npos && IsSecretKey(part.substr(0, eq))) part = part.substr(0, eq + 1) + "***";
        if (!out.empty()) out += '&';
        out += part;
        b = e + 1;
    }
    return s.substr(0, q + 1) + out + frag;
}
