// What the player view needs of a session that edits a recording held on the web access
// server: the texts of the edit operations built from the open recording, their sending, the
// attachment upload with its wait window, and the session's end. The network access supplies
// the implementation; tests hand in a fake. Failures go into the error object given with each
// call (the view's server-editing error).
#pragma once
#include <cstdint>
#include <string>

class CHvkDockVal;
class CMessError;
class CWorkFile;
struct structHvkFixNota;

class IWebEditMgr {
public:
    virtual ~IWebEditMgr() = default;

    // The end of the session: Finish tells the server the edit is complete, Abort drops it.
    virtual bool Finish(CMessError& err) = 0;
    virtual void Abort() = 0;
    // Set when the session is ready for the next operation; polled, never waited on.
    virtual bool IsEventSignalled() = 0;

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
