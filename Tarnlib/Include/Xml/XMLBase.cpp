#include "XMLBase.h"

#include "TracePoint.h"
#include "CodePage.h"

#include <mxml.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr char kCDataPrefix[] = "![CDATA[";
constexpr size_t kCDataPrefixLen = sizeof kCDataPrefix - 1;
constexpr std::string_view kUtf8Encoding = "encoding=\"utf-8\"";
constexpr std::string_view kAnsiEncoding = "encoding=\"windows-1252\"";
constexpr std::string_view kCDataEnd = "]]>";
constexpr size_t kReadPastEnd = 4; // zero bytes behind a text handed to the library

void IgnoreXmlError(const char*) { }

// The library keeps its error callback and wrap margin per thread; set them before every
// parse and save so a wrapper handed to another thread behaves the same.
void SetLibraryDefaults()
{
    mxmlSetErrorCallback(IgnoreXmlError);
    mxmlSetWrapMargin(0);
}

bool HasName(const char* name)
{
    return name && *name;
}

bool IsCData(mxml_node_t* node)
{
    if (mxmlGetType(node) != MXML_ELEMENT)
        return false;
    const char* name = mxmlGetElement(node);
    return name && std::strncmp(name, kCDataPrefix, kCDataPrefixLen) == 0;
}

// A real element: not CDATA, a comment, a directive or a declaration, which the library also
// holds as element nodes.
bool IsElement(mxml_node_t* node)
{
    if (mxmlGetType(node) != MXML_ELEMENT)
        return false;
    const char* name = mxmlGetElement(node);
    return name && name[0] != '!' && name[0] != '?';
}

bool IsXmlControl(unsigned char c)
{
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// Only the declaration decides: a text value that happens to contain the phrase must not
// turn a UTF-8 document into an ANSI one.
bool DeclaresWindows1252(std::string_view text)
{
    if (text.substr(0, 5) != "<?xml")
        return false;
    const size_t end = text.find("?>");
    return text.substr(0, end).find(kAnsiEncoding) != std::string_view::npos;
}

bool GetAttr32(mxml_node_t* node, const char* attr, uint32_t* value)
{
    const char* text = mxmlElementGetAttr(node, attr);
    if (!text)
        return false;
    *value = static_cast<uint32_t>(XmlDecimalValue(text));
    return true;
}

mxml_node_t* AddPair(mxml_node_t* parent, const char* name, const char* lowName, const char* highName, uint64_t value)
{
    mxml_node_t* e = mxmlNewElement(parent, name);
    if (!e)
        return nullptr;
    if (!XMLBase::SetAttrInt(e, lowName, static_cast<int32_t>(static_cast<uint32_t>(value)))
        || !XMLBase::SetAttrInt(e, highName, static_cast<int32_t>(static_cast<uint32_t>(value >> 32)))) {
        mxmlDelete(e);
        return nullptr;
    }
    return e;
}

bool GetPair(mxml_node_t* parent, const char* name, const char* lowName, const char* highName, uint64_t* value)
{
    mxml_node_t* e = XMLBase::FindElement(parent, name);
    uint32_t low = 0, high = 0;
    if (!e || !GetAttr32(e, lowName, &low) || !GetAttr32(e, highName, &high))
        return false;
    *value = (static_cast<uint64_t>(high) << 32) | low;
    return true;
}

} // namespace

uint8_t HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<uint8_t>(c - 'A' + 10);
    return 255;
}

// The runtime's decimal conversion; callers keep 32 bits.
int64_t XmlDecimalValue(const char* s)
{
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    uint64_t v = 0;
    constexpr uint64_t kLimit = uint64_t(1) << 63;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + static_cast<uint64_t>(*s - '0');
        if (v > kLimit) {
            v = kLimit;
            break;
        }
    }
    if (negative)
        return static_cast<int64_t>(0 - v);
    return v >= kLimit ? INT64_MAX : static_cast<int64_t>(v);
}

XMLBase::XMLBase()
{
    mxmlSetErrorCallback(IgnoreXmlError);
}

XMLBase::~XMLBase()
{
    Clear();
}

void XMLBase::Clear()
{
    HVK_TRACE();
    if (m_document)
        mxmlDelete(m_document);
    m_document = nullptr;
    m_root = nullptr;
    m_saved.clear();
    m_saved.shrink_to_fit();
    m_hasSaved = false;
    m_text.clear();
    m_bytes.clear();
}

