// Share links of cloud storage services turned into download addresses: any host and path, and
// the whole address the token is made of. Checks the forms the reader then requests: the first
// service's path carries a token of Base64url characters only, the second's is the download
// page, the third only changes the host; an address that is none stays as it was.
#include "ShareLink.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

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
    const std::string pathIn = path;
    if (!ConvertShareLink(hosts, url, &host, &path)) {
        if (path != pathIn)
            std::abort();
        return 0;
    }
    if (host == hosts.apiHostA) {
        const std::string head = "/v1.0/shares/u!", tail = "/root/content";
        if (path.compare(0, head.size(), head) != 0 || path.size() < head.size() + tail.size()
            || path.compare(path.size() - tail.size(), tail.size(), tail) != 0)
            std::abort();
        for (size_t i = head.size(); i < path.size() - tail.size(); ++i) {
            const char c = path[i];
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
                std::abort();
        }
    } else if (path.compare(0, 23, "/uc?export=download&id=") != 0 && host != hosts.directHostC) {
        std::abort();
    }
    return 0;
}
