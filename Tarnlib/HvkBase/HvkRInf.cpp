/*
 * Converts the recording information to and from the XML document inside the "rinf" chunk.
 * WriteChunk is static and works on the record it is given, while ReadChunk replaces the object's
 * own m_rinf. Both sides must agree on which elements are optional: values left out on writing are
 * ones the reader leaves at their defaults. Audio and video channels share the helpers WriteChan
 * and ReadChans.
 */
#include "HvkRInf.h"

#include "HvkChunk.h"
#include "HvkErr.h"
#include "HvkXml.h"

namespace {

// A null element gives false, so callers can pass the result of AddElement straight in. The name
// is written even when empty because ReadChans insists on it; an empty strExt is left out.
bool WriteChan(XMLBase& xml, XMLNode el, const HvkRInfChan& c)
{
    return el && XMLBase::SetAttrInt(el, "NUMBCH", c.nNumb) && XMLBase::SetAttrInt(el, "TYPEDV", c.nType)
        && XMLBase::SetAttrInt(el, "LINEDV", c.nLine) && XMLBase::SetAttrInt(el, "SYNCH", c.nSynch)
        && xml.AddText(el, "NAMEDV", std::string_view(c.strName))
        && (c.strExt.empty() || xml.AddText(el, "EXTDATA", std::string_view(c.strExt)));
}

bool ReadChans(XMLBase& xml, XMLNode list, std::vector<HvkRInfChan>& out)
{
    // A missing list is an error, so WriteChunk adds both lists to each session even when it has
    // no channels.
    if (!list)
        return false;
    return HvkXmlForEachElement(list, [&](XMLNode el) {
        HvkRInfChan c;
        if (!HvkXmlAttr(el, "NUMBCH", c.nNumb) || !HvkXmlAttr(el, "TYPEDV", c.nType)
            || !HvkXmlAttr(el, "LINEDV", c.nLine) || !HvkXmlAttr(el, "SYNCH", c.nSynch)
            || !xml.GetText(el, "NAMEDV", c.strName))
            return false;
        c.strExt = HvkXmlText(xml, el, "EXTDATA");
        out.push_back(std::move(c));
        return true;
    });
}

} // namespace

bool CHvkRInf::WriteChunk(uint32_t v, const structHvkRInf& rec, std::vector<uint8_t>& out, COneErrInfo* pErr)
{
    out.clear();
    if (rec.IsEmpty())
        return true;
    XMLBase xml;
    bool ok = xml.Create("Root") && xml.AddText(xml.GetRoot(), "ISUBFOLD", std::string_view(rec.strSubFold));
    if (ok && !rec.sessions.empty()) {
        XMLNode list = xml.AddElement(xml.GetRoot(), "LISTSESS");
        ok = list != nullptr;
        for (const auto& s : rec.sessions) {
            if (!ok)
                break;
            XMLNode el = xml.AddElement(list, "RECSESS");
            // Positions and a checksum of 0 are left out; ReadChunk starts them at 0 and ignores
            // their absence, so the values survive the round trip.
            ok = el && xml.AddFileTime(el, "STARTREC", s.ftStart) && xml.AddFileTime(el, "STOPREC", s.ftStop)
                && (s.nPosBgn == 0 || xml.AddInt64(el, "POSXBGN", s.nPosBgn))
                && (s.nPosEnd == 0 || xml.AddInt64(el, "POSXEND", s.nPosEnd))
                && (s.nCtrlSum == 0 || XMLBase::SetAttrInt(el, "CTRLSUM", s.nCtrlSum));
            // The file name decides whether mirror settings are kept. With nMode 2 and an empty
            // strFile nothing is written, and the mode reads back as 0; the split settings below
            // hang on strFold in the same way.
            if (ok && !s.mirr.strFile.empty()) {
                XMLNode m = xml.AddElement(el, "RECMIRR");
                ok = m && XMLBase::SetAttrInt(m, "MMODE", s.mirr.nMode)
                    && XMLBase::SetAttrInt(m, "MDSTTYPE", s.mirr.nDstType)
                    && xml.AddText(m, "MFILE", std::string_view(s.mirr.strFile))
                    && xml.AddText(m, "MSUBFOLD", std::string_view(s.mirr.strSubFold));
            }
            if (ok && !s.split.strFold.empty()) {
                XMLNode sp = xml.AddElement(el, "RECSPLIT");
                ok = sp && XMLBase::SetAttrInt(sp, "SNUMB", s.split.nNumb)
                    && xml.AddText(sp, "SFOLD", std::string_view(s.split.strFold));
            }
            XMLNode la = ok ? xml.AddElement(el, "LISTCHA") : nullptr;
            ok = la != nullptr;
            // Once ok is false the && skips AddElement as well, so nothing more is added and a
            // null la is not used.
            for (const auto& c : s.audio)
                ok = ok && WriteChan(xml, xml.AddElement(la, "RECCHA"), c);
            XMLNode lv = ok ? xml.AddElement(el, "LISTCHV") : nullptr;
            ok = ok && lv != nullptr;
            for (const auto& c : s.video)
                ok = ok && WriteChan(xml, xml.AddElement(lv, "RECCHV"), c);
        }
    }
    if (!ok) {
        HvkErrGeneric(pErr, "C5RW1KX9QZ0HTMV", HvkErrChunk);
        return false;
    }
    const char* text = xml.SaveToText(v < kHvkV2100);
    if (!text) {
        HvkErrSet(pErr, "J7TZ2BQ8WX4NMEK", HvkErrChunk);
        return false;
    }
    out = HvkFrameChunk("rinf", 0, text, std::char_traits<char>::length(text));
    return true;
}

