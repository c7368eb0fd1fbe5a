/*
 * Puts failures into a caller's COneErrInfo and carries such a record over into a CMessError.
 * HvkErrSet does the recording, and HvkErrGeneric falls back on it when the record is still free
 * of errors. The free functions do nothing for a null error object, so callers can pass theirs on
 * unchecked.
 */
#include "HvkErr.h"

#include "MessError.h"

void HvkErrSet(COneErrInfo* pErr, const char* site, uint32_t code, const std::string& ext)
{
    if (!pErr)
        return;
    const char* e = ext.empty() ? nullptr : ext.c_str();
    if (code <= HvkErrUnavailable) {
        pErr->SetError(site, 0, nullptr, e);
        // Code 2 reaches the record as SetError with 0 and then SetCode(2); code 9 goes into
        // SetError directly.
        if (code)
            pErr->SetCode(int(code));
    } else {
        pErr->SetError(site, int(code), nullptr, e);
    }
}

void HvkErrGeneric(COneErrInfo* pErr, const char* site, uint32_t code, const std::string& ext)
{
    if (!pErr)
        return;
    if (pErr->IsError()) {
        pErr->AddPoint(site);
        if (!ext.empty())
            pErr->AddTextExt(ext.c_str());
    } else {
        HvkErrSet(pErr, site, code, ext);
    }
}

void HvkErrPoint(COneErrInfo* pErr, const char* site)
{
    if (pErr)
        pErr->AddPoint(site);
}

void HvkErrExt(COneErrInfo* pErr, const std::string& ext)
{
    if (pErr && !ext.empty())
        pErr->AddTextExt(ext.c_str());
}

void HvkTakeOver(CMessError* pErr, const char* site, const COneErrInfo* rec)
{
    if (pErr && rec)
        pErr->SetFromOneErr(site, rec);
}

void HvkMessError(CMessError* pErr, const char* site, uint32_t code, const std::string& ext)
{
    if (pErr)
        pErr->SetError(site, code, {}, ext.empty() ? CTextOrId() : CTextOrId(ext));
}

CHvkErrRec::CHvkErrRec() : m_rec(CMessError::GetDefaultChannel()) { }
