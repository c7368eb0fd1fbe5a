#include "HvkBookStream.h"

#include "XMLBase.h"

#include <cstring>

namespace {

constexpr std::string_view kDeclaration = "<?xml";
constexpr std::string_view kAnsiEncoding = "encoding=\"windows-1252\"";
constexpr std::string_view kSectionStart = "<![CDATA[";
constexpr std::string_view kSectionEnd = "]]>";
constexpr std::string_view kIdAttr = "IDMARK=";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

constexpr bool IsNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

struct NameChars {
    bool in[256] = {};
    constexpr NameChars()
    {
        for (int c = 0; c < 256; ++c)
            in[c] = IsNameStart(char(c)) || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':';
    }
};
constexpr NameChars kNameChars;

bool IsNameChar(char c)
{
    return kNameChars.in[static_cast<unsigned char>(c)];
}

// Eight bytes at once: true when none is above 0x7F or below 0x20.
bool IsPrintableAscii8(const unsigned char* p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    constexpr uint64_t kHigh = 0x8080808080808080ull, kSpace = 0x2020202020202020ull;
    return ((w | (w - kSpace)) & kHigh) == 0;
}

// Well-formed UTF-8 without control characters (but tab and line ends), byte order marks or the
// noncharacters U+FFFE and U+FFFF: text the XML library passes on as it is.
bool IsPlainText(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        if (n - i >= 8 && IsPrintableAscii8(p + i)) {
            i += 8;
            continue;
        }
        const unsigned c = p[i];
        if (c < 0x80) {
            if (c < 0x20 && !IsBlank(char(c)))
                return false;
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp, least;
        if ((c & 0xE0) == 0xC0)
            len = 2, cp = c & 0x1F, least = 0x80;
        else if ((c & 0xF0) == 0xE0)
            len = 3, cp = c & 0x0F, least = 0x800;
        else if ((c & 0xF8) == 0xF0)
            len = 4, cp = c & 0x07, least = 0x10000;
        else
            return false;
        if (n - i < len)
            return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (p[i + k] & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFEFF || cp == 0xFFFE
            || cp == 0xFFFF)
            return false;
        i += len;
    }
    return true;
}

// A value as the attribute getters read it; the closing quote behind it ends the digits.
uint32_t Value32(const char* v)
{
    return uint32_t(XmlDecimalValue(v));
}

// The child elements a bookmark reader asks for, each the first of its name.
enum Child { kPos, kDataPos, kAttachSize, kCrUtc, kCrLoc, kPublNote, kPrivNote, kSpeaker, kAttachName, kChildren };
constexpr std::string_view kChildNames[kChildren]
    = {"POSMARK", "FPOSMARK", "ATTACHSIZE", "CRTIMEUTC", "CRTIMELOC", "PUBLNOTE", "PRIVNOTE", "SPEAKER", "ATTACHNAME"};

// Equal texts (names of a few bytes: compared here, not by a library call).
bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

int ChildOf(std::string_view name)
{
    for (int c = 0; c < kChildren; ++c)
        if (SameText(kChildNames[c], name))
            return c;
    return kChildren;
}

std::string* TextOf(int child, CHvkBookMark& m)
{
    switch (child) {
    case kPublNote: return &m.strPublNote;
    case kPrivNote: return &m.strPrivNote;
    case kSpeaker: return &m.strSpeaker;
    case kAttachName: return &m.strAttachName;
    default: return nullptr;
    }
}

} // namespace

const CHvkBookStream::Attr* CHvkBookStream::Tag::Find(std::string_view attr) const
{
    for (int i = 0; i < count; ++i)
        if (SameText(attrs[i].Name(), attr))
            return &attrs[i];
    return nullptr;
}

