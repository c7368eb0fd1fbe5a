/*
 * Carries out player commands by id: Run hands each id it knows to a method for a dialog, a jump,
 * the notes or the settings. Signing and verifying take a longer path, where StartOp marks the
 * shared m_LongOp as busy and gives the work to m_run, and FinishOp frees it and passes the result
 * on. Errors from that work gather in g_MessErr until a box shows them. The bookmark dialogs and
 * the text export are optional parts, so their methods test the pointers first and
 * InstalledServices reports them to the command rules.
 */
#include "ViewCommands.h"

#include "AboutDlg.h"
#include "AppBoxUi.h"
#include "AppMsgEvent.h"
#include "AppOptHost.h"
#include "BookDialogs.h"
#include "CommandTable.h"
#include "CadJumpDlg.h"
#include "DebugAutoOff.h"
#include "DebugMainDlg.h"
#include "DebugProt.h"
#include "DockHistOpt.h"
#include "FileAnalyzDlg.h"
#include "OptDlgRun.h"
#include "ExpOpt.h"
#include "JumpTimeDlg.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "MainOpt.h"
#include "MainView.h"
#include "OneErrInfo.h"
#include "PathUtil.h"
#include "PropFileDlg.h"
#include "STLHelper.h"
#include "SignDlg.h"
#include "StringTable.h"
#include "StereoSetDlg.h"
#include "SysTraceSections.h"
#include "TextExport.h"
#include "TimeText.h"
#include "ViewHostQt.h"
#include "WorkFile.h"

#include <QApplication>
#include <QInputDialog>

#include <algorithm>
#include <iterator>

namespace {

constexpr const char* kSealedSegment
    = "You are attempting to enter a bookmark into a sealed segment. You cannot insert "
      "a bookmark at this point.";

constexpr const char* kMainCaseFirst = "You can insert a new Case only after a main Case.";

constexpr int kStrBookAtSecond = 61901, kStrJumpPosTitle = 61903, kStrJumpPosLabel = 61904, kStrJumpPosBad = 61905;
// Each entry holds the id, the English text and the French text. The %s in the last entry takes
// the typed input, so both languages have to keep it.
const StrTableEntry kViewCmdStrings[] = {
    {kStrBookAtSecond, "This second already has a bookmark: its note continues.",
        "Cette seconde a déjà un signet : sa note continue."},
    {kStrJumpPosTitle, "Jump to Position", "Aller à la position"},
    {kStrJumpPosLabel, "This recording has no clock times. Position (h:mm:ss):",
        "Cet enregistrement n'a pas d'heures. Position (h:mm:ss) :"},
    {kStrJumpPosBad, "\"%s\" is not a position. Type it as hours:minutes:seconds, for example 1:05:30.",
        "« %s » n'est pas une position. Saisissez-la en heures:minutes:secondes, par exemple 1:05:30."},
};
// The table is registered as a side effect of initializing this constant. NewBookmark names the
// constant once, which keeps it in use.
const bool kViewCmdRegistered = RegisterStringTable(kViewCmdStrings, std::size(kViewCmdStrings));
constexpr int32_t kMainCaseKind = 1;

// What the text copy and the text export take from the options.
TextExportChoice CopyChoice(CMainOpt& opts)
{
    // The values fill TextExportChoice by position: file notes, bookmark bits, selection mark. A
    // new or moved field there has to be matched here.
    return {opts.GetOptBool("CopyTxtFNote"), opts.GetOptInt("CopyTxtBM"), opts.GetOptBool("CopyTxtSelMark")};
}

// Puts a general sentence above the detail that g_MessErr already holds. Callers pass the result
// to SetText, and since the argument is built first, the old detail is kept.
std::string WithLead(const char* lead)
{
    return std::string(lead) + "\r\n\r\n" + g_MessErr.GetText();
}

} // namespace

CViewCommands::CViewCommands(CMainApp& app, CMainView& view, CViewHostQt& host)
    : m_app(app), m_view(view), m_host(host), m_run(app.m_LongOp)
{ }

// The work of a verification writes into m_data and m_tail, and the finish callback holds this
// object, so a running operation is stopped before the members go. The kind is cleared here
// because FinishOp, which does it otherwise, belongs to the object being destroyed.
CViewCommands::~CViewCommands()
{
    if (m_run.IsBusy()) {
        m_run.Stop();
        m_app.m_LongOp.nKind = 0;
    }
}

// CViewCmdRules refuses a command when its row needs a bit that is missing here. The bookmark
// dialogs bring three bits at once; the file analyzer and both searches are reported
// unconditionally.
uint32_t CViewCommands::InstalledServices() const
{
    return (m_bookDlgs ? uint32_t(CmdSvc::kBookDialogs | CmdSvc::kSymbols | CmdSvc::kPrinter) : 0u)
        | (m_textExp ? uint32_t(CmdSvc::kTextExport) : 0u) | CmdSvc::kFileAnalyzer | CmdSvc::kFindFiles
        | CmdSvc::kFindOnServer;
}

