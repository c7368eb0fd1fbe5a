// One session with the web access server: the connection settings, the opening by the
// configured search page and its server parameters, the server's other pages derived from that
// address, the framing of every command and the checks of its answer, the status request that
// runs as long as the session lives, the file-operations request and the links to files held
// on the server. The editing session and the find session build on it.
//
// Commands run on the calling thread and block it, each wait bounded; the status request ends
// on the network thread (StatReqFinished). Failures go into the error object given at
// construction; session ids and passwords never reach the log or an error's text.
#pragma once
#include "FieldText.h"
#include "WbRequest.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CMessError;
class COptProf;
namespace hvk::platform {
class ICredStore;
}

struct WebSessPrm {
    std::string strSearchPage; // full address of the server's search page
    int bUseWinAccount = 1;    // the user's own logon (a Kerberos ticket)
    std::string strAccountName;
    std::string strPassword; // plain text while in memory; saved in the credential store
    // Hosts besides the search page's that file links of the server may name.
    std::vector<std::string> arrFileHosts;
};

class CWebSess {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    // Key text of the saved password: the machine setting "FWebPassKey", else this value.
    static constexpr const char* kPassKeyStandard = "TZ4QWM8XRP2KVL6";
    // Wait of a command without a time-out of its own.
    static constexpr int kDefaultWaitMs = 120000;
    // Wait of the file-operations request.
    static constexpr int kFileOpsWaitMs = 20000;

    explicit CWebSess(CMessError* err, CVqsNet* net = nullptr);
    virtual ~CWebSess();
    CWebSess(const CWebSess&) = delete;
    CWebSess& operator=(const CWebSess&) = delete;

    // Service name of the saved password in the credential store; the account is the account
    // name.
    static constexpr const char* kPassService = "FWebPassword";

    // The settings with the saved password from the credential store (none when it is missing
    // or cannot be read). A password still in the option "FWebPassword" (older versions saved
    // it there) moves to the store.
    static void ReadWebSessPrm(COptProf& opts, WebSessPrm& prm);
    static void InitWebSessPrm(WebSessPrm& prm);
    // The installed credential store, else the settings store (the form of EncipherPassword).
    static hvk::platform::ICredStore& PasswordStore();
    // A settings store of that form: key text "FWebPassKey", the data cipher.
    static std::unique_ptr<hvk::platform::ICredStore> MakeSettingsStore();
    // Saves the password for the account (an empty one erases it); false when the store fails.
    static bool SavePassword(const std::string& account, const std::string& password);
    // The saved password's bytes in the settings and back; bytes that do not decipher to a
    // usable text (not UTF-8, control characters) give no password.
    static std::vector<uint8_t> EncipherPassword(const std::string& password);
    static std::string DecipherPassword(std::vector<uint8_t> bytes);

    // Opens a session (the old one ends first); the schema receives the server parameters.
    bool NewSession(const WebSessPrm* prm, CTxtFieldTable* schema);
    bool IsSessionOpen() const;
    std::string GetSessionId() const;
    const WebSessPrm& GetPrm() const { return m_Prm; }

    // A request of the session's commands: POST to the play request page of the server.
    void PrepareSessRequest(WINHTTP::RequestPrm& prm) const;
    // Asks which operations the server allows on a file; answer gets the answer's text.
    bool DoReqFileOps(const std::string& ops, std::string* answer, CTxtFieldTable* schema);
    // The same in two steps, for a request that runs while the caller goes on: its body and
    // time-out, and, once it has ended, its answer read as DoReqFileOps reads it.
    bool PrepareFileOps(WINHTTP::CVQSRequest& req, const std::string& ops);
    bool ReadFileOpsAnswer(
        WINHTTP::CVQSRequest& req, const std::string& ops, std::string* answer, CTxtFieldTable* schema);
    bool StartStatusRequest(CMessError* err);
    bool RestartStatusRequest(CMessError* err);
    // "hvk" and the file's address: the server's full address (http or https, on the search
    // page's host or a file host), else the file folder, the GUID and the file. False (error
    // 13) when the answer names no file or a full address elsewhere.
    // The failure goes into err, or the session's object when it is null.
    bool BuildFileLink(const std::string& fullUrl, const std::string& guid, const std::string& playFile,
        std::string* link, CMessError* err = nullptr);

