// The bookmark document read in one pass over its text, without a node tree. It takes the shape
// the writer gives: an optional declaration, the root, its bookmark elements and their child
// elements made of attributes and CDATA sections, in well-formed UTF-8. Anything else (comments,
// character data, entities, processing instructions, the ANSI encoding, a byte order mark, a
// control character, a damaged or cut document) it declines, for the node-tree reader to read or
// to refuse with its own error; what it reads is what that reader gives.
#pragma once
#include "HvkBook.h"

#include <cstdint>
#include <string>
#include <string_view>

class CHvkBookStream {
public:
    CHvkBookStream(uint32_t version, const HvkWaveFields& w) : m_version(version), m_wave(w) { }

    // Appends the document's bookmarks to out and sets its edit version and flags, as
    // CHvkBook::ParseXmlTree does; false, out untouched, when it declines the text.
    bool Read(std::string_view text, CHvkBook& out);

private:
    static constexpr int kMostAttrs = 8;
    // Left unset when made (a tag is made for every element): only the first count of a tag's
    // attributes are ever set and read.
    struct Attr {
        const char* name;
        const char* value;
        uint32_t nameLen, valueLen;
        std::string_view Name() const { return {name, nameLen}; }
        std::string_view Value() const { return {value, valueLen}; }
    };
    // A start tag: its name and attributes (values as written; they hold no entity).
    struct Tag {
        std::string_view name;
        Attr attrs[kMostAttrs];
        int count = 0;
        bool empty = false; // "<name/>"
        const Attr* Find(std::string_view attr) const;
    };

    bool ReadDocument(CHvkBook& out);
    bool SkipDeclaration();
    bool StartTag(Tag* tag);
    bool ReadAttr(Tag* tag);
    bool CloseTag(std::string_view name);
    bool AtCloseTag() const;
    bool ReadMark(const Tag& tag, CHvkBookMark& m);
    bool ReadChild(CHvkBookMark& m, int64_t* pos, unsigned* seen);
    bool ReadSections(std::string* into);

    uint32_t m_version;
    HvkWaveFields m_wave;
    const char* m_p = nullptr;
    const char* m_end = nullptr;
};
