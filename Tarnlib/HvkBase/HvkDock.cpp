/*
 * Reads a docket definition from XML and writes it back, with each field's slot given by its place
 * in the FL list. Text enters through LoadXmlText, which parses it and hands the root to ReadXml;
 * an element already in a tree enters through FromXmlNode. ToXmlText goes the other way: it
 * creates a document and lets WriteXml fill the root. Reading resets the target first and undoes
 * nothing on failure, so a target may be partly filled when false comes back.
 */
#include "HvkDock.h"

#include "HvkErr.h"

namespace {

// A required attribute; records the reader's error when it is missing.
bool ReqAttr(XMLNode n, const char* name, int32_t& out, COneErrInfo* pErr, const char* site)
{
    if (HvkXmlAttr(n, name, out))
        return true;
    // The detail names the attribute, for example attr=DT, so the record tells which one was
    // missing.
    HvkErrSet(pErr, site, HvkErrChunk, std::string("attr=") + name);
    return false;
}

bool AddTextOk(XMLBase& xml, XMLNode parent, const char* name, const std::string& text)
{
    return xml.AddText(parent, name, std::string_view(text));
}

} // namespace

// m_nFormat is left alone here; FromXmlText and FromXmlNode set it back to 2 themselves.
void CHvkDock::Reset()
{
    m_nKind = 0;
    m_fields.clear();
    m_notes = CHvkDockHdr();
    m_locked = CHvkDockExt();
}

// The Reset leaves m_notes.nUse at 0 whatever the source holds, and m_nFormat keeps the target's
// own value, so a copy can compare unequal to its source.
void CHvkDock::Assign(const CHvkDock& other)
{
    if (&other == this)
        return;
    Reset();
    m_nKind = other.m_nKind;
    m_fields = other.m_fields;
    m_notes.strTitle = other.m_notes.strTitle;
    m_notes.strDefault = other.m_notes.strDefault;
    m_locked = other.m_locked;
}

// Goes through a local copy because Clear would empty the source too if a docket were set from
// itself. Assign does not carry nUse over, hence the 1 set afterwards, and the fields are
// renumbered by position.
void CHvkDock::SetFromTemplate(const CHvkDock& other)
{
    CHvkDock copy;
    copy.Assign(other);
    Clear();
    Assign(copy);
    m_notes.nUse = 1;
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_fields[i].nIndex = int32_t(i);
}

bool CHvkDock::FromXmlText(const char* text, size_t len, COneErrInfo* pErr)
{
    Clear();
    m_nFormat = 2;
    return LoadXmlText(text, len, this, &m_nFormat, pErr);
}

// A null target counts as success and the text is not even parsed. A null pVersion makes ReadXml
// skip the VJ attribute, so text without it is accepted.
bool CHvkDock::LoadXmlText(const char* text, size_t len, CHvkDock* pTarget, int32_t* pVersion, COneErrInfo* pErr)
{
    if (!pTarget)
        return true;
    pTarget->Reset();
    XMLBase xml;
    if (!text || !xml.LoadFromData(text, len)) {
        HvkErrSet(pErr, "0A5RCFU0W7DX26G", HvkErrChunk);
        return false;
    }
    if (!ReadXml(xml, xml.GetRoot(), pTarget, pVersion, pErr)) {
        HvkErrPoint(pErr, "JDSNH1QWJE075H6");
        return false;
    }
    return true;
}

bool CHvkDock::FromXmlNode(XMLBase& xml, XMLNode elem, COneErrInfo* pErr)
{
    Clear();
    m_nFormat = 2;
    return ReadXml(xml, elem, this, &m_nFormat, pErr);
}

// DT is required, and VJ when a version is asked for. The NN, VQ and FL children may be missing
// and then leave the values set by Reset.
bool CHvkDock::ReadXml(XMLBase& xml, XMLNode elem, CHvkDock* pTarget, int32_t* pVersion, COneErrInfo* pErr)
{
    if (!pTarget)
        return true;
    pTarget->Reset();
    if (!elem) {
        HvkErrSet(pErr, "Y3B518OSNZGIEVY", HvkErrChunk);
        return false;
    }
    if (!ReqAttr(elem, "DT", pTarget->m_nKind, pErr, "PVC540GWCO89TS1"))
        return false;
    if (pVersion && !ReqAttr(elem, "VJ", *pVersion, pErr, "SC80XR7DP1U99DT"))
        return false;
    if (XMLNode nn = XMLBase::FindElement(elem, "NN")) {
        // The presence of NN alone sets this; the NU attribute that WriteXml stores is not read.
        pTarget->m_notes.nUse = 1;
        pTarget->m_notes.strTitle = HvkXmlText(xml, nn, "NT");
        pTarget->m_notes.strDefault = HvkXmlText(xml, nn, "ND");
    }
    if (XMLNode vq = XMLBase::FindElement(elem, "VQ")) {
        pTarget->m_locked.strFirst = HvkXmlText(xml, vq, "OF");
        pTarget->m_locked.strSecond = HvkXmlText(xml, vq, "DP");
    }
    XMLNode fl = XMLBase::FindElement(elem, "FL");
    if (!fl)
        return true;
    // The callback returns false at the first missing required attribute of a field, and the
    // result of the walk becomes the result of the read.
    return HvkXmlForEachElement(fl, [&](XMLNode fn) {
        CHvkDockFld f;
        int32_t v = 0;
        if (!ReqAttr(fn, "UF", v, pErr, "KK4FZ8VST2PAUD9"))
            return false;
        f.bUse = uint8_t(v);
        if (!ReqAttr(fn, "RF", v, pErr, "T036KGGNM60AS99"))
            return false;
        f.bReq = uint8_t(v);
        if (!ReqAttr(fn, "IF", v, pErr, "97FEYRVC8V0LTP4"))
            return false;
        f.bIncl = uint8_t(v);
        if (!ReqAttr(fn, "SH", v, pErr, "HT57JP6S1X9QYCH"))
            return false;
        f.bHist = uint8_t(v);
        // DL is optional: the result is ignored and no error is recorded.
        HvkXmlAttr(fn, "DL", f.nDirLvl);
        if (!ReqAttr(fn, "TF", f.nType, pErr, "B9WEP10RVUQA8N1"))
            return false;
        // Taken before the push, so the first field gets 0. A stored NV is not consulted.
        f.nIndex = int32_t(pTarget->m_fields.size());
        f.strName = HvkXmlText(xml, fn, "TL");
        f.strTemplate = HvkXmlText(xml, fn, "TP");
        f.strDefault = HvkXmlText(xml, fn, "DF");
        if (XMLNode xl = XMLBase::FindElement(fn, "XL")) {
            HvkXmlForEachElement(xl, [&](XMLNode xn) {
                f.arrFixed.push_back(HvkXmlText(xml, xn, "XV"));
                return true;
            });
        }
        pTarget->m_fields.push_back(std::move(f));
        return true;
    });
}