    virtual void StatReqFinished();
    virtual void EndSession();

    const std::string& GetServerHost() const { return m_strServer; }
    const std::string& GetPlayReqPage() const { return m_strPlayReqPage; }
    const std::string& GetUploadPage() const { return m_strUploadPage; }
    const std::string& GetFileFolder() const { return m_strFileFolder; }
    const std::string& GetSearchPath() const { return m_strSearchPath; }

    // The server parameters of a search page: the JSON of its "g_SrvParms = {" line parsed
    // into the schema, and the session id it names (a result of ScanResult).
    enum ScanResult { kScanOk, kScanNoLine, kScanNoLineEnd, kScanBadFields, kScanBadId };
    static int ScanSrvParms(const std::string& page, CTxtFieldTable* schema, std::string* json, std::string* id);
    // A command's answer text parsed as ParseAnswer does (the failure in the session's error).
    bool ParseAnswerText(const std::string& answer, CTxtFieldTable& schema, bool critErr, int echoIndex,
        const std::string& echo, const char* site);

    // The schemas both session kinds use.
    static std::vector<TXTFIELD_DESCR> SrvParmsSchema();
    static std::vector<TXTFIELD_DESCR> FileOpsSchema();
    // Field positions in FileOpsSchema.
    enum FileOps {
        kOpsCritErr = 1,
        kOpsEcho,
        kOpsHvk,
        kOpsGlHvk,
        kOpsQLM,
        kOpsEdit,
        kOpsCanPlay,
        kOpsCanEdit,
        kOpsCanHist,
        kOpsCloud
    };

protected:
    // "Sess=<id>" followed by the fields; false (error 87, in err or the session's object) for
    // a value the body cannot carry.
    bool BuildBody(const Fields& fields, std::string* body, const char* site, CMessError* err = nullptr);
    // Starts the request and waits for its end within its repeat time-out (else 120 s).
    bool RunRequest(WINHTTP::CVQSRequest& req, const char* site);
    // The end of a command: an ended session (1223), the request's error, an HTTP status.
    bool CheckCommandEnd(WINHTTP::CVQSRequest& req, const char* site);
    // The answer parsed into the schema (an empty answer fills nothing): with critErr the
    // "CritErr" check first; echoIndex > 0 names the field that must echo the value sent.
    bool ParseAnswer(WINHTTP::CVQSRequest& req, CTxtFieldTable& schema, bool critErr, int echoIndex,
        const std::string& echo, const char* site);
    // Error keys of an answer: "SrvErr" and, where it is one, "NoRights".
    bool CheckErrorKeys(
        const CTxtFieldTable& schema, int srvErr, int noRights, const std::string& answer, const char* site);
    bool Fail(
        const char* site, uint32_t code, const std::string& text, const std::string& ext, CMessError* err = nullptr);
    bool FailRequest(WINHTTP::CVQSRequest& req, const char* site);
    bool FailStatus(WINHTTP::CVQSRequest& req, const char* site);
    void Log(const std::string& text) const;
    void SetSessionId(const std::string& id);
    bool IsEnded() const { return m_bEnded.load(); }

    CMessError* m_pErr;
    std::atomic<bool> m_bEnded {false};
    WebSessPrm m_Prm;
    WINHTTP::CWbRequest m_StatReq;
    WINHTTP::CWbRequest m_CmdReq;
    CVqsNet* m_pNet;

private:
    bool ParseSearchPageUrl(const std::string& url);
    bool RunLogon(const WebSessPrm& prm);
    bool ReadSrvParms(CTxtFieldTable* schema);
    static void OnStatFinished(void* self);

    mutable std::mutex m_sessLock; // the session id
    std::string m_strSessId;
    std::atomic<bool> m_bStatOff {true};
    std::atomic<uint64_t> m_statStart {0};
    std::string m_strScheme;
    int m_nPort = 0;
    std::string m_strServer;
    std::string m_strSearchPath;
    std::string m_strPlayReqPage;
    std::string m_strFileFolder;
    std::string m_strUploadPage;
};
