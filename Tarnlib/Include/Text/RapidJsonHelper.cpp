#include "RapidJsonHelper.h"

#include "STLHelper.h"

#include <rapidjson/document.h>

#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

bool IsPlainName(const char* s, size_t n)
{
    if (n == 0)
        return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = s[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'))
            return false;
    }
    return true;
}

void AppendEscaped(std::string& out, const char* s, size_t n)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case ' ': out += "\\S"; break;
        case '(': out += "\\L"; break;
        case ')': out += "\\R"; break;
        case ',': out += "\\M"; break;
        case '=': out += "\\Q"; break;
        case '\\': out += "\\H"; break;
        default:
            // NUL too: a raw one would end the field text early.
            if (c < 0x20 || c == 0x7F) {
                out += '\\';
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
}

// Shortest text that reads back as the same double and fits the field-text number grammar
// (at most 17 mantissa digits, at most 3 exponent digits).
void AppendDouble(std::string& out, double d)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    int digits = 0;
    for (char* p = buf; p < res.ptr && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            ++digits;
    if (digits > 17)
        res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    out.append(buf, res.ptr);
}

bool WriteValue(std::string& out, const rapidjson::Value& v, int depth)
{
    if (depth > kJsonMaxDepth)
        return false;
    switch (v.GetType()) {
    case rapidjson::kObjectType: {
        out += '(';
        bool first = true;
        for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m) {
            const char* name = m->name.GetString();
            const size_t len = m->name.GetStringLength();
            if (!IsPlainName(name, len))
                continue;
            if (!first)
                out += ',';
            first = false;
            out.append(name, len);
            out += '=';
            if (!WriteValue(out, m->value, depth + 1))
                return false;
        }
        out += ')';
        return true;
    }
    case rapidjson::kArrayType: {
        if (v.Empty())
            return true;
        out += '(';
        bool first = true;
        for (const auto& e : v.GetArray()) {
            if (!first)
                out += ',';
            first = false;
            if (!WriteValue(out, e, depth + 1))
                return false;
        }
        out += ')';
        return true;
    }
    case rapidjson::kTrueType: out += '1'; return true;
    case rapidjson::kFalseType: out += '0'; return true;
    case rapidjson::kNullType: return true;
    case rapidjson::kStringType: AppendEscaped(out, v.GetString(), v.GetStringLength()); return true;
    case rapidjson::kNumberType: {
        char buf[32];
        if (v.IsInt64()) {
            const auto res = std::to_chars(buf, buf + sizeof buf, v.GetInt64());
            out.append(buf, res.ptr);
        } else if (v.IsDouble()) {
            AppendDouble(out, v.GetDouble());
        }
        // An unsigned integer above the signed 64-bit range gives no value.
        return true;
    }
    }
    return true;
}

// Nesting depth of arrays and objects, strings skipped; stops counting past the limit.
int NestingDepth(const char* s)
{
    int depth = 0, deepest = 0;
    bool inString = false;
    for (; *s; ++s) {
        const char c = *s;
        if (inString) {
            if (c == '\\' && s[1])
                ++s;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest && (deepest = depth) > kJsonMaxDepth)
                break;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

} // namespace

std::string JsonToTxtFields(const char* json)
{
    if (!json)
        return {};
    // The parser and the writer recurse once per level: a deeper answer is refused before
    // it can exhaust the stack.
    if (NestingDepth(json) > kJsonMaxDepth)
        return {};
    rapidjson::Document doc;
    doc.Parse(json);
    if (doc.HasParseError())
        return {};
    std::string out;
    if (!WriteValue(out, doc, 0))
        return {};
    // The field text is in the ANSI code page (UTF-8 here).
    return Utf8ToAnsi(out);
}