bool XMLBase::Create(const char* rootName)
{
    HVK_TRACE();
    Clear();
    SetLibraryDefaults();
    m_document = mxmlNewXML("1.0");
    if (!m_document)
        return false;
    m_root = mxmlNewElement(m_document, HasName(rootName) ? rootName : "Root");
    if (!m_root) {
        Clear();
        return false;
    }
    return true;
}

bool XMLBase::LoadFromText(const char* text)
{
    HVK_TRACE();
    return LoadFromView(text ? std::string_view(text) : std::string_view());
}

bool XMLBase::LoadFromView(std::string_view in)
{
    std::string padded;
    if (DeclaresWindows1252(in)) {
        std::string kept;
        kept.reserve(in.size());
        for (char c : in)
            if (!IsXmlControl(static_cast<unsigned char>(c)))
                kept.push_back(c);
        padded = hvk::platform::Cp1252ToUtf8(kept);
    } else {
        padded.reserve(in.size() + kReadPastEnd);
        padded.assign(in);
    }
    // The library's string reader can look past the terminator: after a byte order mark inside
    // the text it reads two bytes a character, four for a surrogate pair, and takes the second
    // byte even when the first was the end. Zero bytes behind the end stop each such read
    // inside the buffer.
    padded.append(kReadPastEnd, '\0');
    const char* text = padded.c_str();
    Clear();
    SetLibraryDefaults();
    // Parse under a holder node: the library leaks a top-level element whose attributes fail
    // to parse, but frees whatever hangs below a node of ours.
    mxml_node_t* holder = mxmlNewElement(MXML_NO_PARENT, "holder");
    if (!holder)
        return false;
    if (!mxmlLoadString(holder, text, MXML_NO_CALLBACK) || !mxmlGetFirstChild(holder)) {
        mxmlDelete(holder);
        return false;
    }
    // Below a holder the declaration is a sibling of what follows it; put those back under
    // the declaration, the shape a load without holder gives (declaration, then root).
    m_document = mxmlGetFirstChild(holder);
    const char* firstName = mxmlGetType(m_document) == MXML_ELEMENT ? mxmlGetElement(m_document) : nullptr;
    if (firstName && std::strncmp(firstName, "?xml", 4) == 0) {
        while (mxml_node_t* next = mxmlGetNextSibling(m_document)) {
            mxmlRemove(next);
            mxmlAdd(m_document, MXML_ADD_AFTER, MXML_ADD_TO_PARENT, next);
        }
    }
    mxmlRemove(m_document);
    mxmlDelete(holder);
    mxml_node_t* first = mxmlGetFirstChild(m_document);
    if (!first)
        return false;
    // The root is the first element; a writer that put whitespace or a comment in front of it
    // still gives a usable document.
    m_root = first;
    for (mxml_node_t* n = first; n; n = mxmlGetNextSibling(n)) {
        if (IsElement(n)) {
            m_root = n;
            break;
        }
    }
    return true;
}

bool XMLBase::LoadFromData(const void* data, size_t length)
{
    HVK_TRACE();
    if (!data)
        return LoadFromView({});
    const auto* p = static_cast<const char*>(data);
    const void* nul = std::memchr(p, 0, length);
    return LoadFromView(std::string_view(p, nul ? size_t(static_cast<const char*>(nul) - p) : length));
}

const char* XMLBase::SaveToText(bool ansi, bool* lossy)
{
    HVK_TRACE();
    if (lossy)
        *lossy = false;
    m_saved.clear();
    m_hasSaved = false;
    if (!m_document) {
        if (!ansi)
            return nullptr;
        m_hasSaved = true;
        return m_saved.c_str();
    }
    SetLibraryDefaults();
    char* raw = mxmlSaveAllocString(m_document, MXML_NO_CALLBACK);
    if (!raw)
        return nullptr;
    std::string utf8(raw);
    std::free(raw);
    // The library ends the text with a line feed; the documents have no whitespace outside
    // their elements (older recordings put more text right behind the root element).
    if (!utf8.empty() && utf8.back() == '\n')
        utf8.pop_back();
    if (!ansi) {
        m_saved = std::move(utf8);
    } else {
        bool usedDefault = false;
        // A failed conversion must not be stored as if it were the document.
        if (!hvk::platform::Utf8ToCp1252(utf8, m_saved, '?', &usedDefault)) {
            m_saved.clear();
            return nullptr;
        }
        if (lossy)
            *lossy = usedDefault;
        const size_t at = m_saved.find(kUtf8Encoding);
        if (at != std::string::npos)
            m_saved.replace(at, kUtf8Encoding.size(), kAnsiEncoding);
    }
    m_hasSaved = true;
    return m_saved.c_str();
}

