// Editing a recording held on the web access server. IEdWbMgr is one editing session with the
// server: its start and end, the texts of the edit operations built from the open recording,
// their sending, the attachment upload with its wait window. IWebEditServer is what the view
// asks of the recording's network side, the making of a session among it. The network access
// supplies the implementations; tests hand in fakes. Failures go into the error object given
// with each call (the view's server-editing error).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

class CHvkDockVal;
class CMessError;
class CWorkFile;
struct structHvkFixNota;

class IEdWbMgr {
public:
    virtual ~IEdWbMgr() = default;

    // The session's start and end: Finish tells the server the edit is complete, Abort drops it.
    virtual bool Begin(CMessError& err) = 0;
    virtual bool Finish(CMessError& err) = 0;
    virtual void Abort() = 0;
    // Set when the session is ready for the next operation; polled, never waited on.
    virtual bool IsEventSignalled() = 0;
    // The address the recording is read from while it is edited.
    virtual bool GetFileUrl(std::string* url, CMessError& err) = 0;
    // A session that may change only some of the recording.
    virtual bool IsLimited() const = 0;
    // The local copy of an attachment item held on the server.
    virtual bool GetAttach(uint32_t itemId, std::string* path) const = 0;

    // The recording's bookmark data as the text the server keeps (empty when there is none).
    virtual bool GetFooterText(CWorkFile& wf, std::string* out, CMessError& err) = 0;
    // The edit operation for changed fixed notes or a changed docket.
    virtual bool GetFixNotaEditText(
        CWorkFile& wf, const structHvkFixNota& notes, int changed, std::string* out, CMessError& err)
        = 0;
    virtual bool GetDockEditText(CWorkFile& wf, const CHvkDockVal& dock, int changed, std::string* out, CMessError& err)
        = 0;
    // One edit operation; final marks an operation the user confirmed (changed: what changed).
    virtual bool SendEditOp(const std::string& text, bool final, int changed, CMessError& err) = 0;
    // An attachment item with its file (a temporary copy of length bytes) and the footer text.
    virtual bool SendAttach(
        uint32_t id, uint64_t length, const std::string& file, const std::string& footer, CMessError& err)
        = 0;

    // The session's wait window, shown over long transfers; its Cancel sets the cancel flag.
    virtual void ShowWait() = 0;
    virtual void HideWait() = 0;
    virtual bool IsCancelled() = 0;
};

// The server's version of the recording: two values compared bit for bit.
struct WebStamp {
    uint64_t a = 0, b = 0;
    bool operator==(const WebStamp&) const = default;
};

class IWebEditServer {
public:
    virtual ~IWebEditServer() = default;
    // The stamp the recording carried when it was opened; false without a connection.
    virtual bool OpenedStamp(CWorkFile& wf, WebStamp* out, CMessError* err) = 0;
    // A new request for the server's current stamp.
    virtual bool CurrentStamp(CWorkFile& wf, WebStamp* out, CMessError* err) = 0;
    virtual std::string EditUrl(CWorkFile& wf) = 0;
    virtual std::unique_ptr<IEdWbMgr> MakeMgr(CMessError& err, const std::string& editUrl) = 0;
};
