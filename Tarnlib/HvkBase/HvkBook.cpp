/*
 * Converts bookmarks between CHvkBook in memory and the XML text of the chunk. Reading runs from
 * ReadChunk through ParseXml, which tries the one-pass stream reader and then the node tree;
 * either way FinishRead completes each mark. Writing runs from WriteChunk through BuildXml to one
 * WriteXml call per mark. The version number decides which fields are written and where some are
 * stored, so the reading and writing rules must change together. Replace and SetMarks also gather
 * the changed ids and deletions that BuildChangeList turns into elements.
 */
#include "HvkBook.h"

#include "HvkBookStream.h"

#include "HvkErr.h"
#include "STLHelper.h"

#include <algorithm>

namespace {

// Fifteen characters long; FinishRead compares and erases that count as a literal 15, so text and
// count must change together.
constexpr const char kBeginRedaction[] = "Begin Redaction";

bool IsSealKind(uint32_t k)
{
    return k == 6 || k == 7;
}

} // namespace

void ParsePlayList(std::string& note, int32_t& mode, CHvkDCutBase& cut)
{
    // A note without a mode tag gives mode 2, whatever the caller passed in.
    mode = 2;
    static const struct {
        const char* tag;
        int32_t mode;
    } kTags[] = {{"<play_play>", 1}, {"<play_skip>", 2}, {"<play_omit>", 2}, {"<play_black>", 3}, {"<play_empty>", 3},
        {"<play_dist>", 4}};
    // The table order decides, not the order in the note, and only the first occurrence of the
    // first matching tag is erased. "<play_dist>" can't match the parameter tag, which has '_'
    // where this one has '>'.
    for (const auto& t : kTags) {
        size_t p = note.find(t.tag);
        if (p != std::string::npos) {
            mode = t.mode;
            note.erase(p, std::char_traits<char>::length(t.tag));
            break;
        }
    }
    size_t p = note.find("<play_dist_prm");
    if (p != std::string::npos) {
        // 14 is the length of "<play_dist_prm", so the cut gets just the text up to '>'. Without a
        // closing '>' the tag stays in the note and the cut is left as it was.
        size_t e = note.find('>', p + 14);
        if (e != std::string::npos) {
            cut.FromText(note.substr(p + 14, e - p - 14));
            note.erase(p, e - p + 1);
        }
    }
    note = TrimSpace(note);
}

std::string BuildPlayList(int32_t mode, const CHvkDCutBase& cut)
{
    std::string s;
    // Writes one tag per mode, though the parser also takes "<play_omit>" for 2 and "<play_empty>"
    // for 3. A mode outside 1 to 4 writes no mode tag and so reads back as 2.
    switch (mode) {
    case 1: s = "<play_play>"; break;
    case 2: s = "<play_skip>"; break;
    case 3: s = "<play_black>"; break;
    case 4: s = "<play_dist>"; break;
    default: break;
    }
    return s + "<play_dist_prm" + cut.ToText() + ">";
}

void CHvkBookMark::ReadPlayList(CHvkBookMark& m, std::string& note)
{
    ParsePlayList(note, m.nPlayMode, m.cut);
}

std::string CHvkBookMark::GetPlayList(const CHvkBookMark& m)
{
    return BuildPlayList(m.nPlayMode, m.cut);
}

bool CHvkBookMark::ReadXml(
    uint32_t v, const HvkWaveFields& w, XMLBase& xml, XMLNode el, CHvkBookMark& m, COneErrInfo* pErr)
{
    // Starts from a default mark, so nothing from an earlier use of m survives.
    m = CHvkBookMark();
    if (!el || !HvkXmlAttr(el, "IDMARK", m.nId)) {
        HvkErrGeneric(pErr, "BQ5W2ZK0RM8EXYT", HvkErrChunk);
        return false;
    }
    int64_t pos = 0;
    xml.GetInt64(el, "POSMARK", &pos);
    xml.GetInt64(el, "FPOSMARK", &m.nDataPos);
    xml.GetInt64(el, "ATTACHSIZE", &m.nAttachSize);
    xml.GetFileTime(el, "CRTIMEUTC", &m.ftCrUtc);
    xml.GetFileTime(el, "CRTIMELOC", &m.ftCrLoc);
    m.strPublNote = HvkXmlText(xml, el, "PUBLNOTE");
    m.strPrivNote = HvkXmlText(xml, el, "PRIVNOTE");
    m.strSpeaker = HvkXmlText(xml, el, "SPEAKER");
    m.strAttachName = HvkXmlText(xml, el, "ATTACHNAME");
    HvkXmlAttr(el, "COLOR", m.nColor);
    int32_t i = 0;
    if (HvkXmlAttr(el, "FLAGMARK", i))
        m.dwFlags = uint32_t(i);
    HvkXmlAttr(el, "DOCKTYPE", m.nDockType);
    if (HvkXmlAttr(el, "ATTACHFLAG", i))
        m.dwAttachFlags = uint32_t(i);
    // Must come last: it needs the id for the kind, and the note and flags already read.
    FinishRead(v, w, pos, m);
    return true;
}

