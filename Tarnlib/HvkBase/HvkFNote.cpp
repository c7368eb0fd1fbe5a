/*
 * Converts file notes between structHvkFNote and the XML inside a framed chunk. Reading runs from
 * ReadChunk through ParseText to ParseXml; writing runs from WriteChunk through BuildText and
 * BuildXml to WriteXml, and the frame goes on last. A failure returns false through these levels,
 * and the outer ones mostly add their site code to the error already recorded. The version changes
 * only the encoding of the written text; parsing ignores it.
 */
#include "HvkFNote.h"

#include "HvkBase.h"
#include "HvkChunk.h"
#include "HvkErr.h"

bool structHvkFNote::WriteXml(uint32_t, XMLBase& xml, XMLNode fl, COneErrInfo* pErr) const
{
    auto fail = [&](const char* site) {
        HvkErrGeneric(pErr, site, HvkErrChunk);
        return false;
    };
    if (!fl || !xml.AddText(fl, "NOTE", std::string_view(strNote)))
        return fail("S905JJWNQJ081K1");
    // An empty list gets no FIXED element, and ParseXml takes a missing one as no entries.
    if (items.empty())
        return true;
    XMLNode fixed = xml.AddElement(fl, "FIXED");
    if (!fixed)
        return fail("7098VG14FOYY28N");
    for (const auto& it : items) {
        XMLNode el = xml.AddElement(fixed, "el");
        if (!el || !xml.AddText(el, "name", std::string_view(it.strName))
            || !xml.AddText(el, "val", std::string_view(it.strValue)))
            return fail("WI1O8CR5AI3COTX");
    }
    return true;
}

bool CHvkFNote::Read(const uint8_t* chunk, size_t size, COneErrInfo* pErr)
{
    // Unlike the static readers, this one refuses a null pErr, and m_notes then keeps its old
    // contents.
    if (!chunk || !pErr)
        return false;
    return ReadChunk(m_pOwner ? m_pOwner->GetVersion() : 0, chunk, size, m_notes, pErr);
}

bool CHvkFNote::ReadChunk(uint32_t version, const uint8_t* chunk, size_t size, structHvkFNote& notes, COneErrInfo* pErr)
{
    // A chunk of exactly the frame size holds no text and fails too. The test must come before the
    // subtraction below, which would wrap around for a smaller size.
    if (!chunk || size <= kHvkChunkFrameSize) {
        HvkErrSet(pErr, "TQTHHO1SAR3AHM9", HvkErrChunk, "size=" + std::to_string(size));
        return false;
    }
    if (!ParseText(version, reinterpret_cast<const char*>(chunk + kHvkChunkHeadSize), size - kHvkChunkFrameSize, notes,
            pErr)) {
        HvkErrPoint(pErr, "SLXEGO2RA19PHOP");
        return false;
    }
    return true;
}

bool CHvkFNote::ParseText(uint32_t version, const char* text, size_t len, structHvkFNote& notes, COneErrInfo* pErr)
{
    XMLBase xml;
    if (!text || !xml.LoadFromData(text, len)) {
        HvkErrSet(pErr, "T5FZ9GLCTMO27W4", HvkErrChunk);
        return false;
    }
    XMLNode fl = XMLBase::FindElement(xml.GetRoot(), "fl");
    if (!fl) {
        HvkErrGeneric(pErr, "NIUBR5Z7W1NFO2L", HvkErrChunk);
        return false;
    }
    return ParseXml(version, xml, fl, notes, pErr);
}

bool CHvkFNote::ParseXml(uint32_t, XMLBase& xml, XMLNode fl, structHvkFNote& notes, COneErrInfo* pErr)
{
    if (!fl) {
        HvkErrGeneric(pErr, "TSU2M7LF7KNJP6M", HvkErrChunk);
        return false;
    }
    // The old contents go only once "fl" has been found, so a text that fails to load leaves notes
    // as they were. bChanged is not touched.
    notes.strNote.clear();
    notes.items.clear();
    notes.strNote = HvkXmlText(xml, fl, "NOTE");
    if (XMLNode fixed = XMLBase::FindElement(fl, "FIXED")) {
        HvkXmlForEachElement(fixed, [&](XMLNode el) {
            // The name of the child element is not checked here; an entry is added even when both
            // texts are empty.
            notes.items.push_back({HvkXmlText(xml, el, "name"), HvkXmlText(xml, el, "val")});
            return true;
        });
    }
    return true;
}

bool CHvkFNote::BuildXml(uint32_t version, const structHvkFNote& notes, XMLBase& xml, XMLNode parent, COneErrInfo* pErr)
{
    XMLNode fl = xml.AddElement(parent, "fl");
    if (!fl) {
        HvkErrGeneric(pErr, "OZDE4CFVS3ITHY1", HvkErrChunk);
        return false;
    }
    return notes.WriteXml(version, xml, fl, pErr);
}

bool CHvkFNote::BuildText(uint32_t version, const structHvkFNote& notes, std::string& out, COneErrInfo* pErr)
{
    XMLBase xml;
    if (!xml.Create("Root") || !BuildXml(version, notes, xml, xml.GetRoot(), pErr)) {
        HvkErrGeneric(pErr, "2G8HV81ML6LJUSP", HvkErrChunk);
        return false;
    }
    // Older files hold the notes as windows-1252 text.
    const char* text = xml.SaveToText(version < kHvkV2100);
    if (!text) {
        HvkErrGeneric(pErr, "RVODYBS74Z00Y1P", HvkErrChunk);
        return false;
    }
    out = text;
    return true;
}

bool CHvkFNote::WriteChunk(
    uint32_t version, const structHvkFNote& notes, std::vector<uint8_t>& out, COneErrInfo* pErr, std::string* pText)
{
    // This returns before out and pText are touched, so both keep what the caller had in them.
    if (notes.IsEmpty())
        return true;
    std::string text;
    if (!BuildText(version, notes, text, pErr)) {
        HvkErrPoint(pErr, "9XA3FZC1LQ1052Y");
        return false;
    }
    // The frame has to be built first, because the move into pText takes the text away.
    out = HvkFrameChunk("info", 0, text.data(), text.size());
    if (pText)
        *pText = std::move(text);
    return true;
}
