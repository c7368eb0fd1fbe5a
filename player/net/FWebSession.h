// The find session: searching the recordings held on the web access server, opening one of
// them by its link and sharing it by a temporary link. It adds to the server session the
// server's search fields (from the session's start), the find and open requests whose answers
// reach the window (IFWebView) from the network thread, the temporary-link requests (which end
// on the network thread too) and its own reading of the status answers (the server still
// starting, a critical error).
#pragma once
#include "FFindPrm.h"
#include "FFindRes.h"
#include "WebSess.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

class IFWebView;

namespace WINHTTP {
// The find and open requests: their end goes to the session's handler.
using CFWebFindRequest = CWbRequest;
using CFWebOpenRequest = CWbRequest;
} // namespace WINHTTP

// One search field of the server.
struct _FWebFldDef {
    int used = 0;
    int kind = 0; // 3 a date field, 0 a text field
    std::string name;
};

class CFWebSession : public CWebSess {
public:
    static constexpr int kFieldCount = 10;
    static constexpr int kMaxInitRetries = 5;
    static constexpr int kGLinkWaitMs = 50000;

    CFWebSession(CMessError* err, IFWebView* view, CVqsNet* net = nullptr);
    ~CFWebSession() override;

    bool NewSession(const WebSessPrm& prm);
    int GetFields(_FWebFldDef* out) const;
    bool IsSameAccount(const WebSessPrm* prm) const;
    // Writes the account to the options of the active profile and its password to the
    // credential store (the password of a replaced account name is erased).
    static void SaveAccountSettings(COptProf& opts, const WebSessPrm& prm);
    std::string GetErrorText() const;

    bool StartFind(const FFindPrm& prm, COneErrInfo& err);
    void CancelFindRequest() { m_FindReq.Cancel(); }

    // The link requests (the file-operations check before an open or a temporary link, and
    // the temporary link) run on the network thread while the window goes on: a Start, then
    // done (called on the network thread, also when the session ends meanwhile; never after
    // CancelLinkRequest has returned), then the matching Finish on the UI thread reads the
    // answer. One link request runs at a time; a start cancels the one before.
    using LinkDone = std::function<void()>;
    // Which operations the server allows on the recording.
    bool StartFileOps(const std::string& ref, LinkDone done, COneErrInfo& err);
    // Their answer for an open: the open request starts (its answer reaches the window), or
    // the window is told that the file is no longer kept (true as well).
    bool OpenAfterFileOps(COneErrInfo& err);
    // Their answer for a temporary link: the link kinds allowed.
    bool FinishFileOpsForGLink(bool* fileLink, bool* pageLink, COneErrInfo& err);
    // The link itself, valid for the hours.
    bool StartGLink(const std::string& ref, bool fileLink, int hours, LinkDone done, COneErrInfo& err);
    bool FinishGLink(std::string* link, COneErrInfo& err);
    void CancelLinkRequest();

    void StatReqFinished() override;
    void EndSession() override;

private:
    void FindReqFinished();
    void OpenReqFinished();
    void ToRecord(COneErrInfo& err, const char* site) const;
    void ReportFind(COneErrInfo& e, bool endSession);
    void DeliverFound(const CTxtFieldTable& t);
    void OpenFailed(const char* site, uint32_t code, const std::string& text, const std::string& ext);
    static void OnFindFinished(void* self);
    static void OnOpenFinished(void* self);
    static void OnLinkFinished(void* self);
    bool StartLinkRequest(const std::string& ref, LinkDone done, CMessError* err);
    void LinkReqFinished();
    // The link request stopped by the end of the session: its waiter is told.
    void EndLinkRequest();
    bool FileOpsFailed(COneErrInfo& err, const char* site);
    bool ReadLinkFileOps(CTxtFieldTable& ops, std::string* answer, COneErrInfo& err, const char* site);
    // True, with the reason in err, when the session's end stopped the link request.
    bool LinkEnded(COneErrInfo& err, const char* site) const;

    IFWebView* m_pView;
    mutable std::mutex m_fldLock; // the field definitions
    _FWebFldDef m_Fld[kFieldCount];
    int m_nFldCnt = 0;
    std::atomic<int> m_nInitRetry {0};
    WINHTTP::CFWebFindRequest m_FindReq;
    WINHTTP::CFWebOpenRequest m_OpenReq;
    WINHTTP::CWbRequest m_LinkReq;
    std::mutex m_linkLock; // the waiter of the link request: set on the UI thread, called on the network thread
    LinkDone m_linkDone;
    std::string m_strLinkRef;               // the reference the link request asks for (UI thread)
    std::atomic<bool> m_bLinkEnded {false}; // the session's end stopped the link request
};