void CViewCommands::ShowFileAnalyzer()
{
    AnalyzDlgEnv env;
    env.strProduct = m_app.GetProductText();
    // Without an open recording the dialog starts with an empty file name.
    if (CWorkFile* wf = m_view.WorkFile())
        env.strOpenFile = wf->GetWFileName();
    env.nFpsPart = uint32_t(m_app.m_pMainOpt->GetOptInt("FAnalyzFpsPart"));
    env.box = [this](const std::string& text, uint32_t type) { return m_app.DoMessageBox(text, type); };
    env.errorBox = [this] { m_app.MessErrBox(); };
    env.prot = [](const std::string& text) { g_MessErr.Prot(text); };
    CFileAnalyzDlg dlg(m_app.GetMsgBoxOwner(), std::move(env));
    // The view is told about the modal dialog just around exec, and both calls have to stay
    // paired.
    m_view.SetModalOpen(true);
    dlg.exec();
    m_view.SetModalOpen(false);
}

void CViewCommands::ShowDebugDialog()
{
    DebugDlgEnv env;
    env.options = m_app.m_pMainOpt;
    env.log.log = m_app.m_pDebugProt;
    env.log.header = [this] { return m_app.GetInstallInfo(); };
    env.log.dumpOptions = [this] {
        std::string dump;
        CMainOpt::DumpOptions(*m_app.m_pMainOpt, dump);
        return dump;
    };
    // The log pointer is tested at each call and not when the dialog opens, so a log that has gone
    // by then is skipped.
    env.log.prot = [this](const std::string& text) {
        if (m_app.m_pDebugProt)
            m_app.m_pDebugProt->Write(text, true);
    };
    env.appDataFolder = GetAppDataFolder(m_app.m_AppInfo.GetProductName(true));
    env.caption = QString::fromStdString(m_app.m_AppInfo.GetProductName());
    env.errorBox = [this] { m_app.MessErrBox(); };
    // Called with the target file, this builds the run, including the section list that has to be
    // made on the UI thread, and returns a function that performs it later. So the caller must
    // invoke sysTrace itself on the UI thread.
    env.sysTrace = [this](const std::string& file) {
        auto run = std::make_shared<CSysTraceRun>(file, m_app.GetInstallInfo(), MakeSysTraceSections(m_app),
            [this](const std::string& line) { m_app.Prot(line); });
        // std::function needs a copyable target, so the run is held by a shared pointer. Copies of
        // the function share one run and keep it alive.
        return std::function<bool()>([run] { return run->Run(); });
    };
    CDebugMainDlg dlg(m_app.GetMsgBoxOwner(), std::move(env));
    m_view.SetModalOpen(true);
    dlg.exec();
    m_view.SetModalOpen(false);
}

// True means that the id belongs to this class, even if the method did nothing, for example
// because no recording is open. False lets the caller look elsewhere.
bool CViewCommands::Run(int id)
{
    switch (id) {
    case Cmd::kAbout: ShowAbout(); return true;
    case Cmd::kJump: JumpToTime(); return true;
    case Cmd::kProperties: ShowProperties(); return true;
    case Cmd::kSign: SignFile(); return true;
    case Cmd::kVerify: VerifySign(1); return true;
    case Cmd::kExportOpt: ExportOptions(); return true;
    case Cmd::kImportOpt: ImportOptions(); return true;
    case Cmd::kOptions: ShowOptions(); return true;
    case Cmd::kCopyTxt: CopyTxt(); return true;
    case Cmd::kExpTxt: ExpTxt(); return true;
    case Cmd::kPrintTxt: PrintTxt(); return true;
    case Cmd::kNewBookmark: NewBookmark(); return true;
    case Cmd::kNewDocket: NewDocket(); return true;
    case Cmd::kInsertSymbol:
        if (m_bookDlgs)
            m_bookDlgs->ShowSymbolDialog(m_app.GetMsgBoxOwner());
        return true;
    case Cmd::kStereoSet: StereoSet(); return true;
    case Cmd::kValidate: ShowFileAnalyzer(); return true;
    case Cmd::kFindFiles: ShowFindFiles(); return true;
    case Cmd::kFindVqs: ShowFindVqs(); return true;
    case Cmd::kDebug: ShowDebugDialog(); return true;
    default: break;
    }
    // One id per channel: kNextActFirst + 2 calls JumpToActivity with index 2, which is channel 3
    // for the user.
    if (id < Cmd::kNextActFirst || id > Cmd::kNextActLast)
        return false;
    JumpToActivity(id - Cmd::kNextActFirst);
    return true;
}

