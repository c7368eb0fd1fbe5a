#include "EdOpText.h"

#include "VqsProtocol.h"

namespace EdOpText {

namespace {

constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCDataClose = "]]>";
constexpr std::string_view kCommentOpen = "<!--";
constexpr std::string_view kCommentClose = "-->";

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

bool HasLineBreakOrSep(std::string_view text)
{
    return !VqsProtocol::IsSafeValue(text);
}

// A character of character data or of an attribute value: line breaks and "[" as references.
void AppendDataChar(std::string& out, char c)
{
    switch (c) {
    case '\r': out += "&#13;"; break;
    case '\n': out += "&#10;"; break;
    case '[': out += "&#91;"; break;
    default: out += c;
    }
}

// The content of a CDATA section as character data.
void AppendEscaped(std::string& out, std::string_view text)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: AppendDataChar(out, c);
        }
    }
}

// One piece of markup from its "<" to its ">": line breaks between names and attributes are
// white space, those inside quoted values references. Returns the position after it, or npos
// when it does not end. depth follows the elements opened and closed.
size_t AppendTag(std::string_view xml, size_t at, int& depth, std::string& out)
{
    const char kind = at + 1 < xml.size() ? xml[at + 1] : '\0';
    char quote = 0;
    for (size_t i = at; i < xml.size(); ++i) {
        const char c = xml[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            if (quote && kind != '?' && kind != '!')
                AppendDataChar(out, c);
            else
                out += IsLineBreak(c) ? ' ' : c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            out += c;
            continue;
        }
        out += IsLineBreak(c) ? ' ' : c;
        if (c != '>')
            continue;
        if (kind == '/')
            --depth;
        else if (kind != '?' && kind != '!' && xml[i - 1] != '/')
            ++depth;
        return i + 1;
    }
    return std::string_view::npos;
}

} // namespace

bool OneLine(std::string_view xml, std::string* out)
{
    std::string r;
    r.reserve(xml.size() + xml.size() / 8);
    int depth = 0;
    size_t i = 0;
    while (i < xml.size()) {
        const char c = xml[i];
        if (c != '<') {
            // Outside the root element a line break is mere layout (the saved text's last one).
            if (depth > 0)
                AppendDataChar(r, c);
            else if (!IsLineBreak(c))
                r += c;
            ++i;
            continue;
        }
        const std::string_view rest = xml.substr(i);
        if (rest.substr(0, kCDataOpen.size()) == kCDataOpen) {
            const size_t end = xml.find(kCDataClose, i + kCDataOpen.size());
            if (end == std::string_view::npos)
                return false;
            const std::string_view content = xml.substr(i + kCDataOpen.size(), end - i - kCDataOpen.size());
            if (HasLineBreakOrSep(content))
                AppendEscaped(r, content);
            else
                r.append(xml.substr(i, end + kCDataClose.size() - i));
            i = end + kCDataClose.size();
            continue;
        }
        if (rest.substr(0, kCommentOpen.size()) == kCommentOpen) {
            // A comment carries no data: its line breaks become spaces.
            const size_t end = xml.find(kCommentClose, i + kCommentOpen.size());
            if (end == std::string_view::npos)
                return false;
            for (size_t k = i; k < end + kCommentClose.size(); ++k)
                r += IsLineBreak(xml[k]) ? ' ' : xml[k];
            i = end + kCommentClose.size();
            continue;
        }
        i = AppendTag(xml, i, depth, r);
        if (i == std::string_view::npos)
            return false;
    }
    if (!VqsProtocol::IsSafeValue(r))
        return false;
    *out = std::move(r);
    return true;
}

} // namespace EdOpText
