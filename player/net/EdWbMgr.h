// The editing of one recording held on the web access server, for the player view: the
// editing session with the server, each blocking server call on a worker thread while the UI
// thread goes on handling its events behind a wait window, the attachments uploaded meanwhile
// with their local copies, and the notice to the main frame when editing cannot go on.
//
// Every operation but the worker's body runs on the UI thread. The aborted flag only ever goes
// from false to true; once set, nothing more is sent, and an edit operation asked for then
// fails, so that no change that did not reach the server looks saved.
#pragma once
#include "EdWbSess.h"
#include "EdWbSessEvents.h"
#include "WebEditMgr.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CEdWbMgr;

// The wait window: "Waiting for response from the server..." with a Cancel button, owned by
// the main frame, which it disables while it is shown. Its Cancel calls the manager's UserCancel.
class IEdWbWait {
public:
    virtual ~IEdWbWait() = default;
    virtual void Show(bool cancelEnabled) = 0;
};

// What the manager needs of the program around it.
struct EdWbMgrHost {
    // The saved account settings (the password from the credential store).
    std::function<WebSessPrm()> readPrm;
    // Creates the wait window (null: none is shown).
    std::function<std::unique_ptr<IEdWbWait>(CEdWbMgr& mgr)> makeWait;
    // Tells the main frame that editing cannot go on (message 1107); any thread.
    std::function<void()> notifyOwner;
    // The question whether the server is to rebuild the recording; true for OK.
    std::function<bool(const std::string& text)> askRebuild;
    std::function<void(const std::string& text)> log;
    CVqsNet* net = nullptr; // null: the installed network thread
};

class CEdWbMgr : public IEdWbMgr, private IEdWbSessEvents {
public:
    // Operation kinds run on the worker.
    enum Kind { kStart = 0, kRights, kOpenEdit, kRebuild, kClose, kWaitIdle = 6, kUpload, kPlayLink };
    static constexpr const char* kRebuildQuestion
        = "To edit the file, it must be rebuilt on the local server.\r\nThis can take minutes or hours.\r\n"
          "Start this process now?";

    struct AttPrm {
        uint32_t id = 0;
        uint64_t size = 0;
        std::string path;
        std::string data;
    };

    // err: the view's server-editing error object, where every failure is recorded.
    CEdWbMgr(CMessError* err, std::string fileRef, EdWbMgrHost host);
    ~CEdWbMgr() override;

    bool BeginEdit();
    bool FinishEdit();
    void Close();
    bool GetPlayLink(std::string* link);
    // wait: the answer is waited for; else it comes later on the network thread.
    bool SendEditOp(const std::string& data, bool wait, bool* noRights);
    // Uploads the file (a temporary copy of size bytes) and keeps it until the manager ends.
    bool AddAttachment(uint32_t id, uint64_t size, const std::string& path, const std::string& data);
    bool FindAttachment(uint32_t id, std::string* path) const;
    void Abort(bool notifyOwner, bool evenWhileUpdating);
    void UserCancel();
    void ShowWait(bool cancelEnabled);
    bool WaitIdle(bool alwaysShow, bool allowCancel);
    bool RunOp(int kind, AttPrm* data = nullptr);

    bool IsAborted() const { return m_bAborted.load(); }
    bool IsBusy() const { return m_bBusy.load(); }
    bool MayEditCaseFields() const { return m_bCanEditCase; }
    bool IsWaitShown() const { return m_pWait != nullptr; }
    CEdWbSess& Session() { return m_sess; }

    // IEdWbMgr
    bool Begin(CMessError& err) override;
    bool Finish(CMessError& err) override;
    void Abort() override { Abort(false, false); }
    bool IsEventSignalled() override;
    bool GetFileUrl(std::string* url, CMessError& err) override;
    bool IsLimited() const override { return !m_bCanEditCase; }
    bool GetAttach(uint32_t itemId, std::string* path) const override { return FindAttachment(itemId, path); }
    bool GetFooterText(CWorkFile& wf, std::string* out, CMessError& err) override;
    bool GetFixNotaEditText(
        CWorkFile& wf, const structHvkFixNota& notes, int changed, std::string* out, CMessError& err) override;
    bool GetDockEditText(
        CWorkFile& wf, const CHvkDockVal& dock, int changed, std::string* out, CMessError& err) override;
    bool SendEditOp(const std::string& text, bool final, int changed, CMessError& err) override;
    bool SendAttach(
        uint32_t id, uint64_t length, const std::string& file, const std::string& footer, CMessError& err) override;
    void ShowWait() override { ShowWait(true); }
    void HideWait() override;
    bool IsCancelled() override { return m_bCancelled.load(); }

private:
    void OnStatusFailed() override { Abort(true, false); }
    void OnUpdateFailed() override { Abort(true, true); }
    bool RunKind(int kind, AttPrm* data);
    bool Failed(const char* site);
    void PostPendingNotice();
    void EndCancelled();
    // The error of a call into the caller's object when it is not the manager's own.
    bool Report(bool ok, CMessError& err);
    void Log(const std::string& text) const;

    CMessError* m_pErr;
    std::string m_strRef;
    std::string m_strPlayLink;
    EdWbMgrHost m_host;
    CEdWbSess m_sess;
    std::atomic<bool> m_bCancelled {false};
    std::atomic<bool> m_bBusy {false};
    std::atomic<bool> m_bAborted {false};
    // A notice that was due while an operation ran: posted once none runs.
    std::atomic<bool> m_bNoticePending {false};
    bool m_bCanEditCase = false;
    bool m_bRebuildNeeded = false;
    std::vector<AttPrm> m_atts;
    std::unique_ptr<IEdWbWait> m_pWait;
};
