// Editing a recording held on the web access server: the session with the server (IEdWbMgr)
// and what the view asks of the recording's network side (IWebEditServer).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

class CMessError;
class CWorkFile;

class IEdWbMgr {
public:
    virtual ~IEdWbMgr() = default;
    // Each false with the error in the session's error object.
    virtual bool Begin() = 0;
    virtual bool Finish() = 0;
    virtual void Abort() = 0;
    virtual bool GetFileUrl(std::string* url) = 0;
    virtual bool IsLimited() const = 0;
    virtual bool GetAttach(uint32_t itemId, std::string* path) const = 0;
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