// A failure leaves the elements added so far in the tree, so the caller has to discard the
// document, as ToXmlText does.
bool CHvkDock::WriteXml(int format, XMLBase& xml, XMLNode elem, COneErrInfo* pErr) const
{
    auto fail = [&](const char* site) {
        HvkErrGeneric(pErr, site, HvkErrChunk);
        return false;
    };
    if (!elem)
        return fail("CIAYCGU58IN4M34");
    XMLBase::SetAttrInt(elem, "DT", m_nKind);
    // Format 0 is stored as 2; other values are stored as given.
    XMLBase::SetAttrInt(elem, "VJ", format == 0 ? 2 : format);
    XMLNode nn = xml.AddElement(elem, "NN");
    if (!nn || !XMLBase::SetAttrInt(nn, "NU", m_notes.nUse) || !AddTextOk(xml, nn, "NT", m_notes.strTitle)
        || !AddTextOk(xml, nn, "ND", m_notes.strDefault))
        return fail("BIXBG9I5FC1CCT4");
    XMLNode vq = xml.AddElement(elem, "VQ");
    if (!vq || !AddTextOk(xml, vq, "OF", m_locked.strFirst) || !AddTextOk(xml, vq, "DP", m_locked.strSecond))
        return fail("0AJJ0RKSATICRR2");
    if (m_fields.empty())
        return true;
    XMLNode fl = xml.AddElement(elem, "FL");
    if (!fl)
        return fail("RORO3FI6PL6C8AD");
    // Unused fields at the end are dropped, but those before the last used one are written, since
    // the reader takes the slot from the position. With slots 0 and 3 of ten in use, last becomes
    // 4 and four FN elements follow; with none in use FL stays empty.
    size_t last = 0; // one past the last used field
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].bUse)
            last = i + 1;
    for (size_t i = 0; i < last; ++i) {
        const CHvkDockFld& f = m_fields[i];
        XMLNode fn = xml.AddElement(fl, "FN");
        if (!fn)
            return fail("1VMTFRNAHB82ZG1");
        // The flag bytes may hold any nonzero value; the XML gets just 0 or 1.
        XMLBase::SetAttrInt(fn, "UF", f.bUse ? 1 : 0);
        XMLBase::SetAttrInt(fn, "RF", f.bReq ? 1 : 0);
        XMLBase::SetAttrInt(fn, "IF", f.bIncl ? 1 : 0);
        XMLBase::SetAttrInt(fn, "SH", f.bHist ? 1 : 0);
        XMLBase::SetAttrInt(fn, "DL", f.nDirLvl);
        XMLBase::SetAttrInt(fn, "TF", f.nType);
        XMLBase::SetAttrInt(fn, "NV", f.nIndex);
        if (!AddTextOk(xml, fn, "TL", f.strName) || !AddTextOk(xml, fn, "TP", f.strTemplate)
            || !AddTextOk(xml, fn, "DF", f.strDefault))
            return fail("VYISUWM29WSZCX1");
        if (f.arrFixed.empty())
            continue;
        XMLNode xl = xml.AddElement(fn, "XL");
        if (!xl)
            return fail("VOHM9RWQ8VV7ZHL");
        for (const auto& v : f.arrFixed) {
            XMLNode xn = xml.AddElement(xl, "XN");
            if (!xn || !AddTextOk(xml, xn, "XV", v))
                return fail("RNZHPDJ8ELG8AO9");
        }
    }
    return true;
}

bool CHvkDock::ToXmlText(int format, std::string& out, COneErrInfo* pErr) const
{
    XMLBase xml;
    if (!xml.Create("Root")) {
        HvkErrSet(pErr, "H1M56DN108U6NHM", HvkErrChunk);
        return false;
    }
    if (!WriteXml(format, xml, xml.GetRoot(), pErr)) {
        HvkErrPoint(pErr, "5GIZCP2LLVMOZRL");
        return false;
    }
    const char* text = xml.SaveToText(format == 1);
    if (!text) {
        HvkErrSet(pErr, "KI7J0K1898YHGM0", HvkErrChunk);
        return false;
    }
    // Copied while xml, which supplied the pointer, is still alive. No earlier path touches out,
    // so it keeps its old content on failure.
    out = text;
    return true;
}
