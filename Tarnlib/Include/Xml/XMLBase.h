// XML document wrapper over Mini-XML, used for every XML chunk of a recording, the export
// metadata and reports. Conventions of the documents it writes:
//  - one root element ("Root" when no name is given);
//  - a text value is a child element holding CDATA; a text containing "]]>" is written as
//    consecutive CDATA sections (split behind "]]"), and reading joins consecutive sections;
//  - binary data is a child element whose CDATA holds lower-case hex digits, high nibble first;
//  - 64-bit numbers and file times are a child element with two "%i" attributes
//    ("N64Low"/"N64High", "FTLow"/"FTHigh"); small integers are attributes;
//  - no whitespace between elements, no line wrapping.
// Texts in memory are UTF-8. Documents are stored as UTF-8, or, for older formats, as
// windows-1252 ("ANSI") with encoding="windows-1252" in the declaration.
//
// The wrapper reports no errors of its own: operations answer false, null or 0 on bad
// arguments, missing elements or attributes, malformed hex and texts that cannot be stored.
// A wrapper belongs to one thread at a time.
#pragma once
#include "WinTime.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

typedef struct _mxml_node_s mxml_node_t;

class XMLBase {
public:
    XMLBase();
    ~XMLBase();
    XMLBase(const XMLBase&) = delete;
    XMLBase& operator=(const XMLBase&) = delete;

    // Frees the document, the saved text and the returned value; node handles die with it.
    void Clear();
    // A new document (declaration version "1.0", encoding utf-8) with one root element.
    bool Create(const char* rootName = nullptr);
    // Parses a document; true when it has at least one child. Texts whose declaration says
    // encoding="windows-1252" are taken as ANSI: bytes below 0x20 other than TAB, LF and CR
    // are dropped and the rest converted to UTF-8.
    bool LoadFromText(const char* text);
    // LoadFromText of the bytes up to the first NUL (or all of them).
    bool LoadFromData(const void* data, size_t length);
    // The document as text, kept in the wrapper until the next save or clear. Without ansi:
    // UTF-8 (null for an empty wrapper). With ansi: windows-1252 with the declaration's
    // encoding changed (empty text for an empty wrapper); null when the document holds text
    // that is not UTF-8. lossy (when given) tells whether characters windows-1252 lacks
    // became '?'.
    const char* SaveToText(bool ansi, bool* lossy = nullptr);

    mxml_node_t* GetDocument() const { return m_document; }
    mxml_node_t* GetRoot() const { return m_root; }

    // Element operations; a null node or a null or empty name does nothing (null/false/0).
    mxml_node_t* AddElement(mxml_node_t* parent, const char* name);
    // First direct child element with exactly that name; other kinds of nodes are skipped.
    static mxml_node_t* FindElement(mxml_node_t* parent, const char* name);
    // Removes that element with its subtree; true when one was removed.
    static bool DeleteElement(mxml_node_t* parent, const char* name);
    static mxml_node_t* GetFirstChild(mxml_node_t* node);
    static mxml_node_t* GetNextSibling(mxml_node_t* parent, mxml_node_t* child);
    static int GetChildCount(mxml_node_t* node);

    // Text value (null = empty). Fails for text that is not UTF-8 or holds a NUL; control
    // characters other than TAB, LF and CR, which XML cannot carry, are left out.
    bool AddText(mxml_node_t* parent, const char* name, const char* text);
    bool AddText(mxml_node_t* parent, const char* name, std::string_view text);
    // The text, owned by the wrapper and valid until the next GetText/GetBinary or clear;
    // null when the element is missing or does not begin with CDATA.
    const char* GetText(mxml_node_t* parent, const char* name);
    // The same into a string of the caller's; false where GetText gives null.
    bool GetText(mxml_node_t* parent, const char* name, std::string& out) const;

    bool AddBinary(mxml_node_t* parent, const char* name, const void* bytes, size_t length);
    // The bytes, owned by the wrapper like GetText's result; null and 0 when missing, empty
    // or not hex.
    const uint8_t* GetBinary(mxml_node_t* parent, const char* name, size_t* length);
    bool GetBinary(mxml_node_t* parent, const char* name, std::vector<uint8_t>& out) const;

    bool AddInt64(mxml_node_t* parent, const char* name, int64_t value);
    bool GetInt64(mxml_node_t* parent, const char* name, int64_t* value) const;
    // File times are FILETIME counts (100 ns units since 1601, UTC).
    bool AddFileTime(mxml_node_t* parent, const char* name, uint64_t fileTime);
    bool GetFileTime(mxml_node_t* parent, const char* name, uint64_t* fileTime) const;
    bool AddFileTime(mxml_node_t* parent, const char* name, const hvk::platform::FILETIME& fileTime);
    bool GetFileTime(mxml_node_t* parent, const char* name, hvk::platform::FILETIME* fileTime) const;

    // Sets or replaces an attribute written with "%i".
    static bool SetAttrInt(mxml_node_t* node, const char* attr, int32_t value);
    // True when the attribute exists; the value is its decimal number (its low 32 bits).
    static bool GetAttrInt(mxml_node_t* node, const char* attr, int32_t* value);

    // 2 * count lower-case hex digits; empty for no bytes.
    static std::string BytesToHexText(const void* bytes, size_t count);
    // count / 2 bytes from count hex digits (either case); false (out empty) for an odd
    // count or a character that is not a hex digit.
    static bool HexTextToBytes(const char* text, size_t count, std::vector<uint8_t>& out);

private:
    // Loads the text (up to its end, no NUL inside) from a copy the library may read past.
    bool LoadFromView(std::string_view text);
    static bool ReadText(mxml_node_t* parent, const char* name, std::string& out);

    mxml_node_t* m_document = nullptr;
    mxml_node_t* m_root = nullptr;
    std::string m_saved;
    bool m_hasSaved = false;
    std::string m_text;
    std::vector<uint8_t> m_bytes;
};

// 0-15 for a hex digit (either case), 255 for anything else.
uint8_t HexDigitValue(char c);

// An attribute's number as the integer getters read it: leading blanks, an optional sign, the
// digits up to the first other character (none gives 0), saturated instead of overflowing.
int64_t XmlDecimalValue(const char* s);
