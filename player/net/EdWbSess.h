// The session through which the player edits a recording held on the web access server: may
// the user play and edit it, reserve it, the link it is opened through, edit operations (waited
// for or in the background), attachment uploads, a rebuild on the server, and the release.
// The commands run one at a time on the caller's thread; failures go into the session's error
// object. A command of a session ended meanwhile fails with 1223: nothing it was to do is done.
#pragma once
#include "WebSess.h"

#include <cstdint>
#include <string>

class IEdWbSessEvents;

class CEdWbSess : public CWebSess {
public:
    // The multipart boundary of attachment uploads and the closing line behind the file.
    static constexpr const char* kBoundary = "3bsdCvZuLjxubDfRAKpY";
    static constexpr size_t kTrailerLength = 26;

    CEdWbSess(CMessError* err, IEdWbSessEvents* mgr, CVqsNet* net = nullptr);
    ~CEdWbSess() override;

    bool NewSession(const WebSessPrm& prm);
    bool ReqFileOpsForEdit(const std::string& fileId);
    // canEditCase, rebuildNeeded: may be null.
    bool DoEditFlPl(bool* canEditCase, bool* rebuildNeeded);
    bool DoPlPlyFile(std::string* link);
    bool DoEdFlPlOp(const std::string& data, bool wait, bool* noRights);
    bool EdFlPlAtt(const std::string& data, const std::string& path, uint64_t size);
    bool DoRestLHvk();
    bool DoClosEdPl();

    void EndSession() override;
    void StatReqFinished() override;
    const std::string& GetFileId() const { return m_strFileId; }
    // The command request is not running: a background edit operation has had its answer.
    bool IsCommandIdle() const { return !m_CmdReq.IsRunning(); }
    // Waits for the running command request within its repeat time-out (else 120 s); at the
    // bound it is cancelled and the wait fails with 258.
    bool WaitCommandIdle(const char* site);

    // The checks of an "EditFlPl" answer and of an "EdFlPlOp" answer on their text, for the
    // file id of the session (the failure in the session's error object).
    bool CheckEditFlPl(const std::string& answer, bool* canEditCase, bool* rebuildNeeded);
    bool ReadEdFlPlOpAnswer(const std::string& answer, bool* noRights);

private:
    struct Command;
    bool RunCommand(const Command& cmd, const Fields& extra, CTxtFieldTable& schema);
    std::string LoggedAnswer(const WINHTTP::CVQSRequest& req) const;
    bool ReadEdFlPlOpAnswer(CTxtFieldTable& schema, const std::string& answer);
    bool CheckEditFlPl(const CTxtFieldTable& t, const std::string& answer, bool* canEditCase, bool* rebuildNeeded);
    void UpdReqFinished();
    void Log(const std::string& text) const;
    void CloseUpload();
    static void OnUpdFinished(void* self);
    static bool ReadUploadPiece(CMemBuf& buf, COneErrInfo& err, void* self);
    static bool RewindUpload(COneErrInfo& err, void* self);

    IEdWbSessEvents* m_pMgr;
    std::string m_strFileId;
    std::atomic<bool> m_bNoRights {false};
    // Upload state: the caller sets it up and closes it, the network thread reads the file.
    std::mutex m_uploadLock;
    uint64_t m_nFileSize = 0;
    uint64_t m_nFileLeft = 0;
    int m_fd = -1;
    std::string m_strFilePath;
};
