// The bookmark chunk "mark": every bookmark, docket, redaction and recording event of a
// recording as an XML document, with the change list sent for web edits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "HvkChunk.h"
#include "HvkDCutBase.h"
#include "HvkXml.h"

class COneErrInfo;

// Kind of a bookmark: the top four bits of its id.
inline uint32_t HvkMarkKind(int32_t id)
{
    return uint32_t(id) >> 28;
}

class CHvkBookMark {
public:
    int32_t nId = 0;
    int64_t nPos = 0;     // audio bytes
    int64_t nDataPos = 0; // "FPOSMARK"
    uint64_t ftCrUtc = 0;
    uint64_t ftCrLoc = 0;
    std::string strPublNote;
    std::string strPrivNote;
    std::string strSpeaker;
    std::string strAttachName;
    int32_t nColor = -1;
    uint32_t dwFlags = 0;
    uint32_t dwAttachFlags = 0;
    int64_t nAttachSize = 0;
    int32_t nDockType = 0;
    int32_t nPlayMode = 2; // 1 play, 2 skip, 3 black, 4 distort
    CHvkDCutBase cut;
    bool bPosUnset = false;

    void Assign(const CHvkBookMark& o) { *this = o; }
    uint32_t Kind() const { return HvkMarkKind(nId); }
    bool operator==(const CHvkBookMark&) const = default;

    static bool ReadXml(
        uint32_t version, const HvkWaveFields& w, XMLBase& xml, XMLNode el, CHvkBookMark& out, COneErrInfo* pErr);
    // What a reader of the element does last: the stored position (samples) and the rules of
    // the mark's kind applied to the fields it read.
    static void FinishRead(uint32_t version, const HvkWaveFields& w, int64_t pos, CHvkBookMark& m);
    static bool WriteXml(
        uint32_t version, const HvkWaveFields& w, const CHvkBookMark& m, XMLBase& xml, XMLNode el, COneErrInfo* pErr);
    static void ReadPlayList(CHvkBookMark& m, std::string& note);
    static std::string GetPlayList(const CHvkBookMark& m);
};

struct HvkBookDel {
    int32_t nId = 0;
    int64_t nPos = 0;
    bool WriteXml(XMLBase& xml, XMLNode el, COneErrInfo* pErr) const;
    bool operator==(const HvkBookDel&) const = default;
};

struct structHvkBook {
    int32_t nEditVer = 0;
    std::vector<CHvkBookMark> marks;
    void Reset()
    {
        nEditVer = 0;
        marks.clear();
    }
    void Assign(const structHvkBook& o)
    {
        nEditVer = o.nEditVer;
        marks = o.marks;
    }
};

class CHvkBook : public structHvkBook {
public:
    bool bHasEvents = false;
    bool bHasSealMarks = false;
    std::vector<uint32_t> changedIds;
    std::vector<HvkBookDel> deletions;

    void Clear()
    {
        bHasEvents = bHasSealMarks = false;
        Reset();
        ClearChanges();
    }
    void ClearChanges()
    {
        changedIds.clear();
        deletions.clear();
    }
    bool HasChanges() const { return !changedIds.empty() || !deletions.empty(); }
    void Set(const structHvkBook& src) { Assign(src); }
    void Get(structHvkBook* pOut) const
    {
        if (pOut)
            pOut->Assign(*this);
    }
    void SetMarks(const std::vector<uint32_t>& ids);
    void Replace(const CHvkBook& src);

    static bool ReadChunk(
        uint32_t version, const HvkWaveFields& w, const uint8_t* chunk, size_t size, CHvkBook& out, COneErrInfo* pErr);
    // Appends the document's bookmarks: read in one pass over the text where it has the shape
    // the writer gives (HvkBookStream.h), else through the node tree.
    static bool ParseXml(
        uint32_t version, const HvkWaveFields& w, const char* text, size_t len, CHvkBook& out, COneErrInfo* pErr);
    // The same through the node tree whatever the text.
    static bool ParseXmlTree(
        uint32_t version, const HvkWaveFields& w, const char* text, size_t len, CHvkBook& out, COneErrInfo* pErr);
    // Sets the flags a bookmark of this kind raises (recording events, seal marks).
    void NoteKind(uint32_t kind);
    // An empty set gives no chunk (out empty) and success; pText receives the XML text.
    static bool WriteChunk(uint32_t version, const HvkWaveFields& w, const CHvkBook& src, std::vector<uint8_t>& out,
        COneErrInfo* pErr, std::string* pText = nullptr);
    static bool BuildXml(
        uint32_t version, const HvkWaveFields& w, const CHvkBook& src, std::string& out, COneErrInfo* pErr);
    static bool BuildChangeList(
        uint32_t version, const HvkWaveFields& w, const CHvkBook& src, XMLBase& xml, XMLNode parent, COneErrInfo* pErr);
};

// The play mode and cut state of a redaction, taken out of its note (the tags are removed).
void ParsePlayList(std::string& note, int32_t& playMode, CHvkDCutBase& cut);
std::string BuildPlayList(int32_t playMode, const CHvkDCutBase& cut);
