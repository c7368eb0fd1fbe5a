/*
 * Answers the player's questions about a recording opened by URL: its stamp of length and
 * modification time, its server tag and a new editing manager. Both stamp calls share Stamp and
 * differ only in whether the file is asked to refresh.
 */
#include "EdWbServer.h"

#include "IFile.h"
#include "MessError.h"
#include "WorkFile.h"

bool CEdWbServer::Stamp(CWorkFile& wf, bool refresh, WebStamp* out, CMessError* err, const char* site)
{
    auto* file = dynamic_cast<CIFile*>(wf.pIFile.get());
    int64_t length = 0, modified = 0;
    if (file && file->QueryRemoteInfo(refresh, &length, &modified)) {
        *out = {uint64_t(length), uint64_t(modified)};
        return true;
    }
    if (err) {
        // An error the file recorded itself is passed on; without one, or when pIFile is no
        // CIFile, code 53 is set.
        if (file && file->GetError().GetCode() != 0)
            err->SetFromOneErr(site, &file->GetError());
        else
            err->SetError(site, 53, "There is no connection to the server that holds the recording.");
    }
    return false;
}

bool CEdWbServer::OpenedStamp(CWorkFile& wf, WebStamp* out, CMessError* err)
{
    return Stamp(wf, false, out, err, "EDWBSRVSTAMP001");
}

bool CEdWbServer::CurrentStamp(CWorkFile& wf, WebStamp* out, CMessError* err)
{
    return Stamp(wf, true, out, err, "EDWBSRVSTAMP002");
}

std::string CEdWbServer::EditUrl(CWorkFile& wf)
{
    return wf.pIFile ? wf.pIFile->GetServerTag() : std::string();
}

std::unique_ptr<IEdWbMgr> CEdWbServer::MakeMgr(CMessError& err, const std::string& editUrl)
{
    return std::make_unique<CEdWbMgr>(&err, editUrl, m_host);
}