mxml_node_t* XMLBase::AddElement(mxml_node_t* parent, const char* name)
{
    HVK_TRACE();
    if (!parent || !HasName(name))
        return nullptr;
    return mxmlNewElement(parent, name);
}

mxml_node_t* XMLBase::FindElement(mxml_node_t* parent, const char* name)
{
    HVK_TRACE();
    if (!parent || !HasName(name))
        return nullptr;
    for (mxml_node_t* n = mxmlGetFirstChild(parent); n; n = mxmlGetNextSibling(n))
        if (IsElement(n) && std::strcmp(mxmlGetElement(n), name) == 0)
            return n;
    return nullptr;
}

bool XMLBase::DeleteElement(mxml_node_t* parent, const char* name)
{
    HVK_TRACE();
    mxml_node_t* e = FindElement(parent, name);
    if (!e)
        return false;
    mxmlDelete(e);
    return true;
}

mxml_node_t* XMLBase::GetFirstChild(mxml_node_t* node)
{
    return node ? mxmlGetFirstChild(node) : nullptr;
}

mxml_node_t* XMLBase::GetNextSibling(mxml_node_t* parent, mxml_node_t* child)
{
    if (!parent || !child || mxmlGetParent(child) != parent)
        return nullptr;
    return mxmlGetNextSibling(child);
}

int XMLBase::GetChildCount(mxml_node_t* node)
{
    int count = 0;
    for (mxml_node_t* n = node ? mxmlGetFirstChild(node) : nullptr; n; n = mxmlGetNextSibling(n))
        ++count;
    return count;
}

bool XMLBase::AddText(mxml_node_t* parent, const char* name, const char* text)
{
    return AddText(parent, name, text ? std::string_view(text) : std::string_view());
}

bool XMLBase::AddText(mxml_node_t* parent, const char* name, std::string_view text)
{
    HVK_TRACE();
    if (!parent || !HasName(name))
        return false;
    // A document holding malformed UTF-8 or a NUL would not read back: refuse it.
    if (text.find('\0') != std::string_view::npos || !hvk::platform::IsValidUtf8(text))
        return false;
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (!IsXmlControl(static_cast<unsigned char>(c)))
            clean.push_back(c);

    mxml_node_t* e = mxmlNewElement(parent, name);
    if (!e)
        return false;
    // CDATA cannot hold its own end marker: end the section behind "]]" and open the next
    // one with ">". Readers join consecutive sections.
    size_t from = 0;
    for (;;) {
        const size_t at = clean.find(kCDataEnd, from);
        const size_t to = at == std::string::npos ? clean.size() : at + 2;
        if (!mxmlNewCDATA(e, clean.substr(from, to - from).c_str())) {
            mxmlDelete(e);
            return false;
        }
        if (at == std::string::npos)
            break;
        from = to;
    }
    return true;
}

bool XMLBase::ReadText(mxml_node_t* parent, const char* name, std::string& out)
{
    out.clear();
    mxml_node_t* e = FindElement(parent, name);
    mxml_node_t* c = e ? mxmlGetFirstChild(e) : nullptr;
    if (!c || !IsCData(c))
        return false;
    for (; c && IsCData(c); c = mxmlGetNextSibling(c))
        out += mxmlGetElement(c) + kCDataPrefixLen;
    return true;
}

const char* XMLBase::GetText(mxml_node_t* parent, const char* name)
{
    HVK_TRACE();
    m_text.clear();
    m_bytes.clear();
    if (!ReadText(parent, name, m_text))
        return nullptr;
    return m_text.c_str();
}

bool XMLBase::GetText(mxml_node_t* parent, const char* name, std::string& out) const
{
    HVK_TRACE();
    return ReadText(parent, name, out);
}

