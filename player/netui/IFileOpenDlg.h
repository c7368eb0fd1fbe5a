// "Open URL": the address of a recording, typed or taken from the history, is opened on a
// thread of its own while "Waiting for the file to open" keeps the user interface alive and
// offers "Interrupt". The open thread never touches a widget: the logon prompt and the
// question about unencrypted credentials run on the UI thread by a blocking queued call.
#pragma once
#include "DlgExt.h"
#include "IFileOpen.h"

#include <atomic>
#include <functional>
#include <string>

class CComboBoxExt;
class CEditExt;
class CIFileWaitDlg;
class CMainOpt;
class CMessError;
class CWorkFile;

class CIFileOpenDlg : public CDlgExt, private IIFileOpenUi {
    Q_OBJECT
public:
    using ErrorBoxFn = std::function<void(CMessError&)>;
    using LogFn = std::function<void(const std::string&)>;

    CIFileOpenDlg(CWorkFile& wf, CMainOpt& opts, bool useProxy, uint32_t timeoutMs, bool hidePath, QWidget* parent,
        ErrorBoxFn errorBox, LogFn log = {});
    ~CIFileOpenDlg() override;

    // Opens without showing the dialog: 1 opened, 2 not.
    int DoOpenURL(const std::string& url);
    // OK: opens what the field holds; the dialog stays open when that fails.
    void accept() override;
    QWidget* UrlField() const;
    void SetUrlText(const std::string& text);
    // The wait dialog while an open runs (for tests); null otherwise.
    CIFileWaitDlg* WaitDlg() const { return m_wait; }

    // The address as kept in the history: without its password.
    static std::string WithoutPassword(const std::string& url);
    // Puts the text first into a history option of at most 10 entries.
    static void AddToHistory(CMainOpt& opts, const char* option, const std::string& text);

private:
    void FillUrlField();
    int OpenLogged(const char* what, const std::string& url);
    // Runs the open thread under the wait dialog; the outcome is in the flags.
    void RunOpen(const std::string& url);
    void ThreadOpen(const std::string& url);
    bool LogonPrompt(const std::string& server, std::string* user, std::string* password, bool* remember) override;
    bool ConfirmPlainCredentials(const std::string& server) override;
    uint64_t NowMs() override;
    void SleepMs(uint32_t ms) override;
    void Log(const std::string& text) const;

    CWorkFile& m_wf;
    CMainOpt& m_opts;
    ErrorBoxFn m_errorBox;
    LogFn m_log;
    CComboBoxExt* m_combo = nullptr;
    CEditExt* m_edit = nullptr;
    CIFileWaitDlg* m_wait = nullptr;
    CIFileOpenProc m_proc;
    bool m_hidePath;
    std::atomic<bool> m_failed {false}, m_cancelled {false};
};
