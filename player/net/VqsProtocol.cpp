#include "VqsProtocol.h"

#include "SecretFilter.h"

#include <algorithm>
#include <chrono>

namespace VqsProtocol {

namespace {

constexpr std::string_view kMaskedFields[] = {"Sess=", "PAnsw="};
// Members holding links that grant access by themselves: temporary links and full file links.
constexpr std::string_view kLinkMembers[] = {"GlbURL", "FullURL"};

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Masks text[from, to) unless it is empty or already masked; returns the end of the mask.
size_t MaskRange(std::string& text, size_t from, size_t to)
{
    if (to <= from || text.compare(from, 8, "(secret,") == 0)
        return to;
    const std::string m = SecretFilter::Mask(to - from);
    text.replace(from, to - from, m);
    return from + m.size();
}

// Values after key= that end at the separator, a line end or the end of the text.
void MaskFieldValues(std::string& text, std::string_view key)
{
    size_t pos = 0;
    while ((pos = text.find(key, pos)) != std::string::npos) {
        const size_t v = pos + key.size();
        size_t e = text.find(kSep, v);
        e = std::min({e, text.find('\r', v), text.find('\n', v), text.size()});
        pos = MaskRange(text, v, e);
    }
}

// The part of a link that names no secret: its scheme and host (links of the server carry
// their bearer token in the path or the query).
size_t LinkKeep(std::string_view value)
{
    const size_t sep = value.find("://");
    if (sep == std::string_view::npos)
        return 0;
    const size_t slash = value.find('/', sep + 3);
    return slash == std::string_view::npos ? value.size() : slash + 1;
}

size_t KeepNothing(std::string_view)
{
    return 0;
}

// "key":"value" in JSON and key=value in field text: the value masked past what keep leaves.
void MaskMember(std::string& text, std::string_view key, size_t (*keep)(std::string_view))
{
    size_t pos = 0;
    while ((pos = text.find(key, pos)) != std::string::npos) {
        size_t v = pos + key.size();
        if (v < text.size() && text[v] == '"') {
            v = text.find_first_not_of(" \t\r\n", v + 1);
            if (v == std::string::npos || text[v] != ':') {
                pos = pos + key.size();
                continue;
            }
            v = text.find_first_not_of(" \t\r\n", v + 1);
            if (v == std::string::npos || text[v] != '"') {
                pos = pos + key.size();
                continue;
            }
            size_t e = ++v;
            while (e < text.size() && text[e] != '"')
                e += text[e] == '\\' ? 2 : 1;
            e = std::min(e, text.size());
            pos = MaskRange(text, v + keep(std::string_view(text).substr(v, e - v)), e);
        } else if (v < text.size() && text[v] == '=') {
            const size_t e = std::min(text.find_first_of(",)", v + 1), text.size());
            pos = MaskRange(text, v + 1 + keep(std::string_view(text).substr(v + 1, e - v - 1)), e);
        } else {
            pos = v;
        }
    }
}

} // namespace

bool IsSafeValue(std::string_view value)
{
    return value.find(kSep) == std::string_view::npos && value.find_first_of("\r\n") == std::string_view::npos;
}

std::string RedactBody(const std::string& body)
{
    if (!StartsWith(body, "Sess="))
        return body.empty() ? std::string() : "(" + std::to_string(body.size()) + " bytes)";
    return RedactText(body);
}

uint64_t TickMs()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

std::vector<TXTFIELD_DESCR> FlatSchema(std::initializer_list<std::pair<char, const char*>> fields)
{
    std::vector<TXTFIELD_DESCR> t;
    t.push_back(TXTFIELD_DESCR::Record("Answer", uint32_t(fields.size() + 2)));
    for (const auto& f : fields)
        t.push_back(TXTFIELD_DESCR::Field(f.first, f.second));
    t.push_back(TXTFIELD_DESCR::End());
    return t;
}

std::string TextOf(const TXTFIELD_DESCR& e)
{
    return e.Given() && (e.kind == TXTF_TEXT || e.kind == TXTF_PLAIN) && e.value.text ? std::string(e.value.text)
                                                                                      : std::string();
}

int32_t IntOf(const TXTFIELD_DESCR& e, int32_t def)
{
    return e.Given() && e.kind == TXTF_INT32 ? e.value.i32 : def;
}

std::string RedactText(std::string text)
{
    for (std::string_view key : kMaskedFields)
        MaskFieldValues(text, key);
    MaskMember(text, "sSessGUID", KeepNothing);
    for (std::string_view key : kLinkMembers)
        MaskMember(text, key, LinkKeep);
    return SecretFilter::Scrubbed(std::move(text));
}

} // namespace VqsProtocol