void CHvkBookMark::FinishRead(uint32_t v, const HvkWaveFields& w, int64_t pos, CHvkBookMark& m)
{
    const uint32_t kind = m.Kind();
    // Before version 1300 these kinds keep their data position in POSMARK, so it is taken
    // unconverted, and -1 has no special meaning for them.
    if (IsSealKind(kind) && v < 1300) {
        m.nDataPos = pos;
        m.nPos = pos;
    } else if (pos == -1) {
        // -1 stands for "no position"; the flag lets WriteXml put -1 back instead of a real
        // position 0.
        m.nPos = 0;
        m.bPosUnset = true;
    } else {
        m.nPos = HvkSamplesToBytes(w, pos);
    }
    if (kind == 13 && !m.strPublNote.empty()) {
        // The tags go first, because the trimming leaves the bare default text. For example,
        // "Begin Redaction <play_black><play_dist_prm...>" gives mode 3, then "Begin Redaction",
        // then an empty note.
        ReadPlayList(m, m.strPublNote);
        if (m.strPublNote.compare(0, 15, kBeginRedaction) == 0)
            m.strPublNote.erase(0, 15);
    }
    if (kind == 10) {
        // Below version 1900 the flags of kind 10 come from ATTACHFLAG, from 1900 on from
        // FLAGMARK. Both fields end up equal in either case.
        if (v < 1900)
            m.dwFlags = m.dwAttachFlags;
        m.dwAttachFlags = m.dwFlags;
    }
}

bool CHvkBookMark::WriteXml(
    uint32_t v, const HvkWaveFields& w, const CHvkBookMark& m, XMLBase& xml, XMLNode el, COneErrInfo* pErr)
{
    const uint32_t kind = m.Kind();
    int64_t pos = 0;
    // The reverse of the position rules in FinishRead.
    if (IsSealKind(kind) && v < 1300)
        pos = m.nDataPos;
    else if (m.bPosUnset)
        pos = -1;
    else
        pos = HvkBytesToSamples(w, m.nPos);
    bool ok = el && XMLBase::SetAttrInt(el, "IDMARK", m.nId) && xml.AddInt64(el, "POSMARK", pos)
        && xml.AddFileTime(el, "CRTIMEUTC", m.ftCrUtc) && xml.AddFileTime(el, "CRTIMELOC", m.ftCrLoc);
    // Versions below 900 get their text elements and color even when empty or -1; later ones leave
    // them out.
    const bool old = v < 900;
    if (ok) {
        if (kind == 13) {
            // The note of kind 13 is never written empty, since it has to carry the play mode and
            // cut; FinishRead removes the default text again.
            std::string note = m.strPublNote.empty() ? std::string(kBeginRedaction) : m.strPublNote;
            note += " " + GetPlayList(m);
            ok = xml.AddText(el, "PUBLNOTE", std::string_view(note));
        } else if (!m.strPublNote.empty() || old) {
            ok = xml.AddText(el, "PUBLNOTE", std::string_view(m.strPublNote));
        }
    }
    if (ok && (!m.strPrivNote.empty() || old))
        ok = xml.AddText(el, "PRIVNOTE", std::string_view(m.strPrivNote));
    if (ok && v >= 400 && (!m.strSpeaker.empty() || old))
        ok = xml.AddText(el, "SPEAKER", std::string_view(m.strSpeaker));
    if (ok && v >= 700 && (m.nColor != -1 || old))
        ok = XMLBase::SetAttrInt(el, "COLOR", m.nColor);
    if (ok && kind == 10 && v >= 800) {
        ok = xml.AddInt64(el, "FPOSMARK", m.nDataPos)
            && (v >= 1900 || XMLBase::SetAttrInt(el, "ATTACHFLAG", int32_t(m.dwAttachFlags)))
            && xml.AddInt64(el, "ATTACHSIZE", m.nAttachSize)
            && xml.AddText(el, "ATTACHNAME", std::string_view(m.strAttachName));
    }
    if (ok && kind == 5 && v >= 900 && m.nDockType != 0)
        ok = XMLBase::SetAttrInt(el, "DOCKTYPE", m.nDockType);
    if (ok && (((kind == 13 || kind == 14) && v >= 1000) || (IsSealKind(kind) && v >= 1300)))
        ok = xml.AddInt64(el, "FPOSMARK", m.nDataPos);
    // Zero flags can be left out because a mark being read starts with zero.
    if (ok && m.dwFlags != 0 && v >= 1900)
        ok = XMLBase::SetAttrInt(el, "FLAGMARK", int32_t(m.dwFlags));
    if (!ok)
        HvkErrGeneric(pErr, "7TNV0E3KQW5HJZB", HvkErrChunk);
    return ok;
}