// Clears first, then fills m_rinf as it goes. After a failure the subfolder and the sessions
// before the bad one can remain, so callers must check the result before using the data.
bool CHvkRInf::ReadChunk(const uint8_t* chunk, size_t size, COneErrInfo* pErr)
{
    Clear();
    if (!chunk || size <= kHvkChunkFrameSize) {
        HvkErrSet(pErr, "1WMZKQ7Y3XTNB0H", HvkErrChunk, "size=" + std::to_string(size));
        return false;
    }
    XMLBase xml;
    if (!xml.LoadFromData(chunk + kHvkChunkHeadSize, size - kHvkChunkFrameSize) || !xml.GetRoot()) {
        HvkErrSet(pErr, "H0Q4VJ8ZT2RWMXE", HvkErrChunk);
        return false;
    }
    XMLNode root = xml.GetRoot();
    m_rinf.strSubFold = HvkXmlText(xml, root, "ISUBFOLD");
    XMLNode list = XMLBase::FindElement(root, "LISTSESS");
    if (!list)
        return true;
    m_rinf.sessions.reserve(size_t(HvkXmlElementCount(list)));
    bool ok = HvkXmlForEachElement(list, [&](XMLNode el) {
        HvkRInfSess s;
        if (!xml.GetFileTime(el, "STARTREC", &s.ftStart) || !xml.GetFileTime(el, "STOPREC", &s.ftStop))
            return false;
        xml.GetInt64(el, "POSXBGN", &s.nPosBgn);
        xml.GetInt64(el, "POSXEND", &s.nPosEnd);
        HvkXmlAttr(el, "CTRLSUM", s.nCtrlSum);
        // Mirror and split elements may be missing, but one that is there must be complete or the
        // read fails.
        if (XMLNode m = XMLBase::FindElement(el, "RECMIRR")) {
            if (!HvkXmlAttr(m, "MMODE", s.mirr.nMode) || !HvkXmlAttr(m, "MDSTTYPE", s.mirr.nDstType)
                || !xml.GetText(m, "MFILE", s.mirr.strFile) || !xml.GetText(m, "MSUBFOLD", s.mirr.strSubFold))
                return false;
        }
        if (XMLNode sp = XMLBase::FindElement(el, "RECSPLIT")) {
            if (!HvkXmlAttr(sp, "SNUMB", s.split.nNumb) || !xml.GetText(sp, "SFOLD", s.split.strFold))
                return false;
        }
        if (!ReadChans(xml, XMLBase::FindElement(el, "LISTCHA"), s.audio)
            || !ReadChans(xml, XMLBase::FindElement(el, "LISTCHV"), s.video))
            return false;
        // Appended as the last step, so a session that fails halfway does not get into m_rinf.
        m_rinf.sessions.push_back(std::move(s));
        return true;
    });
    if (!ok) {
        HvkErrGeneric(pErr, "6BXN3TQ0KJ9WZRY", HvkErrChunk);
        return false;
    }
    return true;
}
