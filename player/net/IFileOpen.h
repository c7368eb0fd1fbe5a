// Opening a recording by URL, without widgets: the steps the open thread runs (connect the
// work file's HTTP file, ask for credentials on 401, retry while the web access server still
// prepares the recording, open the recording) and the saved credentials of a server. What the
// steps need of the user interface comes through IIFileOpenUi, which the dialogs implement on
// the UI thread and tests fake.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

class CIFile;
class CMessError;
class CWorkFile;

struct IIFileOpenUi {
    virtual ~IIFileOpenUi() = default;
    // The logon dialog for the server; false on Cancel. user and password come in with what
    // was tried and go out with what was entered.
    virtual bool LogonPrompt(const std::string& server, std::string* user, std::string* password, bool* remember) = 0;
    // Credentials (saved or just typed) would travel unencrypted: true when the user agrees to
    // send them. Asked once per open of a server.
    virtual bool ConfirmPlainCredentials(const std::string& server) = 0;
    virtual uint64_t NowMs() = 0;
    // Waits, ending early when the open is cancelled.
    virtual void SleepMs(uint32_t ms) = 0;
};

class CIFileOpenProc {
public:
    static constexpr uint32_t kDeadlineMs = 20000;
    static constexpr uint32_t kRetryMs = 1000;

    CIFileOpenProc(IIFileOpenUi& ui, CWorkFile& wf, bool useProxy, uint32_t timeoutMs, bool hidePath);

    // 1 opened, 0 cancelled, -1 failed (the error in err, its text naming the file).
    int OpenSteps(const std::string& url, const std::atomic<bool>& cancelled, CMessError* err);
    // The work file's HTTP file; null when the work file has none of ours.
    CIFile* File() const;

    // "hvkhttp..." longer than 7 characters, in any case.
    static bool IsHvkHttpLink(const std::string& text);
    // A link of the program's protocols as an http(s) address; other text stays.
    static std::string LinkToUrl(const std::string& text);
    // The URL's file name when the path is hidden, else the URL without its secrets.
    static std::string GetShownName(const std::string& url, bool hidePath);

private:
    int Connect(const std::atomic<bool>& cancelled, CMessError* err);
    void TakeSaved(const std::string& server);
    bool AgreedToPlain(const std::string& server);
    int Fail(CMessError* err, const std::string& url);

    IIFileOpenUi& m_ui;
    CWorkFile& m_wf;
    bool m_useProxy;
    uint32_t m_timeout;
    bool m_hidePath;
    std::string m_server, m_savedUser, m_savedPassword;
    bool m_prompted = false, m_remember = false;
    bool m_plainAgreed = false; // the user agreed to send credentials unencrypted to m_server
};

// The saved credentials of a server: the user name in the settings under
// <root>\HttpServ\<server> ("\" in the server name as "/"), the password in the program's
// credential store (service "HttpServ", account the key's last part). A password that cannot
// be read back is none. false on a failure of the settings (recorded in err).
bool ReadHttpServCred(const std::string& server, std::string* user, std::string* password, CMessError* err);
bool SaveHttpServCred(const std::string& server, const std::string& user, const std::string& password, CMessError* err);
std::string HttpServKey(const std::string& server);