bool XMLBase::AddBinary(mxml_node_t* parent, const char* name, const void* bytes, size_t length)
{
    HVK_TRACE();
    if (!parent || !HasName(name) || (!bytes && length))
        return false;
    const std::string hex = BytesToHexText(bytes, length);
    return AddText(parent, name, std::string_view(hex));
}

const uint8_t* XMLBase::GetBinary(mxml_node_t* parent, const char* name, size_t* length)
{
    HVK_TRACE();
    if (length)
        *length = 0;
    m_text.clear();
    m_bytes.clear();
    if (!GetBinary(parent, name, m_bytes) || m_bytes.empty())
        return nullptr;
    if (length)
        *length = m_bytes.size();
    return m_bytes.data();
}

bool XMLBase::GetBinary(mxml_node_t* parent, const char* name, std::vector<uint8_t>& out) const
{
    HVK_TRACE();
    out.clear();
    std::string hex;
    if (!ReadText(parent, name, hex))
        return false;
    return HexTextToBytes(hex.data(), hex.size(), out);
}

bool XMLBase::AddInt64(mxml_node_t* parent, const char* name, int64_t value)
{
    HVK_TRACE();
    if (!parent || !HasName(name))
        return false;
    return AddPair(parent, name, "N64Low", "N64High", static_cast<uint64_t>(value)) != nullptr;
}

bool XMLBase::GetInt64(mxml_node_t* parent, const char* name, int64_t* value) const
{
    HVK_TRACE();
    uint64_t v = 0;
    if (!value || !GetPair(parent, name, "N64Low", "N64High", &v))
        return false;
    *value = static_cast<int64_t>(v);
    return true;
}

bool XMLBase::AddFileTime(mxml_node_t* parent, const char* name, uint64_t fileTime)
{
    HVK_TRACE();
    if (!parent || !HasName(name))
        return false;
    return AddPair(parent, name, "FTLow", "FTHigh", fileTime) != nullptr;
}

bool XMLBase::GetFileTime(mxml_node_t* parent, const char* name, uint64_t* fileTime) const
{
    HVK_TRACE();
    return fileTime && GetPair(parent, name, "FTLow", "FTHigh", fileTime);
}

bool XMLBase::AddFileTime(mxml_node_t* parent, const char* name, const hvk::platform::FILETIME& fileTime)
{
    return AddFileTime(parent, name, uint64_t(fileTime.dwHighDateTime) << 32 | fileTime.dwLowDateTime);
}

bool XMLBase::GetFileTime(mxml_node_t* parent, const char* name, hvk::platform::FILETIME* fileTime) const
{
    uint64_t v = 0;
    if (!fileTime || !GetFileTime(parent, name, &v))
        return false;
    fileTime->dwLowDateTime = uint32_t(v);
    fileTime->dwHighDateTime = uint32_t(v >> 32);
    return true;
}

bool XMLBase::SetAttrInt(mxml_node_t* node, const char* attr, int32_t value)
{
    HVK_TRACE();
    if (!node || !HasName(attr))
        return false;
    // The locale never changes how "%i" writes an integer.
    mxmlElementSetAttrf(node, attr, "%i", static_cast<int>(value));
    return true;
}

bool XMLBase::GetAttrInt(mxml_node_t* node, const char* attr, int32_t* value)
{
    HVK_TRACE();
    uint32_t v = 0;
    if (!node || !HasName(attr) || !value || !GetAttr32(node, attr, &v))
        return false;
    *value = static_cast<int32_t>(v);
    return true;
}

std::string XMLBase::BytesToHexText(const void* bytes, size_t count)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    if (!bytes || count == 0)
        return out;
    const auto* p = static_cast<const uint8_t*>(bytes);
    out.resize(2 * count);
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = kDigits[p[i] >> 4];
        out[2 * i + 1] = kDigits[p[i] & 15];
    }
    return out;
}

bool XMLBase::HexTextToBytes(const char* text, size_t count, std::vector<uint8_t>& out)
{
    out.clear();
    if (count % 2 != 0 || (!text && count))
        return false;
    out.resize(count / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t hi = HexDigitValue(text[2 * i]);
        const uint8_t lo = HexDigitValue(text[2 * i + 1]);
        if (hi > 15 || lo > 15) {
            out.clear();
            return false;
        }
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}