bool HvkBookDel::WriteXml(XMLBase& xml, XMLNode el, COneErrInfo* pErr) const
{
    // DELETE tells this element from a changed mark, as BuildChangeList names both "bm".
    if (el && XMLBase::SetAttrInt(el, "IDMARK", nId) && xml.AddInt64(el, "POSMARK", nPos)
        && XMLBase::SetAttrInt(el, "DELETE", 1))
        return true;
    HvkErrGeneric(pErr, "Z1PH8XQM4TK0WDV", HvkErrChunk);
    return false;
}

void CHvkBook::SetMarks(const std::vector<uint32_t>& ids)
{
    // Adds to the ids already noted and skips repeats: {5, 5, 7} on an empty list leaves 5, 7.
    for (uint32_t id : ids)
        if (std::find(changedIds.begin(), changedIds.end(), id) == changedIds.end())
            changedIds.push_back(id);
}

void CHvkBook::Replace(const CHvkBook& src)
{
    // Has to run before Assign, which overwrites the old marks that the deletions are found from.
    for (const auto& m : marks) {
        const bool kept
            = std::any_of(src.marks.begin(), src.marks.end(), [&](const CHvkBookMark& o) { return o.nId == m.nId; });
        if (!kept)
            deletions.push_back({m.nId, m.nPos});
    }
    Assign(src);
    // Assign copies just the edit version and the marks, so the flags are copied here.
    bHasEvents = src.bHasEvents;
    bHasSealMarks = src.bHasSealMarks;
    SetMarks(src.changedIds);
}

bool CHvkBook::ReadChunk(
    uint32_t v, const HvkWaveFields& w, const uint8_t* chunk, size_t size, CHvkBook& out, COneErrInfo* pErr)
{
    // Ensures at least one byte of text and keeps the unsigned subtraction below from wrapping.
    if (!chunk || size <= kHvkChunkFrameSize) {
        HvkErrSet(pErr, "U8MR3WCZ0QTN6KX", HvkErrChunk, "size=" + std::to_string(size));
        return false;
    }
    return ParseXml(
        v, w, reinterpret_cast<const char*>(chunk + kHvkChunkHeadSize), size - kHvkChunkFrameSize, out, pErr);
}

void CHvkBook::NoteKind(uint32_t k)
{
    // Flags are only raised here; Clear lowers them.
    if ((k >= 1 && k <= 4) || k == 11 || k == 12)
        bHasEvents = true;
    if (IsSealKind(k))
        bHasSealMarks = true;
}

bool CHvkBook::ParseXml(
    uint32_t v, const HvkWaveFields& w, const char* text, size_t len, CHvkBook& out, COneErrInfo* pErr)
{
    if (!text || len == 0)
        return true;
    // A declined stream read puts out back as it was and sets no error, so the tree reader can
    // append from the same state without doubling marks.
    return CHvkBookStream(v, w).Read(std::string_view(text, len), out) || ParseXmlTree(v, w, text, len, out, pErr);
}

