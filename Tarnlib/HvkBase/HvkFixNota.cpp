/*
 * Carries fixed notations between structHvkFixNota and an XML element: the format in "VJ", the
 * number in "VQ", and the title/text pairs as a list under "FNF". The member ReadXml and WriteXml
 * only pass m_nota to the static functions, which do the work on any structure.
 */
#include "HvkFixNota.h"

#include "HvkErr.h"

bool CHvkFixNota::ReadXml(XMLBase& xml, XMLNode elem, COneErrInfo* pErr)
{
    Clear();
    // Set before the parse, so a null elem leaves 1 here and not the format of an earlier read.
    m_nFormat = 1;
    return ParseXml(xml, elem, m_nota, &m_nFormat, pErr);
}

bool CHvkFixNota::ParseXml(XMLBase& xml, XMLNode elem, structHvkFixNota& out, int32_t* pFormat, COneErrInfo* pErr)
{
    out.Clear();
    if (!elem) {
        HvkErrSet(pErr, "G9FDGL0MA2E8TRO", HvkErrChunk);
        return false;
    }
    // "VJ" is required only when the caller asks for the format; with a null pFormat it is not
    // looked at.
    if (pFormat && !HvkXmlAttr(elem, "VJ", *pFormat)) {
        HvkErrSet(pErr, "C4LLK721R71RW2D", HvkErrChunk, "attr=VJ");
        return false;
    }
    if (XMLNode vq = XMLBase::FindElement(elem, "VQ")) {
        // "VQ" may be absent, which leaves nCin at 0, but once present it must carry "CIN".
        if (!HvkXmlAttr(vq, "CIN", out.nCin)) {
            HvkErrSet(pErr, "OGATKV8463V0IRR", HvkErrChunk, "attr=CIN");
            return false;
        }
    }
    XMLNode fnf = XMLBase::FindElement(elem, "FNF");
    if (!fnf)
        return true;
    out.items.reserve(size_t(HvkXmlElementCount(fnf)));
    HvkXmlForEachElement(fnf, [&](XMLNode fn) {
        HvkFixNotaItem it;
        it.strTitle = HvkXmlText(xml, fn, "TL");
        it.strText = HvkXmlText(xml, fn, "DF");
        out.items.push_back(std::move(it));
        return true;
    });
    return true;
}

bool CHvkFixNota::WriteXml(int format, XMLBase& xml, XMLNode elem, COneErrInfo* pErr) const
{
    return WriteXml(m_nota, format, xml, elem, pErr);
}

bool CHvkFixNota::WriteXml(const structHvkFixNota& nota, int format, XMLBase& xml, XMLNode elem, COneErrInfo* pErr)
{
    // The items decide alone: with nCin 5 and no items, neither the number nor "VJ" is written.
    if (nota.items.empty())
        return true;
    auto fail = [&](const char* site) {
        HvkErrSet(pErr, site, HvkErrChunk);
        return false;
    };
    // Format 0 is stored as 1; other values go out as they are, so 3 stays 3.
    if (!elem || !XMLBase::SetAttrInt(elem, "VJ", format == 0 ? 1 : format))
        return fail("9DAQY4DTCNF3TI9");
    if (nota.nCin != 0) {
        XMLNode vq = xml.AddElement(elem, "VQ");
        if (!vq || !XMLBase::SetAttrInt(vq, "CIN", nota.nCin))
            return fail("HGKN95VO8IOKPQB");
    }
    XMLNode fnf = xml.AddElement(elem, "FNF");
    if (!fnf)
        return fail("HYAJ7AXW7MCX6KL");
    for (const auto& it : nota.items) {
        XMLNode fn = xml.AddElement(fnf, "FN");
        if (!fn)
            return fail("FQPG5D9HGLK5F6J");
        // An empty title or text gets no element, but its "FN" is still written, so the number and
        // order of the pairs are kept.
        if (!it.strTitle.empty() && !xml.AddText(fn, "TL", std::string_view(it.strTitle)))
            return fail("SHBYPVN8YZMVTZ2");
        if (!it.strText.empty() && !xml.AddText(fn, "DF", std::string_view(it.strText)))
            return fail("IAOTICLMTNN2IYS");
    }
    return true;
}
