/*
 * Keeps three process-wide hooks through which other subsystems plug in the network file factory,
 * the footer connection factory and the codec information, and prepares recording URLs for
 * requests and for display. Each hook is one atomic pointer that starts null, so a setter and a
 * getter may run on different threads, and a getter gives null until something is installed. The
 * URL helpers build on one another: the footer address is derived from the recording's address,
 * and masking a text looks for both forms.
 */
#include "WorkServices.h"

#include "HvkMeta.h"

#include <algorithm>
#include <atomic>
#include <cctype>

void WorkVideoPrm::SetFromMeta(uint32_t, const HvkVideoStrm& desc)
{
    nState = desc.bVptc ? 1 : 0;
    nWidth = desc.nResX;
    nHeight = desc.nResY;
    nRate = desc.nRate;
    nQuality = desc.nQual;
    bmi = desc.bmi;
}

namespace {
std::atomic<WorkNetFileFactory> g_netFactory {nullptr};
std::atomic<WorkFooterConnFactory> g_footerFactory {nullptr};
std::atomic<IWorkCodecs*> g_codecs {nullptr};

// Matches by substring after lower-casing, so access_token and X-Signature both count. A harmless
// name such as design is masked as well, because it contains sig.
bool IsSecretKey(std::string key)
{
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    static const char* const k[] = {"pass", "pwd", "token", "key", "secret", "sig", "auth", "session", "sid", "code"};
    for (const char* w : k)
        if (key.find(w) != std::string::npos)
            return true;
    return false;
}
} // namespace

void SetWorkNetFileFactory(WorkNetFileFactory f)
{
    g_netFactory = f;
}
WorkNetFileFactory GetWorkNetFileFactory()
{
    return g_netFactory;
}
void SetWorkFooterConnFactory(WorkFooterConnFactory f)
{
    g_footerFactory = f;
}
WorkFooterConnFactory GetWorkFooterConnFactory()
{
    return g_footerFactory;
}
void SetWorkCodecs(IWorkCodecs* codecs)
{
    g_codecs = codecs;
}
IWorkCodecs* GetWorkCodecs()
{
    return g_codecs;
}

std::string SafeUrlText(const std::string& url)
{
    std::string s = url;
    const size_t scheme = s.find("://");
    const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t pathStart = s.find_first_of("/?#", hostStart);
    const size_t at = s.rfind('@', pathStart == std::string::npos ? s.size() : pathStart);
    if (at != std::string::npos && at >= hostStart)
        s.erase(hostStart, at + 1 - hostStart);
    const size_t q = s.find('?');
    if (q == std::string::npos)
        return s;
    const size_t hash = s.find('#', q);
    const std::string frag = hash == std::string::npos ? "" : s.substr(hash);
    std::string query = s.substr(q + 1, hash == std::string::npos ? std::string::npos : hash - q - 1);
    std::string out;
    size_t b = 0;
    // The <= lets an empty query pass through once, and b = e + 1 then ends the loop. For
    // a=1&token=x the parts become a=1 and token=***.
    while (b <= query.size()) {
        size_t e = query.find('&', b);
        if (e == std::string::npos)
            e = query.size();
        std::string part = query.substr(b, e - b);
        const size_t eq = part.find('=');
        if (eq != std::string::npos && IsSecretKey(part.substr(0, eq)))
            part = part.substr(0, eq + 1) + "***";
        if (!out.empty())
            out += '&';
        out += part;
        b = e + 1;
    }
    return s.substr(0, q + 1) + out + frag;
}

std::string FooterUrlOf(const std::string& url)
{
    const size_t scheme = url.find("://");
    const size_t q = url.find_first_of("?#", scheme == std::string::npos ? 0 : scheme + 3);
    if (q == std::string::npos)
        return url + "_footer";
    return url.substr(0, q) + "_footer" + url.substr(q);
}

std::string SafeUrlsIn(std::string text, const std::string& url)
{
    if (url.empty())
        return text;
    for (const std::string& u : {FooterUrlOf(url), url}) {
        const std::string safe = SafeUrlText(u);
        if (safe == u)
            continue;
        // The search resumes behind the inserted text, so a replacement is not scanned again.
        for (size_t at = text.find(u); at != std::string::npos; at = text.find(u, at + safe.size()))
            text.replace(at, u.size(), safe);
    }
    return text;
}