void CViewCommands::JumpToActivity(int chnl)
{
    CWorkFile* wf = m_view.WorkFile();
    if (!wf)
        return;
    std::vector<CWorkFile::DescChnlBlk> list;
    m_view.GetChnlList(list);
    // The number counted from 1 stands in when the channel list has no entry with this index.
    std::string name = std::to_string(chnl + 1);
    const auto it = std::find_if(list.begin(), list.end(), [chnl](const auto& c) { return c.nIndex == chnl; });
    if (it != list.end())
        name = it->strName;
    CCadJumpDlg dlg(m_app.GetMsgBoxOwner(), *wf, chnl, name);
    dlg.DoModal();
    m_view.UpdateView();
    // A negative position alone does not prove that there is no further activity, because a
    // stopped or failed search ends that way too. The message is therefore limited to a search
    // that ran to its end.
    if (dlg.GetJumpPos() < 0 && !dlg.WasInterrupted() && !dlg.HasFailed())
        m_host.MessageBox(FormatStr("The next activity in channel %s was not found.", name.c_str()),
            ViewBox::kOk | ViewBox::kIconInfo);
}

void CViewCommands::ShowOptions()
{
    const bool readOnly = OptionsReadOnly();
    CAppOptHost host(m_app);
    m_app.Prot("SHOW OPTIONS>>\r\n");
    m_view.SetModalOpen(true);
    // The dialog is run through a replaceable function, and its result tells AfterOptions which
    // parts changed.
    const OptDlgResult r = m_runOptions(m_app.GetMsgBoxOwner(), host, readOnly);
    m_view.SetModalOpen(false);
    // repaint draws at once, so the window is fresh before the settings are applied below. The
    // frame is skipped when the view is itself the top-level window.
    if (QWidget* frame = m_view.window(); frame && frame != &m_view)
        frame->repaint();
    m_view.repaint();
    LogOptionsResult(r.result == kIdOk);
    AfterOptions(r);
}

// Warns the user and returns true when settings may be looked at but not changed. Missing
// permission is tested first, so a user with both obstacles sees only that message.
bool CViewCommands::OptionsReadOnly()
{
    const char* warning = nullptr;
    if (!m_app.CanWriteOpt())
        warning = "You can display the configuration settings but you do not have permission to change them.";
    else if (m_app.IsMultiInstance())
        warning = "You can display the configuration settings.\r\n\r\nHowever, if you want to change any of these "
                  "settings, you must have only one instance of the application running.";
    if (!warning)
        return false;
    m_app.ShowMessage(warning, MsgBox::kOk | MsgBox::kIconWarning);
    return true;
}

void CViewCommands::LogOptionsResult(bool changed)
{
    const CDebugProt* log = m_app.m_pDebugProt;
    // The dump is built only for an active log, which spares the work otherwise.
    if (!log || !log->IsActive())
        return;
    if (!changed) {
        m_app.Prot("SHOW OPTIONS<<(without changes)\r\n");
        return;
    }
    // The dump shows saved passwords by their size only.
    std::string dump;
    CMainOpt::DumpOptions(*m_app.m_pMainOpt, dump);
    m_app.Prot("SHOW OPTIONS<<(with changes):\r\n" + dump + "\r\n");
}

// Applies the settings to the running view, and runs after a cancelled dialog as well, since
// ShowOptions calls it in either case. A playback device that cannot be selected is reported, and
// the remaining steps still follow.
void CViewCommands::AfterOptions(const OptDlgResult& r)
{
    if (!m_view.SelectPlayDev()) {
        g_MessErr.AddPoint("YCU5H7279ZGFSMS");
        m_host.ErrorBox(g_MessErr);
    }
    // The device or its pedals may have changed: an existing connection is dropped first, so
    // that the view never holds two.
    if (m_view.FootCtrlId() != 0)
        m_view.ConnectFootCtrl(false);
    if (m_app.m_pMainOpt->GetOptBool("FCEnable"))
        m_view.ConnectFootCtrl(true);
    // The view loads the new definition before the find window is told. That window is reached by
    // the method name as a string, so OnDocketDefChange must stay invokable under exactly this
    // name.
    if (r.docketChanged) {
        m_view.LoadDocketDef();
        // The find-in-files window takes the new definition at once.
        if (QObject* ffind = m_app.m_pMainWnd ? m_app.m_pMainWnd->FindFilesWnd() : nullptr)
            QMetaObject::invokeMethod(ffind, "OnDocketDefChange");
    }
    if (r.hotKeysChanged && m_app.m_pMainWnd)
        m_app.m_pMainWnd->RebuildTipMap();
    // A running play takes the mixing, low-cut, tone and speech settings again.
    m_view.OnSpeechOpt();
    m_view.UpdateChnlBtnTexts();
    m_view.UpdateView();
}

void CViewCommands::ShowAbout()
{
    CAboutDlg dlg(m_app.m_AppInfo, {m_app.m_nInstallKind, m_app.m_nOptScope, m_app.m_nAccess}, m_app.GetMsgBoxOwner());
    dlg.DoModal();
}