bool CHvkBookStream::Read(std::string_view text, CHvkBook& out)
{
    // The node-tree reader's load ends the text at its first NUL, too.
    text = text.substr(0, text.find('\0'));
    if (!IsPlainText(text))
        return false;
    m_p = text.data();
    m_end = m_p + text.size();
    const size_t had = out.marks.size();
    const int32_t editVer = out.nEditVer;
    const bool events = out.bHasEvents, seals = out.bHasSealMarks;
    // Room for every bookmark at once: each carries its cut array, too big to move on growth.
    size_t ids = 0;
    for (size_t at = text.find(kIdAttr); at != std::string_view::npos; at = text.find(kIdAttr, at + 1))
        ++ids;
    out.marks.reserve(had + ids);
    if (ReadDocument(out))
        return true;
    out.marks.resize(had);
    out.nEditVer = editVer;
    out.bHasEvents = events;
    out.bHasSealMarks = seals;
    return false;
}

bool CHvkBookStream::ReadDocument(CHvkBook& out)
{
    Tag root;
    if (!SkipDeclaration() || !StartTag(&root))
        return false;
    if (const Attr* v = root.Find("EDITVER"))
        out.nEditVer = int32_t(Value32(v->value));
    if (!root.empty) {
        while (!AtCloseTag()) {
            Tag tag;
            if (!StartTag(&tag) || !ReadMark(tag, out.marks.emplace_back()))
                return false;
            out.NoteKind(out.marks.back().Kind());
        }
        if (!CloseTag(root.name))
            return false;
    }
    return m_p == m_end;
}

// "<?xml ...?>" of printable characters, not declaring the ANSI encoding (that text is
// converted before the tree reader loads it). The tree reader takes the first element of a
// document as its root only behind a declaration (without one, the element below it), so a
// document without one is declined.
bool CHvkBookStream::SkipDeclaration()
{
    const std::string_view rest(m_p, size_t(m_end - m_p));
    if (rest.substr(0, kDeclaration.size()) != kDeclaration)
        return false;
    const size_t end = rest.find("?>");
    if (end == std::string_view::npos || end == kDeclaration.size() || !IsBlank(rest[kDeclaration.size()]))
        return false;
    const std::string_view decl = rest.substr(0, end);
    for (char c : decl.substr(kDeclaration.size()))
        if (c < 0x20 || c > 0x7E || c == '<' || c == '>')
            return false;
    if (decl.find(kAnsiEncoding) != std::string_view::npos)
        return false;
    m_p += end + 2;
    return true;
}

bool CHvkBookStream::StartTag(Tag* tag)
{
    if (m_end - m_p < 2 || *m_p != '<' || !IsNameStart(m_p[1]))
        return false;
    const char* name = ++m_p;
    while (m_p < m_end && IsNameChar(*m_p))
        ++m_p;
    tag->name = std::string_view(name, size_t(m_p - name));
    for (;;) {
        const char* before = m_p;
        while (m_p < m_end && IsBlank(*m_p))
            ++m_p;
        if (m_p == m_end)
            return false;
        if (*m_p == '>') {
            ++m_p;
            return true;
        }
        if (*m_p == '/') {
            if (m_end - m_p < 2 || m_p[1] != '>')
                return false;
            m_p += 2;
            tag->empty = true;
            return true;
        }
        if (m_p == before || !ReadAttr(tag))
            return false;
    }
}

// name="value" (or in single quotes), each name once (the tree reader refuses a name given
// twice), the value without markup or entities.
bool CHvkBookStream::ReadAttr(Tag* tag)
{
    const char* name = m_p;
    while (m_p < m_end && IsNameChar(*m_p))
        ++m_p;
    if (m_p == name || m_end - m_p < 2 || *m_p != '=' || (m_p[1] != '"' && m_p[1] != '\''))
        return false;
    const char quote = m_p[1];
    const std::string_view attr(name, size_t(m_p - name));
    m_p += 2;
    const char* value = m_p;
    for (; m_p < m_end && *m_p != quote; ++m_p)
        if (*m_p == '<' || *m_p == '&' || *m_p == '>')
            return false;
    if (m_p == m_end || tag->count == kMostAttrs || tag->Find(attr))
        return false;
    tag->attrs[tag->count++] = {name, value, uint32_t(attr.size()), uint32_t(m_p - value)};
    ++m_p;
    return true;
}

