// The docket definition as the format code holds it, read from and written to its XML form
// (the "DOCKNOTA" element of the metadata, the standalone text after "##DKNOTA##", and the
// per-user setting).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "HvkXml.h"

class COneErrInfo;

// One field definition; its position in the vector is its slot.
struct CHvkDockFld {
    uint8_t bUse = 0;                  // "UF"
    int32_t nSlot = 0;                 // not stored
    int32_t nType = 0;                 // "TF": 0 text, 1 list, 2 temp, 3 date
    uint8_t bReq = 0;                  // "RF"
    uint8_t bIncl = 0;                 // "IF"
    uint8_t bHist = 0;                 // "SH"
    int32_t nDirLvl = 0;               // "DL"
    int32_t nIndex = 0;                // "NV"
    std::string strName;               // "TL"
    std::string strTemplate;           // "TP"
    std::string strDefault;            // "DF"
    std::vector<std::string> arrFixed; // "XL"/"XN"/"XV"

    bool operator==(const CHvkDockFld&) const = default;
};

// Description of the notes value ("NN").
struct CHvkDockHdr {
    int32_t nUse = 0;       // "NU"
    std::string strTitle;   // "NT"
    std::string strDefault; // "ND"
    bool operator==(const CHvkDockHdr&) const = default;
};

// Names of the two fields held read-only while a case docket is edited on the server ("VQ").
struct CHvkDockExt {
    std::string strFirst;  // "OF"
    std::string strSecond; // "DP"
    bool operator==(const CHvkDockExt&) const = default;
};

class CHvkDock {
public:
    CHvkDock() { Reset(); }

    void Reset();
    void Clear() { Reset(); }
    void Assign(const CHvkDock& other);
    void SetFromTemplate(const CHvkDock& other);
    void CopyTo(CHvkDock* pTarget) const
    {
        if (pTarget)
            pTarget->Assign(*this);
    }

    bool FromXmlText(const char* text, size_t len, COneErrInfo* pErr);
    bool FromXmlNode(XMLBase& xml, XMLNode elem, COneErrInfo* pErr);
    static bool LoadXmlText(const char* text, size_t len, CHvkDock* pTarget, int32_t* pVersion, COneErrInfo* pErr);
    static bool ReadXml(XMLBase& xml, XMLNode elem, CHvkDock* pTarget, int32_t* pVersion, COneErrInfo* pErr);
    bool WriteXml(int format, XMLBase& xml, XMLNode elem, COneErrInfo* pErr) const;
    // The standalone document; format 1 is the windows-1252 text form.
    bool ToXmlText(int format, std::string& out, COneErrInfo* pErr) const;
    bool operator==(const CHvkDock&) const = default;

    int32_t m_nKind = 0;               // "DT"
    std::vector<CHvkDockFld> m_fields; // "FL"
    CHvkDockHdr m_notes;               // "NN"
    CHvkDockExt m_locked;              // "VQ"
    int32_t m_nFormat = 2;             // "VJ"
};
