// Fixed notations: an ordered list of title/text pairs with one extra number ("CIN"), stored in
// the metadata chunk of files from 21.00 as the element "FIXNOTA".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "HvkXml.h"

class COneErrInfo;

struct HvkFixNotaItem {
    std::string strTitle; // "TL"
    std::string strText;  // "DF"
    void Reset() { strTitle.clear(), strText.clear(); }
    void Copy(const HvkFixNotaItem& o) { *this = o; }
    bool operator==(const HvkFixNotaItem&) const = default;
};

struct structHvkFixNota {
    std::vector<HvkFixNotaItem> items;
    int32_t nCin = 0;

    void Clear() { items.clear(), nCin = 0; }
    void ClearNum() { nCin = 0; }
    // Empties every note's text and keeps the titles (copies that leave the notes out).
    void ClearValues()
    {
        for (HvkFixNotaItem& i : items)
            i.strText.clear();
    }
    void Copy(const structHvkFixNota& o)
    {
        Clear();
        items = o.items;
        nCin = o.nCin;
    }
    bool operator==(const structHvkFixNota&) const = default;
};

// A fixed-notation definition of the notes model and its dialog; never stored in a recording.
struct HvkFixNotaDef {
    std::string strName;
    std::vector<std::string> arrTitles;
    std::vector<std::string> arrTexts;
};

class CHvkFixNota {
public:
    void Clear() { m_nota.Clear(); }
    void Get(structHvkFixNota* pOut) const
    {
        if (pOut)
            pOut->Copy(m_nota);
    }
    void Set(const structHvkFixNota& in) { m_nota.Copy(in); }

    bool ReadXml(XMLBase& xml, XMLNode elem, COneErrInfo* pErr);
    static bool ParseXml(XMLBase& xml, XMLNode elem, structHvkFixNota& out, int32_t* pFormat, COneErrInfo* pErr);
    // Fills a "FIXNOTA" element; succeeds without doing anything when there is no notation.
    bool WriteXml(int format, XMLBase& xml, XMLNode elem, COneErrInfo* pErr) const;
    static bool WriteXml(const structHvkFixNota& nota, int format, XMLBase& xml, XMLNode elem, COneErrInfo* pErr);

    structHvkFixNota m_nota;
    int32_t m_nFormat = 1; // "VJ" last read
};
