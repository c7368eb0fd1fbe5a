// The player view's commands that open dialogs or run beside it: About, jump to time, the
// recording's properties, signing and verifying (a long operation on a thread of its own), the
// settings transfer, the debug log's automatic end, the notes as text and new bookmarks and
// dockets. The view hands them on; the program's view setup owns this object.
#pragma once
#include "CertCtx.h"
#include "FFindHost.h"
#include "LongOpRun.h"
#include "OptDlgRun.h"
#include "WorkSign.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>

class CMainApp;
class IBookDialogs;
class ITextExport;
class CMainView;
class CViewHostQt;
class CBookItem;
class CWorkBook;
class CWorkFile;

class CViewCommands : public QObject {
    Q_OBJECT
public:
    CViewCommands(CMainApp& app, CMainView& view, CViewHostQt& host);
    ~CViewCommands() override;

    // False for a command this object does not run.
    bool Run(int id);

    // The options dialog (read-only without the right to change the settings or beside
    // another instance), then the view takes up what it changed.
    void ShowOptions();
    using OptionsRunner = std::function<OptDlgResult(QWidget* owner, IOptHost& host, bool readOnly)>;
    // Tests put their own dialog in; none: the program's.
    void SetOptionsRunner(OptionsRunner run) { m_runOptions = run ? std::move(run) : ShowOptionsDialog; }
    void ShowAbout();
    void JumpToTime();
    void JumpToPosition(CWorkFile& wf);
    // The jump to the next activity in channel chnl (0..7); says so when there is none.
    void JumpToActivity(int chnl);
    void ShowProperties();
    void SignFile();
    // fromCommand 1: the user asked (a report box every time); 0: verifying after opening.
    void VerifySign(int fromCommand);
    void ExportOptions();
    void ImportOptions();
    bool IsBusy() const { return m_run.IsBusy(); }

    // After the view took the file to open at start-up: unless playback starts at once, the
    // debug log's check (once).
    void AfterOpenFileMsg();
    // A debug log that has run longer than "DebugWaitAutoOff" days is switched off.
    void CheckDebugLong();
    // The debug log started on the date kept under name has run more than days days.
    bool CheckExpiredDebug(const char* name, int days) const;

    void CopyTxt();
    void ExpTxt();
    // The print dialog of the lists over the open recording (modal).
    void PrintTxt();
    void NewBookmark();
    void NewDocket();
    // The stereo parameters of the open recording (modal); the dialog stores them in the options.
    void StereoSet();
    // The recording-file analyser on the open recording (modal).
    void ShowFileAnalyzer();
    // Find in Files: opens the find window, or brings the open one back (ViewFindFiles.cpp).
    void ShowFindFiles();
    // Find in Vqs: the server find window, made or brought back (ViewFindVqs.cpp).
    void ShowFindVqs();
    // The Debug dialog: the general trace and the system trace (modal).
    void ShowDebugDialog();
    // The bookmark windows' dialogs and the text export (none: those commands do nothing).
    void SetBookDialogs(IBookDialogs* dialogs) { m_bookDlgs = dialogs; }
    void SetTextExport(ITextExport* exp) { m_textExp = exp; }
    // Those of the two that are installed (CmdSvc bits).
    uint32_t InstalledServices() const;
    // While the docket dialog runs the Insert Symbol dialog stays usable beside it.
    bool IsDocketDlgOpen() const { return m_bDocketDlgOpen; }

private:
    enum class Op { None, Sign, Verify };
    void StartOp(Op op, const char* caption, std::function<int()> work);
    void FinishOp(int result);
    void FinishSign(int result);
    void FinishVerify(int result);
    CCertCtx ProposedCertificate() const;
    // True with the warning shown when the options may only be looked at.
    bool OptionsReadOnly();
    void LogOptionsResult(bool changed);
    void AfterOptions(const OptDlgResult& r);
    // The play position of the open recording, or none with the box shown when it lies in a
    // sealed segment.
    bool NewItemPos(CWorkFile& wf, int64_t* pos);
    // During server editing a case goes in only after the recording's main case: false, with the
    // warning shown, when the main case lies at or after the position. *mainExists tells whether
    // the check found one.
    bool MainCaseAllows(CWorkBook& book, int64_t pos, bool* mainExists);
    // The item record of a first main case made for the server, at the position and now.
    static CBookItem ServerDocket(CWorkBook& book, int64_t pos);

    // The find windows' services from the program (ViewFindFiles.cpp).
    FFindHost MakeFindHost();

    CMainApp& m_app;
    CMainView& m_view;
    CViewHostQt& m_host;
    QPointer<QWidget> m_fwebWnd; // the server find window while it exists
    CLongOpRun m_run;
    Op m_op = Op::None;
    int m_verifyFromCommand = 1;
    CCertCtx m_signCert;
    SignCheckResult m_data, m_tail;
    IBookDialogs* m_bookDlgs = nullptr;
    ITextExport* m_textExp = nullptr;
    bool m_bDocketDlgOpen = false;
    bool m_bDebugChecked = false;
    OptionsRunner m_runOptions = ShowOptionsDialog;
};