bool CHvkBookStream::AtCloseTag() const
{
    return m_end - m_p >= 2 && m_p[0] == '<' && m_p[1] == '/';
}

bool CHvkBookStream::CloseTag(std::string_view name)
{
    const size_t left = size_t(m_end - m_p);
    if (left < name.size() + 3 || !AtCloseTag() || std::memcmp(m_p + 2, name.data(), name.size()) != 0
        || m_p[name.size() + 2] != '>')
        return false;
    m_p += name.size() + 3;
    return true;
}

// One bookmark, as CHvkBookMark::ReadXml reads its element; one without its id is declined for
// the tree reader's error.
bool CHvkBookStream::ReadMark(const Tag& tag, CHvkBookMark& m)
{
    const Attr* id = tag.Find("IDMARK");
    if (!id)
        return false;
    m.nId = int32_t(Value32(id->value));
    if (const Attr* v = tag.Find("COLOR"))
        m.nColor = int32_t(Value32(v->value));
    if (const Attr* v = tag.Find("FLAGMARK"))
        m.dwFlags = Value32(v->value);
    if (const Attr* v = tag.Find("DOCKTYPE"))
        m.nDockType = int32_t(Value32(v->value));
    if (const Attr* v = tag.Find("ATTACHFLAG"))
        m.dwAttachFlags = Value32(v->value);
    int64_t pos = 0;
    unsigned seen = 0;
    if (!tag.empty) {
        while (!AtCloseTag())
            if (!ReadChild(m, &pos, &seen))
                return false;
        if (!CloseTag(tag.name))
            return false;
    }
    CHvkBookMark::FinishRead(m_version, m_wave, pos, m);
    return true;
}

// One child element of a bookmark: a pair of 32-bit halves in attributes, or a text of CDATA
// sections; only the first of a name counts, others and unknown names are passed over.
bool CHvkBookStream::ReadChild(CHvkBookMark& m, int64_t* pos, unsigned* seen)
{
    Tag tag;
    if (!StartTag(&tag))
        return false;
    int child = ChildOf(tag.name);
    if (child < kChildren && (*seen & 1u << child))
        child = kChildren;
    if (child < kChildren)
        *seen |= 1u << child;
    if (!tag.empty && (!ReadSections(child < kChildren ? TextOf(child, m) : nullptr) || !CloseTag(tag.name)))
        return false;
    const bool times = child == kCrUtc || child == kCrLoc;
    const Attr* low = tag.Find(times ? "FTLow" : "N64Low");
    const Attr* high = tag.Find(times ? "FTHigh" : "N64High");
    if (!low || !high)
        return true;
    const uint64_t v = uint64_t(Value32(high->value)) << 32 | Value32(low->value);
    switch (child) {
    case kPos: *pos = int64_t(v); break;
    case kDataPos: m.nDataPos = int64_t(v); break;
    case kAttachSize: m.nAttachSize = int64_t(v); break;
    case kCrUtc: m.ftCrUtc = v; break;
    case kCrLoc: m.ftCrLoc = v; break;
    default: break;
    }
    return true;
}

// The CDATA sections that make an element's content, joined into into (when given).
bool CHvkBookStream::ReadSections(std::string* into)
{
    for (;;) {
        const std::string_view rest(m_p, size_t(m_end - m_p));
        if (rest.substr(0, kSectionStart.size()) != kSectionStart)
            return AtCloseTag();
        const size_t end = rest.find(kSectionEnd, kSectionStart.size());
        if (end == std::string_view::npos)
            return false;
        if (into)
            into->append(rest.substr(kSectionStart.size(), end - kSectionStart.size()));
        m_p += end + kSectionEnd.size();
    }
}