// The jump for recordings without session marks. The input starts with the current position, and
// text that cannot be read as a time is reported and ends the command without a jump.
void CViewCommands::JumpToPosition(CWorkFile& wf)
{
    QInputDialog dlg(m_app.GetMsgBoxOwner());
    dlg.setWindowTitle(QString::fromStdString(LoadStr(kStrJumpPosTitle)));
    dlg.setLabelText(QString::fromStdString(LoadStr(kStrJumpPosLabel)));
    dlg.setTextValue(QString::fromStdString(SecToClockText(wf.play->dCurSec.load(), 0)));
    if (dlg.exec() != QDialog::Accepted)
        return;
    const std::string typed = dlg.textValue().trimmed().toStdString();
    double seconds = 0;
    if (!ClockTextToSec(typed, &seconds)) {
        m_host.MessageBox(LoadStr(kStrJumpPosBad, typed.c_str()), ViewBox::kOk | ViewBox::kIconWarning);
        return;
    }
    // A position past the end is cut to the end: 2:00:00 is 7200 seconds, and in a recording of
    // 1:05:30 the jump goes to 3930.
    seconds = std::min(seconds, wf.GetEndSec(true));
    m_view.GoToPoint(0, seconds);
    m_app.Prot(FormatStr(" jump %0.3f", seconds));
}

void CViewCommands::JumpToTime()
{
    CWorkFile* wf = m_view.WorkFile();
    if (!wf)
        return;
    // Clock times come from the session marks: without them the jump goes by position.
    if (!wf->book.HasEvents)
        return JumpToPosition(*wf);
    // Gives the dialog the clock time of the playing position at the moment it asks, so the value
    // follows a running playback.
    const auto now = [wf](uint64_t* t) { return wf->book.PosToClockTime(wf->play->dCurSec.load(), t, -1, 0); };
    CJumpTimeDlg dlg(m_app.GetMsgBoxOwner(), wf->book, now, int64_t(wf->GetEndPos(true)), *m_app.m_pMainOpt);
    uint64_t time = 0;
    double seconds = 0;
    // Even an accepted dialog may have no usable result; then the position stays as it is.
    if (dlg.DoModal() != QDialog::Accepted || !dlg.GetResult(&time, &seconds))
        return;
    m_view.GoToPoint(0, seconds);
    m_app.Prot(FormatStr(" jump %0.3f", seconds));
    m_view.ShowStatusMsg("Jumped to " + FileTimeToText(time, FTT_DATE | FTT_TIME | FTT_NOLOCAL));
}

void CViewCommands::ShowProperties()
{
    CWorkFile* wf = m_view.WorkFile();
    if (!wf)
        return;
    // The path is hidden only for a recording opened from a URL, and only if the option asks for
    // it.
    const bool hidePath = CWorkFile::IsUrl(wf->strFileName) && m_app.m_pMainOpt->GetOptBool("IFileHidePath");
    CPropFileDlg dlg(*wf, hidePath, m_app.GetMsgBoxOwner());
    dlg.DoModal();
}

// ---- signing and verifying: long operation 1 on a thread of its own ----

CCertCtx CViewCommands::ProposedCertificate() const
{
    // For a signed recording of major version 11 or higher the signer's certificate is proposed,
    // otherwise the one saved after the last successful signing. An empty result is valid and lets
    // the dialog start without a choice.
    CCertCtx cert;
    CWorkFile* wf = m_view.WorkFile();
    if (wf && wf->nVerMajor >= 11 && wf->sign.IsSigned()) {
        // X509_dup makes a separate certificate object, so the proposal does not depend on the one
        // held by the recording's signature. If there is no signer certificate, the saved one is
        // not used in its place.
        if (X509* signer = wf->sign.GetSignerCert().Cert())
            cert.Attach(X509_dup(signer));
        return cert;
    }
    const std::vector<uint8_t> stored = m_app.m_pMainOpt->GetOptBin("SignCertManual");
    // Saved bytes that cannot be decoded lead to an empty certificate, not to an error.
    if (!stored.empty() && !cert.CreateFromEncoded(stored.data(), uint32_t(stored.size())))
        cert.Free();
    return cert;
}

void CViewCommands::SignFile()
{
    CWorkFile* wf = m_view.WorkFile();
    if (!wf || IsBusy())
        return;
    CSignDlg dlg(ProposedCertificate(), *m_app.m_pMainOpt, m_app.GetMsgBoxOwner());
    if (dlg.DoModal() != QDialog::Accepted)
        return;
    // Kept as a member because the signing goes on after this method returns, and FinishSign saves
    // this certificate when it has succeeded.
    m_signCert = dlg.Chosen();
    const CSignCert cert(m_signCert.Cert(), m_signCert.PrivateKey());
    CWorkFile::LongOp& op = m_app.m_LongOp;
    // The work captures the recording as a bare pointer, so the recording has to stay open until
    // the operation has ended. Cancelling works through bCancel, which the signing reads by way of
    // the callback.
    StartOp(
        Op::Sign, "Signing:", [wf, cert, &op] { return wf->SignAllData(cert, [&op] { return op.bCancel.load(); }); });
}