bool CHvkBook::ParseXmlTree(
    uint32_t v, const HvkWaveFields& w, const char* text, size_t len, CHvkBook& out, COneErrInfo* pErr)
{
    if (!text || len == 0)
        return true;
    XMLBase xml;
    if (!xml.LoadFromData(text, len) || !xml.GetRoot()) {
        HvkErrSet(pErr, "4CJW0YQ7BF1MRXT", HvkErrChunk);
        return false;
    }
    XMLNode root = xml.GetRoot();
    HvkXmlAttr(root, "EDITVER", out.nEditVer);
    // Room for every bookmark at once: each carries its cut array, too big to move on growth.
    out.marks.reserve(out.marks.size() + size_t(XMLBase::GetChildCount(root)));
    return HvkXmlForEachElement(root, [&](XMLNode el) {
        CHvkBookMark& m = out.marks.emplace_back(); // read in its place
        if (!CHvkBookMark::ReadXml(v, w, xml, el, m, pErr)) {
            // Drops the half-read mark; marks appended before it stay in out.
            out.marks.pop_back();
            HvkErrGeneric(pErr, "K3XD8RZN1WQ0TYB", HvkErrChunk);
            return false;
        }
        out.NoteKind(m.Kind());
        return true;
    });
}

bool CHvkBook::BuildXml(uint32_t v, const HvkWaveFields& w, const CHvkBook& src, std::string& out, COneErrInfo* pErr)
{
    XMLBase xml;
    if (!xml.Create("Root") || (src.nEditVer != 0 && !XMLBase::SetAttrInt(xml.GetRoot(), "EDITVER", src.nEditVer))) {
        HvkErrGeneric(pErr, "2VQZ7MKX0NHB5TE", HvkErrChunk);
        return false;
    }
    for (const auto& m : src.marks) {
        // A null element is caught by WriteXml's own check.
        if (!CHvkBookMark::WriteXml(v, w, m, xml, xml.AddElement(xml.GetRoot(), "bm"), pErr)) {
            HvkErrPoint(pErr, "P9EH4YJ2TC6WN0R");
            return false;
        }
    }
    const char* text = xml.SaveToText(v < kHvkV2100);
    if (!text) {
        HvkErrGeneric(pErr, "R0KXJ6W3MZ9QDTA", HvkErrChunk);
        return false;
    }
    // Assigned only once everything has succeeded, so a failure leaves out unchanged.
    out = text;
    return true;
}

bool CHvkBook::WriteChunk(uint32_t v, const HvkWaveFields& w, const CHvkBook& src, std::vector<uint8_t>& out,
    COneErrInfo* pErr, std::string* pText)
{
    // Cleared before anything can fail, so no older chunk or text is left for the caller to take
    // as new.
    out.clear();
    if (pText)
        pText->clear();
    if (src.marks.empty())
        return true;
    std::string text;
    if (!BuildXml(v, w, src, text, pErr))
        return false;
    // Frames the text before it is moved into pText below.
    out = HvkFrameChunk("mark", 0, text.data(), text.size());
    if (pText)
        *pText = std::move(text);
    return true;
}

bool CHvkBook::BuildChangeList(
    uint32_t v, const HvkWaveFields& w, const CHvkBook& src, XMLBase& xml, XMLNode parent, COneErrInfo* pErr)
{
    for (const auto& m : src.marks) {
        // Ids are compared unsigned: kinds from 8 up set the top bit, so their nId is negative. A
        // changed id with no mark in the book adds nothing.
        if (std::find(src.changedIds.begin(), src.changedIds.end(), uint32_t(m.nId)) == src.changedIds.end())
            continue;
        if (!CHvkBookMark::WriteXml(v, w, m, xml, xml.AddElement(parent, "bm"), pErr)) {
            HvkErrGeneric(pErr, "8NWB1XT5QK3ZJRM", HvkErrChunk);
            return false;
        }
    }
    for (const auto& d : src.deletions) {
        if (!d.WriteXml(xml, xml.AddElement(parent, "bm"), pErr)) {
            HvkErrGeneric(pErr, "F6YQ0RZT2MB9XKW", HvkErrChunk);
            return false;
        }
    }
    return true;
}
