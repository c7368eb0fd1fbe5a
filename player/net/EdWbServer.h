// The network side of server editing for the player view: the version stamp of a recording
// opened by URL (its length and modification time, as the open saw them or asked anew), the
// recording's reference on the server, and the editing manager for it.
#pragma once
#include "EdWbMgr.h"
#include "WebEditMgr.h"

class CEdWbServer : public IWebEditServer {
public:
    explicit CEdWbServer(EdWbMgrHost host) : m_host(std::move(host)) { }

    bool OpenedStamp(CWorkFile& wf, WebStamp* out, CMessError* err) override;
    bool CurrentStamp(CWorkFile& wf, WebStamp* out, CMessError* err) override;
    std::string EditUrl(CWorkFile& wf) override;
    std::unique_ptr<IEdWbMgr> MakeMgr(CMessError& err, const std::string& editUrl) override;

private:
    bool Stamp(CWorkFile& wf, bool refresh, WebStamp* out, CMessError* err, const char* site);
    EdWbMgrHost m_host;
};