// A non-zero fromCommand means that the user asked for it: the command rules are then checked, and
// the result is always shown in a box.
void CViewCommands::VerifySign(int fromCommand)
{
    CWorkFile* wf = m_view.WorkFile();
    // The tests run from left to right, so CheckSaveFile is reached only when a verification could
    // really start.
    if (!wf || IsBusy() || (fromCommand && !m_view.IsCommandEnabled(Cmd::kVerify)) || !m_view.CheckSaveFile(1))
        return;
    m_verifyFromCommand = fromCommand;
    // The options are read here and copied into the work, so the operation's thread does not touch
    // the options object.
    const bool trust = m_app.m_pMainOpt->GetOptBool("SignVerifyTrust");
    const int timeout = m_app.m_pMainOpt->GetOptInt("SignTimeOutside");
    CWorkFile::LongOp& op = m_app.m_LongOp;
    // The operation fills m_data and m_tail, and FinishVerify reads them after the work has
    // returned. IsBusy keeps a second operation from writing into them meanwhile.
    StartOp(Op::Verify, "Verifying:", [this, wf, trust, timeout, &op] {
        return wf->VerifyWSign(
            m_data, m_tail, [&op] { return op.bCancel.load(); }, trust, timeout);
    });
}

// Marks the operation in the shared block, opens the progress display and starts the work. The
// work returns a positive number for success, 0 for an interruption and a negative number for an
// error.
void CViewCommands::StartOp(Op op, const char* caption, std::function<int()> work)
{
    CWorkFile::LongOp& lo = m_app.m_LongOp;
    lo.bPause = false;
    // Has to be reset before the start, as the work polls it and a value left at true would end it
    // at once.
    lo.bCancel = false;
    lo.bCancellable = true;
    lo.nKind = 1;
    m_op = op;
    m_view.BeginOpProgress(caption, true);
    m_view.UpdateView();
    // Cleared before the work starts, so that the text shown after a failure belongs to this
    // operation alone.
    g_MessErr.Clear();
    m_run.Start("VIEWSIGNTHREAD1", std::move(work), [this](int result) { FinishOp(result); });
}

// The counterpart to StartOp, called with the result of the work. The shared block is freed before
// the result is shown, so the program no longer counts as busy while a message box is open.
void CViewCommands::FinishOp(int result)
{
    CWorkFile::LongOp& lo = m_app.m_LongOp;
    lo.bPause = false;
    lo.bCancel = false;
    lo.bCancellable = false;
    lo.nKind = 0;
    // Takes the operation's kind and resets the member in one step, which leaves m_op at None
    // before the handlers below run.
    const Op op = std::exchange(m_op, Op::None);
    m_view.EndOpProgress();
    if (result == 0)
        m_view.ShowStatusMsg("Operation is interrupted.");
    else if (op == Op::Sign)
        FinishSign(result);
    else if (op == Op::Verify)
        FinishVerify(result);
    m_view.UpdateView();
}

void CViewCommands::FinishSign(int result)
{
    // 0 has already been handled in FinishOp, so whatever is not positive here is an error.
    if (result > 0) {
        m_view.ShowStatusMsg("File is signed.");
        // The certificate is saved in encoded form, and ProposedCertificate offers it for the next
        // unsigned recording.
        const std::vector<uint8_t> der = m_signCert.GetEncoded();
        m_app.m_pMainOpt->SetOptBin("SignCertManual", der.data(), int(der.size()));
        return;
    }
    g_MessErr.AddPoint("NBHC8ULYCGL5ERK");
    g_MessErr.SetText(WithLead("An error occurred during signing."));
    m_host.ErrorBox(g_MessErr);
}

void CViewCommands::FinishVerify(int result)
{
    // A negative result means that the check could not be carried out. A signature that was
    // checked and does not hold is a normal result and goes into the report below.
    if (result < 0) {
        g_MessErr.AddPoint("SWBA927UYWJK2LR");
        g_MessErr.SetText(WithLead("An error occurred when verifying the signature."));
        m_host.ErrorBox(g_MessErr);
        return;
    }
    std::string report;
    const bool holds = BuildSignReport(m_data, m_tail, m_app.m_pMainOpt->GetOptBool("SignVerifyTrust"), report);
    // Silence needs three things: the signature holds, no command asked for the check, and the
    // option is on. A signature that does not hold is shown in each case.
    if (holds && !m_verifyFromCommand && m_app.m_pMainOpt->GetOptBool("SignVerifyNoMess")) {
        m_view.ShowStatusMsg("Verification of signature was successful.");
        return;
    }
    m_app.ShowMessage(report, MsgBox::kOk | (holds ? MsgBox::kIconInfo : MsgBox::kIconWarning));
}

// ---- settings transfer ----

