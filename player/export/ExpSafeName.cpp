/*
 * Turns any text into a usable file name: unsafe characters become underscores, outer spaces and
 * dots are trimmed, and the length is limited in bytes.
 */
#include "ExpSafeName.h"

namespace {
bool IsUnsafe(unsigned char c)
{
    return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<'
        || c == '>' || c == '|';
}
} // namespace

std::string ExpSafeName(std::string_view name, size_t maxLen)
{
    std::string safe;
    safe.reserve(name.size());
    for (unsigned char c : name) {
        const char ch = IsUnsafe(c) ? '_' : char(c);
        // The second dot replaces the first with an underscore and is itself dropped, so "a..b"
        // becomes "a_b".
        if (ch == '.' && !safe.empty() && safe.back() == '.') {
            safe.back() = '_'; // ".." never stays
            continue;
        }
        safe.push_back(ch);
    }
    const size_t first = safe.find_first_not_of(" .");
    std::string out
        = first == std::string::npos ? std::string() : safe.substr(first, safe.find_last_not_of(" .") - first + 1);
    if (out.size() > maxLen) {
        size_t cut = maxLen;
        // Never in the middle of a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
    }
    // A name with nothing left still yields "_".
    return out.empty() ? "_" : out;
}
