// Share links of cloud storage services turned into download addresses: any host and path, and
// the whole address the token is made of. Checks the forms the reader then requests: the first
// service's path carries a token of Base64url characters only, the second's is the download
// page with an identifier of the same characters, the third only changes the host; an address
// that is none, or refused, stays as it was.
#include "ShareLink.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
bool IsTokenText(const std::string& s, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i) {
        const char c = s[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    // Host, path and the whole address, one a line; the hosts of the services as they stand.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t a = text.find('\n');
    const size_t b = a == std::string::npos ? a : text.find('\n', a + 1);
    std::string host = text.substr(0, a);
    std::string path = a == std::string::npos ? std::string() : text.substr(a + 1, b - a - 1);
    const std::string url = b == std::string::npos ? std::string() : text.substr(b + 1);
    const ShareHosts hosts;
    const std::string hostIn = host, pathIn = path;
    if (ConvertShareLink(hosts, url, &host, &path) != kShareConverted) {
        if (path != pathIn || host != hostIn)
            std::abort();
        return 0;
    }
    if (host == hosts.apiHostA) {
        const std::string head = "/v1.0/shares/u!", tail = "/root/content";
        if (path.compare(0, head.size(), head) != 0 || path.size() < head.size() + tail.size()
            || path.compare(path.size() - tail.size(), tail.size(), tail) != 0
            || !IsTokenText(path, head.size(), path.size() - tail.size()))
            std::abort();
    } else if (host != hosts.directHostC) {
        if (host != hostIn || path.compare(0, 23, "/uc?export=download&id=") != 0
            || !IsTokenText(path, 23, path.size()))
            std::abort();
    }
    return 0;
}
