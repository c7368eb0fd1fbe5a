/*
 * Copies a recording's file properties into editable fields and back, and gives them out as single
 * values or as one info text. LoadMeta comes first: until it has run, the getters return 0 and the
 * info text is only the "not defined" line. Changes made here reach the record only through
 * SaveMeta.
 */
#include "WorkMeta.h"

#include "AppInfo.h"
#include "HvkMeta.h"
#include "MessError.h"
#include "StdClasses2.h"
#include "WorkStrings.h"

CWorkMeta::CWorkMeta(CMessError* err) : m_pErr(err ? err : &g_MessErr) { }

void CWorkMeta::LoadMeta(const CHvkMeta& rec)
{
    HvkFileProps p;
    rec.GetProps(&p);
    strNameApp = p.strNameApp, bNameApp = 1;
    strUserLog = p.strUserLog, bUserLog = 1;
    strUserReg = p.strUserReg, bUserReg = 1;
    strFileId = p.strFileId, bFileId = 1;
    strTimeCr = p.strTimeCr, bTimeCr = 1;
    strMachine = p.strMachine, bMachine = 1;
    nVerApp = p.nVerApp, bVerApp = 1;
    nBuildApp = p.nBuildApp, bBuildApp = 1;
    nCntExp = p.nCntExp, bCntExp = 1;
    m_bLoaded = true;
}

// The defined flags are not looked at: a field never loaded or set is written as its empty text or
// 0.
void CWorkMeta::SaveMeta(CHvkMeta* rec) const
{
    if (!rec)
        return;
    HvkFileProps p;
    p.strNameApp = strNameApp;
    p.strUserLog = strUserLog;
    p.strUserReg = strUserReg;
    p.strFileId = strFileId;
    p.strTimeCr = strTimeCr;
    p.strMachine = strMachine;
    p.nVerApp = nVerApp;
    p.nBuildApp = nBuildApp;
    p.nCntExp = nCntExp;
    rec->SetProps(p);
}

// Sets the flag with the id but does not mark the model as loaded.
void CWorkMeta::NewFileId()
{
    strFileId = MakeRandomCode(15);
    bFileId = 1;
}

void CWorkMeta::AddExportCount(int32_t amount)
{
    // An undefined count stays untouched, so adding before a load has no effect.
    if (bCntExp)
        nCntExp += amount;
}

int32_t CWorkMeta::GetExportCount(int32_t* out) const
{
    if (!m_bLoaded)
        return 0;
    if (out)
        *out = nCntExp;
    // The result is the defined flag, not the count; out is filled even when the flag is 0.
    return bCntExp;
}

int32_t CWorkMeta::GetOwner(std::string* out) const
{
    if (!m_bLoaded)
        return 0;
    if (out)
        *out = strUserLog;
    return bUserLog;
}

int32_t CWorkMeta::GetFmtName(std::string* out) const
{
    if (!m_bLoaded)
        return 0;
    if (out)
        *out = strFmtName;
    return bFmtName;
}

std::string CWorkMeta::GetInfoText() const
{
    const std::string nd = WorkStr(IDS_WF_NOT_DEFINED);
    if (!m_bLoaded)
        return nd + "\r\n";
    auto text = [&](int32_t defined, const std::string& v) { return defined ? v : nd; };
    auto num = [&](int32_t defined, int32_t v) { return defined ? std::to_string(v) : nd; };
    static const CAppInfo app;
    // The version is one number with the minor part in the last two digits: 1205 gives 12 and 5.
    const std::string ver = bVerApp ? app.GetVersion(nVerApp / 100, nVerApp % 100) : nd;
    return WorkStrF(IDS_WF_META_INFO, text(bFileId, strFileId).c_str(), text(bNameApp, strNameApp).c_str(), ver.c_str(),
        num(bBuildApp, nBuildApp).c_str(), text(bUserLog, strUserLog).c_str(), text(bUserReg, strUserReg).c_str(),
        num(bCntExp, nCntExp).c_str(), text(bTimeCr, strTimeCr).c_str(), text(bMachine, strMachine).c_str());
}
