// File notes: one free note text and a list of name/value entries, stored in the "info" chunk
// of every file version.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "HvkXml.h"

class CHvkBase;
class COneErrInfo;

struct HvkFNoteItem {
    std::string strName;  // "name"
    std::string strValue; // "val"
    void Reset() { strName.clear(), strValue.clear(); }
    void Copy(const HvkFNoteItem& o) { *this = o; }
    bool operator==(const HvkFNoteItem&) const = default;
};

// The notes as one text, as the notes window shows them and search matches them: every entry
// with a value ("name: value", or the value alone), then the heading, ":" and the free text,
// lines joined by CR LF. The two steps are called in that order.
inline void AppendNotesEntry(std::string& out, const std::string& name, const std::string& value)
{
    if (value.empty())
        return;
    if (!out.empty())
        out += "\r\n";
    if (!name.empty())
        out += name + ": ";
    out += value;
}
inline void AppendNotesFreeText(std::string& out, const char* heading, const std::string& text)
{
    if (text.empty())
        return;
    if (!out.empty())
        out += "\r\n";
    out += std::string(heading) + ":\r\n" + text;
}

struct structHvkFNote {
    std::string strNote;             // "NOTE"
    std::vector<HvkFNoteItem> items; // "FIXED"/"el"
    bool bChanged = false;           // never stored

    void Clear()
    {
        strNote.clear();
        items.clear();
        bChanged = false;
    }
    // Text and entries; the flag is left alone.
    void Copy(const structHvkFNote& o)
    {
        strNote = o.strNote;
        items = o.items;
    }
    // The same, and the flag is set here when it is set in o (never cleared).
    void CopyWithFlag(const structHvkFNote& o)
    {
        Copy(o);
        if (o.bChanged)
            bChanged = true;
    }
    bool IsEqual(const structHvkFNote& o) const { return strNote == o.strNote && items == o.items; }
    bool IsEmpty() const { return strNote.empty() && items.empty(); }
    bool WriteXml(uint32_t version, XMLBase& xml, XMLNode fl, COneErrInfo* pErr) const;
};

class CHvkFNote {
public:
    explicit CHvkFNote(CHvkBase* pOwner = nullptr) : m_pOwner(pOwner) { }

    void Clear() { m_notes.Clear(); }
    void Get(structHvkFNote* pOut) const
    {
        if (pOut)
            pOut->Copy(m_notes);
    }
    void Set(const structHvkFNote& in) { m_notes.Copy(in); }
    void GetWithFlag(structHvkFNote* pOut) const
    {
        if (pOut)
            pOut->CopyWithFlag(m_notes);
    }
    void SetWithFlag(const structHvkFNote& in) { m_notes.CopyWithFlag(in); }
    bool IsEqual(const structHvkFNote& o) const { return m_notes.IsEqual(o); }

    // A whole "info" chunk of a file of the owner's version into this member.
    bool Read(const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    static bool ReadChunk(
        uint32_t version, const uint8_t* chunk, size_t size, structHvkFNote& notes, COneErrInfo* pErr);
    static bool ParseText(uint32_t version, const char* text, size_t len, structHvkFNote& notes, COneErrInfo* pErr);
    static bool ParseXml(uint32_t version, XMLBase& xml, XMLNode fl, structHvkFNote& notes, COneErrInfo* pErr);

    // The whole "info" chunk; empty notes give no chunk (out left empty, success). pText, when
    // given, receives the XML text.
    static bool WriteChunk(uint32_t version, const structHvkFNote& notes, std::vector<uint8_t>& out, COneErrInfo* pErr,
        std::string* pText = nullptr);
    static bool BuildText(uint32_t version, const structHvkFNote& notes, std::string& out, COneErrInfo* pErr);
    // Adds "fl" with the notes under parent.
    static bool BuildXml(
        uint32_t version, const structHvkFNote& notes, XMLBase& xml, XMLNode parent, COneErrInfo* pErr);

    CHvkBase* m_pOwner;
    structHvkFNote m_notes;
};