void CViewCommands::ExportOptions()
{
    CExpOpt exp(0, &g_MessErr);
    g_MessErr.Clear();
    const std::string path = exp.AskExportPath(m_app.GetMsgBoxOwner());
    if (path.empty())
        return;
    bool ok = true;
    // Current settings are saved before the export file is written. A user without permission to
    // save skips this step and can still export, while a failed save prevents the export.
    if (m_app.CanWriteOpt() && !m_app.SaveOpt(true)) {
        g_MessErr.AddPoint("LFFJAHBTWHMVKRY");
        ok = false;
    }
    if (ok && !exp.WriteFile(path, nullptr, true, nullptr)) {
        g_MessErr.AddPoint("5VPGX2MFUVISS5H");
        ok = false;
    }
    if (ok) {
        m_app.ShowMessage("Export completed successfully.", MsgBox::kOk | MsgBox::kIconInfo);
        return;
    }
    // The lead sentence is added only to a recorded error; otherwise the box gets g_MessErr as it
    // is.
    if (g_MessErr.IsError())
        g_MessErr.SetText(WithLead("An error occurred when exporting."));
    m_host.ErrorBox(g_MessErr);
}

// Reads a settings file, puts back what belongs to this computer, saves, and then closes the
// program. The three refusals come before the file dialog, so the user does not choose a file in
// vain.
void CViewCommands::ImportOptions()
{
    const auto refuse
        = [this](const std::string& text) { m_app.ShowMessage(text, MsgBox::kOk | MsgBox::kIconWarning); };
    const std::string many = "You cannot import any configuration settings because multiple instances of the "
                             "application are running.\r\n\r\nYou can import these settings only when a single "
                             "instance of the application is running.";
    if (!m_app.CanWriteOpt())
        return refuse(
            "You cannot import any configuration settings because you do not have permission to change them.");
    if (m_app.IsMultiInstance())
        return refuse(many);
    if (m_view.WorkFile())
        return refuse("The recording file must be closed before this operation. From the \"File\" menu on the main "
                      "window, click \"Close\".");
    CExpOpt exp(0, &g_MessErr);
    g_MessErr.Clear();
    const std::string path = exp.AskImportPath(m_app.GetMsgBoxOwner());
    if (path.empty())
        return;
    // Asked a second time, because another instance may have been started while the file dialog
    // was open.
    if (m_app.IsMultiInstance())
        return refuse(many);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CMainOpt& opts = *m_app.m_pMainOpt;
    // What this computer keeps across an import: the last positions and the debug log's state.
    const std::vector<std::string> lastPos = opts.GetOptStrList("PlayLastPosLst");
    // These values have to be fetched before ReadFile and ReadRegOpt, since they are written back
    // over what the import brought.
    const std::string file0 = opts.GetOptStr("DebugFile0"), file1 = opts.GetOptStr("DebugFile1");
    const int32_t use1 = opts.GetOptInt("DebugUse1"), start1 = opts.GetOptInt("DebugStartOn1");
    exp.SetOptionRules(&opts);
    const bool read = exp.ReadFile(path, nullptr, nullptr);
    // Restored right after the read, on success and failure alike, so the boxes below appear with
    // the normal cursor.
    QApplication::restoreOverrideCursor();
    if (!read) {
        g_MessErr.AddPoint("VGKX5IY6RZIHI2C");
        g_MessErr.SetText(WithLead("An error occurred when importing."));
        m_host.ErrorBox(g_MessErr);
        return;
    }
    // Scope 1 keeps the settings for the whole machine, any other value keeps them for the user.
    // The hive has to match, or the imported values would not be found.
    const auto hive = m_app.m_nOptScope == 1 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    // Loads the imported settings into the options object; the kept values can be put back only
    // after that, or this load would replace them.
    if (opts.ReadRegOpt(m_app.GetRegRoot(), hive)) {
        // With no positions before the import the entry is deleted, so that positions from the
        // file do not remain.
        if (lastPos.empty())
            opts.DeleteOpt("PlayLastPosLst", true);
        else
            opts.SetOptStrList("PlayLastPosLst", lastPos, true);
        opts.SetOptStr("DebugFile0", file0, true);
        opts.SetOptStr("DebugFile1", file1, true);
        opts.SetOptInt("DebugUse1", use1, true);
        opts.SetOptInt("DebugStartOn1", start1, true);
        if (!m_app.SaveOpt(true))
            g_MessErr.AddPoint("JKBEI2LYUVEFSW5");
    }
    std::string done = "Import completed successfully.\r\n\r\nThe program will be closed automatically. If you want "
                       "to continue to work with the program, you must restart it.";
    if (exp.DroppedSecrets() > 0)
        done += FormatStr("\r\n\r\n%d saved passwords of the file were not taken over.", exp.DroppedSecrets());
    if (exp.DroppedOptions() > 0)
        done += FormatStr("\r\n\r\n%d entries of the file were not taken over: they are no settings of this program or "
                          "have values it does not accept.",
            exp.DroppedOptions());
    m_app.ShowMessage(done, MsgBox::kOk | MsgBox::kIconInfo);
    // Set before the close is requested, so that it already applies when the frame shuts down.
    m_host.SetNoSaveOnExit();
    // The close is queued and runs from the event loop after this command has returned, not in the
    // middle of it.
    if (QWidget* frame = m_view.window())
        QMetaObject::invokeMethod(frame, "close", Qt::QueuedConnection);
}

