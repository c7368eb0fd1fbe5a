/*
 * Rewrites the host and path of a file-sharing page so that they address the file's content
 * directly. ConvertShareLink compares the host with three configured services and applies the rule
 * of the first match: a token made from the whole address, an identifier cut from the path, or a
 * plain change of host. The helpers build the token and check the identifier.
 */
#include "ShareLink.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace {

std::string LinkLower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Three bytes become four characters; a rest of one byte gives two characters and "==", a rest of
// two gives three and "=". So "Man" becomes "TWFu" and "a" becomes "YQ==". The uint8_t casts keep
// bytes above 127 from spreading sign bits into v.
std::string Base64(const std::string& in)
{
    static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const uint32_t v = uint32_t(uint8_t(in[i])) << 16 | uint32_t(uint8_t(in[i + 1])) << 8 | uint8_t(in[i + 2]);
        out += k[v >> 18], out += k[(v >> 12) & 63], out += k[(v >> 6) & 63], out += k[v & 63];
    }
    if (i < in.size()) {
        uint32_t v = uint32_t(uint8_t(in[i])) << 16;
        if (i + 1 < in.size())
            v |= uint32_t(uint8_t(in[i + 1])) << 8;
        out += k[v >> 18], out += k[(v >> 12) & 63];
        out += i + 1 < in.size() ? k[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The address without its user part: a token must never carry a password.
std::string WithoutUserInfo(const std::string& url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    const size_t hostStart = scheme + 3;
    const size_t pathStart = url.find_first_of("/?#", hostStart);
    const size_t at = url.rfind('@', pathStart == std::string::npos ? url.size() : pathStart);
    if (at == std::string::npos || at < hostStart)
        return url;
    return url.substr(0, hostStart) + url.substr(at + 1);
}

// The characters of a drive file identifier; the identifier goes into the download address.
bool IsFileIdText(const std::string& id)
{
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

} // namespace

// The padding goes and "/" and "+" are replaced, so the token fits in one path segment: "a" gives
// "u!YQ".
std::string ShareTokenOf(const std::string& url)
{
    std::string b = Base64(WithoutUserInfo(url));
    while (!b.empty() && b.back() == '=')
        b.pop_back();
    std::replace(b.begin(), b.end(), '/', '_');
    std::replace(b.begin(), b.end(), '+', '-');
    return "u!" + b;
}

int ConvertShareLink(const ShareHosts& hosts, const std::string& url, std::string* host, std::string* path)
{
    const std::string h = LinkLower(*host);
    // An empty configured host switches its rule off.
    if (!hosts.shortHostA.empty() && h == LinkLower(hosts.shortHostA)) {
        *host = hosts.apiHostA;
        *path = "/v1.0/shares/" + ShareTokenOf(url) + "/root/content";
        return kShareConverted;
    }
    if (!hosts.fileHostB.empty() && h == LinkLower(hosts.fileHostB)) {
        const std::string low = LinkLower(*path);
        if (low.compare(0, 8, "/file/d/") != 0)
            return kShareNone;
        const size_t tail = low.find("view?usp=sharing");
        // The identifier runs from the ninth character to the one before the "/" that ends it.
        std::string id;
        // In "/file/d/AbC/view?usp=sharing" tail is 12, so 3 characters from position 8 give
        // "AbC". The cut is made from the original path because lowering would alter the
        // identifier.
        if (tail != std::string::npos && tail > 8)
            id = path->substr(8, tail - 9);
        if (!IsFileIdText(id))
            return kShareRefused;
        *path = "/uc?export=download&id=" + id;
        return kShareConverted;
    }
    if (!hosts.webHostC.empty() && h == LinkLower(hosts.webHostC)) {
        *host = hosts.directHostC;
        return kShareConverted;
    }
    return kShareNone;
}