// ---- the debug log's automatic end ----

bool CViewCommands::CheckExpiredDebug(const char* name, int days) const
{
    // The start is read from the options and the registry root under the given name. The
    // comparison with the allowed days and the current time lies in DebugRunExpired, which reports
    // through the log callback.
    const DebugStart start = ReadDebugStart(*m_app.m_pMainOpt, m_app.GetRegRoot(), name);
    return DebugRunExpired(
        start, days, std::time(nullptr), name, [this](const std::string& line) { m_app.Prot(line); });
}

void CViewCommands::AfterOpenFileMsg()
{
    // The exchange sets the flag on the first call whatever the options say, so the check is made
    // at most once for each object. With SUPlay on it is skipped for good.
    if (!std::exchange(m_bDebugChecked, true) && !m_app.m_pMainOpt->GetOptBool("SUPlay"))
        CheckDebugLong();
}

void CViewCommands::CheckDebugLong()
{
    CMainOpt& opts = *m_app.m_pMainOpt;
    const int days = opts.GetOptInt("DebugWaitAutoOff");
    CDebugProt* log = m_app.m_pDebugProt;
    if (!log || !log->IsActive() || !CheckExpiredDebug("DebugStartOn1", days))
        return;
    // Tested before the log is stopped: without permission to save the switch-off, the log keeps
    // running and only gets a line about it.
    if (!m_app.CanWriteOpt()) {
        m_app.Prot("CheckDebugLong ERROR NoAccessReg");
        return;
    }
    // Stopping ends the present log, and storing 0 in DebugUse1 records the switch-off in the
    // settings as well.
    log->Stop(false);
    opts.SetOptInt("DebugUse1", 0, true);
    if (!m_app.SaveOpt(true))
        g_MessErr.AddPoint("2R9JYWRE6855LUO");
}

// ---- the notes as text, new bookmarks and dockets ----

void CViewCommands::CopyTxt()
{
    if (!m_bookDlgs)
        return;
    m_view.SetModalOpen(true);
    const bool ok = m_bookDlgs->RunCopyTxt(m_app.GetMsgBoxOwner());
    m_view.SetModalOpen(false);
    // Fetched after the dialog has closed, so the copy works on the recording that is open then.
    CWorkFile* wf = m_view.WorkFile();
    if (!ok || !wf || !m_textExp)
        return;
    // A local error object keeps a failed copy apart from what g_MessErr holds.
    CMessError err;
    if (!m_textExp->CopyTxt(*wf, CopyChoice(*m_app.m_pMainOpt), &err)) {
        err.AddPoint("ADY3K5KH8ED92ZL");
        m_host.ErrorBox(err);
    }
}

void CViewCommands::ExpTxt()
{
    CWorkFile* wf = m_view.WorkFile();
    if (!wf || !m_bookDlgs)
        return;
    const std::string path = m_bookDlgs->RunExpTxt(m_app.GetMsgBoxOwner(), wf->strFileName);
    // An empty path means that no target was chosen. Without an installed export engine the
    // command ends here too, after the dialog.
    if (path.empty() || !m_textExp)
        return;
    CMessError err;
    if (!m_textExp->ExpTxt(*wf, path, CopyChoice(*m_app.m_pMainOpt), &err)) {
        err.AddPoint("G2TNUIKF6X9MWAB");
        m_host.ErrorBox(err);
    }
}

void CViewCommands::PrintTxt()
{
    CWorkFile* wf = m_view.WorkFile();
    if (!wf || !m_bookDlgs)
        return;
    m_view.SetModalOpen(true);
    m_bookDlgs->RunPrintTxt(m_app.GetMsgBoxOwner(), wf->GetWFileName());
    m_view.SetModalOpen(false);
}

// Gives the current position and tells whether a new item may be placed there. The position is
// stored in either case, so callers have to go by the return value.
bool CViewCommands::NewItemPos(CWorkFile& wf, int64_t* pos)
{
    *pos = int64_t(wf.GetCurPos());
    if (wf.book.IsPosVisible(*pos) != 0)
        return true;
    m_host.MessageBox(kSealedSegment, ViewBox::kOk | ViewBox::kIconError);
    return false;
}

void CViewCommands::StereoSet()
{
    CWorkFile* wf = m_view.WorkFile();
    if (!wf || !m_app.m_pMainOpt)
        return;
    int left = 0, right = 0;
    // Both values are channel masks with one bit per channel, handed to the dialog as unsigned
    // numbers.
    wf->GetStereoChnls(&left, &right);
    std::vector<CWorkFile::DescChnlBlk> list;
    m_view.GetChnlList(list);
    std::vector<StereoChnl> channels;
    // Limited to 0 to 31 because the mask has 32 bits: index 4 is shown as "5" and has the mask
    // 16.
    for (const CWorkFile::DescChnlBlk& c : list)
        if (c.nIndex >= 0 && c.nIndex < 32)
            channels.push_back({std::to_string(c.nIndex + 1), c.strName, 1u << c.nIndex});
    CAppOptHost host(m_app);
    m_view.SetModalOpen(true);
    CStereoSetDlg dlg(
        m_app.GetMsgBoxOwner(), *m_app.m_pMainOpt, host, std::move(channels), uint32_t(left), uint32_t(right));
    dlg.exec();
    m_view.SetModalOpen(false);
}

void CViewCommands::NewBookmark()
{
    CWorkFile* wf = m_view.WorkFile();
    int64_t pos = 0;
    if (!wf || !NewItemPos(*wf, &pos))
        return;
    (void)kViewCmdRegistered;
    // One bookmark a second: the one there takes the new words, and the user is told so (the
    // note pane puts the caret after its text).
    if (wf->book.FindBookmarkAtSec(pos))
        m_view.ShowStatusMsg(LoadStr(kStrBookAtSecond));
    const uint32_t id = wf->book.AddBookmark(pos, 0, false, nullptr, 0);
    // Posted and not called directly, so the view handles the new item after this command.
    // NewDocket reports its item with the same message.
    PostAppMsg(&m_view, Msg::BookItemNew, intptr_t(id), 1);
}

// Decides whether a case may be inserted at pos while editing on the web with locked names.
// Outside that situation it allows the position, and mainExists stays false without a search
// having been made.
bool CViewCommands::MainCaseAllows(CWorkBook& book, int64_t pos, bool* mainExists)
{
    *mainExists = false;
    const CStrPair& names = book.DocketDef.m_locked;
    if (!m_view.IsWebEditing() || (names.str1.empty() && names.str2.empty()))
        return true;
    CHvkDockVal wanted(kMainCaseKind);
    CBookItem main;
    // No main case exists yet, so the new one may become it, at whatever position.
    if (!book.GetDocket(&wanted, &main))
        return true;
    *mainExists = true;
    // The new case has to lie strictly behind the main one: with the main case at 5000, position
    // 5001 is allowed and 5000 is refused.
    if (main.Pos < pos)
        return true;
    m_host.MessageBox(kMainCaseFirst, ViewBox::kOk | ViewBox::kIconWarning);
    return false;
}

CBookItem CViewCommands::ServerDocket(CWorkBook& book, int64_t pos)
{
    CBookItem item;
    // Uses the number after the current counter, so the item has to be added before another one
    // takes that number.
    item.Id = MakeBookId(BK_DOCKET, book.GetItemCounter() + 1);
    item.Pos = pos;
    item.CrTimeUtc = FileTimeNow();
    // The local time starts as UTC, so the field is filled even if the conversion does not change
    // it.
    item.CrTimeLoc = item.CrTimeUtc;
    FileTimeUtcToLocal(item.CrTimeUtc, item.CrTimeLoc);
    item.DockType = kMainCaseKind;
    item.Changed = 1;
    return item;
}

void CViewCommands::NewDocket()
{
    CWorkFile* wf = m_view.WorkFile();
    int64_t pos = 0;
    bool mainExists = false;
    // The order matters: NewItemPos fills pos, which MainCaseAllows then compares. Both explain a
    // refusal themselves, so nothing more is shown here.
    if (!wf || !m_bookDlgs || !NewItemPos(*wf, &pos) || !MainCaseAllows(wf->book, pos, &mainExists))
        return;
    // Set for as long as the docket dialog runs, and cleared before the result is looked at, so a
    // cancelled dialog resets it too.
    m_bDocketDlgOpen = true;
    m_bookDlgs->CloseSymbolDialog();
    DocketDlgRequest req;
    req.def = &wf->book.DocketDef;
    wf->book.DocketDef.FillValues(&req.values);
    // Only the first main case in web editing gets a prepared item; further cases and local
    // editing take the text path below.
    if (m_view.IsWebEditing() && !mainExists && req.values.m_nKind == kMainCaseKind)
        req.serverItem = ServerDocket(wf->book, pos);
    req.fullEdit = !m_view.IsWebEditLimited();
    const bool ok = m_bookDlgs->RunDocket(m_app.GetMsgBoxOwner(), req);
    m_bDocketDlgOpen = false;
    if (!ok)
        return;
    CDockHistOpt history(*m_app.m_pMainOpt);
    // The history is extended only after the dialog was confirmed, so cancelled input does not get
    // into it.
    wf->book.DocketDef.SaveHistory(&req.values, &history);
    uint32_t id = 0;
    // A prepared item is added whole, with its id and times. Otherwise the values are turned into
    // text first, and the book gets position, text and kind.
    if (req.serverItem) {
        id = wf->book.AddItem(*req.serverItem);
    } else {
        const std::string text = req.values.FormatText(&wf->book.DocketDef, false);
        id = wf->book.AddDocket(pos, text.c_str(), req.values.m_nKind);
    }
    PostAppMsg(&m_view, Msg::BookItemNew, intptr_t(id), 1);
}
