// The main frame's command routing: the commands it runs itself (bars, always on top, thin
// view, assistive view, autopause dialog), their enable and check states, the bookmark
// window's commands and the system-wide hot keys.
#include "MainFrame.h"

#include "APauseSetDlg.h"
#include "ButtonImages.h"
#include "CommandTable.h"
#include "CadBookList.h"
#include "CadProcDlg.h"
#include "Msg.h"
#include "SpeechDlg.h"
#include "FrameFind.h"
#include "FrameView.h"
#include "MainApp.h"
#include "MainMenu.h"
#include "MainOpt.h"
#include "MenuBarState.h"
#include "MenuSystem.h"
#include "MenuTool.h"
#include "AppBoxUi.h"
#include "STLHelper.h"
#include "StringTable.h"
#include "ToolBarEx2.h"
#include "ToolBarResources.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>

namespace {
// Each row holds an id, the English text and the French text. ToggleAssistive shows 60492 as a
// refusal and joins 60617 and 60618 in one message box.
const StrTableEntry kFrameCmdStrings[] = {
    {60492, "Please close the open file first.", "Veuillez d'abord fermer le fichier ouvert."},
    {60617, "Change of the Assistive View was successful.", "Le changement de la vue d'assistance a réussi."},
    {60618,
        "The program will be closed automatically. If you want to continue to work with the program, you must "
        "restart it.",
        "Le programme va être fermé automatiquement. Pour continuer à travailler avec le programme, vous devez le "
        "redémarrer."},
};
// Registration happens as a side effect of initialising this constant. The void use in
// IsCmdEnabled refers to it, so it does not count as unused.
const bool kFrameCmdRegistered = RegisterStringTable(kFrameCmdStrings, std::size(kFrameCmdStrings));

using namespace Cmd;

// The bookmark window's commands that the view runs.
constexpr int kBookViewCmds[] = {kExpTxt, kCopyTxt, kPrintTxt, kEditDocket, kNewBookmark, kAttach, kNewDocket};

// The array is taken by reference, so its length comes from the type and a command added to the
// list is searched without further changes.
template<size_t N> bool Contains(const int (&list)[N], int cmd)
{
    return std::find(std::begin(list), std::end(list), cmd) != std::end(list);
}
} // namespace

// Builds the service bits that IsCmdEnabled compares with a command row. A bit missing here closes
// the shortcut for rows that ask for it, and the view is then asked instead. Help is looked up on
// disk at each call, so the answer follows the folder's present content.
uint32_t CMainFrame::FrameServices() const
{
    uint32_t s = CmdSvc::kFindNotes;
    s |= CmdSvc::kDiagnostics; // the Debug dialog comes with the program
    // An open thin window keeps the service on even without a maker, since the same command must
    // be able to close it again.
    if (m_makeThin || m_thin)
        s |= CmdSvc::kThinView;
    if (QFileInfo::exists(QString::fromStdString(HelpFolder() + "/index.html")))
        s |= CmdSvc::kHelp;
    return s;
}

// The order of the tests matters: frame commands are settled first so that they work without a
// view, then recent-file items are checked against the list, and what remains is the view's
// decision.
bool CMainFrame::IsCmdEnabled(int cmd)
{
    (void)kFrameCmdRegistered;
    const CmdRow* row = CCommandTable::Find(cmd);
    // The frame's own commands that need nothing of the view.
    if (row && (row->flags & CmdFlag::kAlways) && (row->service & ~FrameServices()) == 0)
        return true;
    // A recent-file item needs its entry in the list.
    if (cmd >= kRecentFirst && cmd <= kRecentLast) {
        // The size test has to come before Get, because the menu range may be longer than the
        // list. With two entries, kRecentFirst + 2 gives index 2 and is refused.
        const CRecentFileList& list = m_app.RecentFiles();
        const int index = cmd - kRecentFirst;
        if (index >= list.GetSize() || list.Get(index).empty())
            return false;
    }
    // Recent-file items with a valid entry also pass through here, so a present view can still
    // refuse them.
    if (m_hooks)
        return m_hooks->IsCommandEnabled(cmd);
    // Without a view, a recent-file item that passed the list check is enabled and other commands
    // are not.
    return cmd >= kRecentFirst && cmd <= kRecentLast;
}

// Returns 1 for checked, 0 for unchecked and -1 for a command that has no check state.
int CMainFrame::GetCmdCheck(int cmd, bool forMenu)
{
    CMainOpt* opt = m_app.m_pMainOpt;
    const CmdRow* row = CCommandTable::Find(cmd);
    // A row that names an option is answered from that option alone, and missing options count as
    // unchecked.
    if (row && row->checkOpt)
        return opt && opt->GetOptBool(row->checkOpt) ? 1 : 0;
    // PlayChnls is a bit mask with one bit per channel, and -1 stands for all channels. A value of
    // 5 checks kChnlFirst and kChnlFirst + 2. With -1 kPlayAll is checked and the single channel
    // items are not.
    const int chnls = opt ? opt->GetOptInt("PlayChnls") : -1;
    if (cmd == kPause)
        return m_hooks && m_hooks->GetPlayState() == IFrameView::kPaused ? 1 : 0;
    if (cmd == kPlayAll)
        return chnls == -1 ? 1 : 0;
    if (cmd >= kChnlFirst && cmd <= kChnlLast)
        return chnls != -1 && (uint32_t(chnls) >> (cmd - kChnlFirst)) & 1u ? 1 : 0;
    if (cmd == kMenuBar)
        return IsMenuBarShown(m_ToolBarMgr.Store(), 0) ? 1 : 0;
    if (cmd == kToolbar)
        return m_MainBar && m_MainBar->isVisible() ? 1 : 0;
    if (cmd == kThinView)
        return m_thin ? 1 : 0;
    // The menu gets a real check mark here, while a call for the toolbar changes the button's
    // picture as a side effect and reports no check state.
    if (cmd == kVideo) {
        if (forMenu)
            return m_hooks && m_hooks->HasVideoWindow() ? 1 : 0;
        UpdateVideoButton(); // the button tells it by its picture, not by a check mark
        return -1;
    }
    if (cmd >= kVideoFirst && cmd <= kVideoLast)
        return m_hooks && m_hooks->IsVideoWndOpen(cmd - kVideoFirst) ? 1 : 0;
    if (cmd >= kToolItemFirst && cmd <= kToolItemLast)
        return m_ToolItemsMenu && m_ToolItemsMenu->IsItemChecked(cmd) ? 1 : 0;
    return -1;
}

// Runs a command through one chain: the frame's own commands come first, and what is left goes to
// the view. An opening and a closing log line enclose the work, and the command's own text goes
// between them.
void CMainFrame::OnCommand(int cmd, bool byMenu)
{
    // Checked again here because hot keys and the tray reach this method without a menu state in
    // between, and a queued call can arrive after the state has changed.
    if (!IsCmdEnabled(cmd))
        return;
    const std::string head = FormatStr("COMMAND_MainFrame: %d ", cmd);
    m_app.Prot(head + ">>");
    std::string log;
    if (cmd >= kRecentFirst && cmd <= kRecentLast) {
        m_app.OnOpenRecentFile(cmd);
    } else if (cmd == kExit || cmd == kTrayQuit) {
        close();
    } else if (cmd == kTrayRestore) {
        RestoreFromMin();
    } else if (cmd == kAPauseSet) {
        log = "ID_MENU_AUDIO_APAUSESET";
        ShowAPauseDlg(1);
    } else if (cmd == kCustomize) {
        log = "ID_MENU_VIEW_CUSTOM";
        // The view is told about the modal dialog before it opens and after it closes. The two
        // calls must stay paired around it.
        if (m_hooks)
            m_hooks->SetModalOpen(true);
        m_ToolBarMgr.ShowCustomizeDialog({});
        if (m_hooks)
            m_hooks->SetModalOpen(false);
    } else if (cmd == kAccMode) {
        ToggleAssistive();
        return; // a change that went through closes the program; no closing line
    } else if (cmd == kToolbar) {
        // A bar that does not exist counts as hidden, so the command then asks for it to be shown.
        const bool show = !(m_MainBar && m_MainBar->isVisible());
        m_ToolBarMgr.ShowBar(IDR_MAINFRAME_BAR, show);
        log = FormatStr("ID_MENU_VIEW_MAINBAR %d", int(show));
    } else if (cmd == kAlwaysTop) {
        ToggleAlwaysTop(log);
    } else if (cmd == kThinView) {
        ToggleThin(log);
    } else if (cmd == kSpeech) {
        log = "ID_MENU_TOOL_SPEECH";
        // Applied settings reach the view, which hands them to playback.
        if (m_app.m_pMainOpt)
            CSpeechDlg::Open(m_pSpeechDlg, m_thin ? m_thin.data() : static_cast<QWidget*>(this), *m_app.m_pMainOpt,
                m_view, uint32_t(Msg::SpeechOpt));
    } else if (cmd == kCad) {
        log = "ID_MENU_TOOL_CAD";
        ShowCadDlg();
    } else if (cmd == kFindInNotes || cmd == kReplaceInNotes) {
        log = cmd == kFindInNotes ? "ID_MENUBOOK_EDIT_FIND" : "ID_MENUBOOK_EDIT_REPLACE";
        m_find->Open(cmd == kFindInNotes ? CFindDlg::kFindForm : CFindDlg::kReplaceForm, this);
    } else if (cmd == kWordWrap) {
        // The option is flipped inside the log call, and the logged number is the new state.
        // Removing the log text would also remove the action.
        log = FormatStr("ID_MENU_VIEW_WORDWRAP %d", int(FlipOpt("ViewNoteWordWrap")));
    } else if (cmd == kMenuBar) {
        const bool show = !IsMenuBarShown(m_ToolBarMgr.Store(), 0);
        ShowMenuBar(m_ToolBarMgr.Store(), 0, this, show);
        log = FormatStr("ID_MENU_VIEW_MENUBAR %d", int(show));
    } else if (cmd >= kToolItemFirst && cmd <= kToolItemLast) {
        log = FormatStr("ID_MENU_VIEW_TOOL %d", cmd - kToolItemFirst);
        if (m_ToolItemsMenu)
            m_ToolItemsMenu->OnItemCommand(cmd);
    } else if (cmd == kMenuPopup) {
        m_ToolBarMgr.ShowMenuPopup(IDR_MAINFRAME_BAR, this, this, QCursor::pos(), 0, 0, 0);
    } else if (cmd == kHelpTopics) {
        WinHelp(0);
    } else if (m_hooks) {
        // A channel item of the menu tells the view it came from the menu, not a key.
        m_hooks->DoCommand(cmd, byMenu && cmd >= kChnlFirst && cmd <= kChnlLast);
        // The command may have opened or closed a video window, so the button's picture is brought
        // up to date.
        UpdateVideoButton();
    }
    m_app.Prot(head + log + " <<");
    UpdateCmdUI();
}

// Creates the dialog on first use and brings the existing one to the front on later calls. Without
// a view or a work file there is nothing to work on, and the call ends without a dialog.
void CMainFrame::ShowCadDlg()
{
    if (!m_pCadDlg) {
        CWorkFile* wf = m_hooks ? m_hooks->GetWorkFile() : nullptr;
        if (!wf)
            return;
        // The turns found become bookmarks of the open recording's model.
        m_cadBooks = std::make_unique<CCadBookList>(wf->book, m_view);
        // The dialog gets the address of the frame's pointer, which is cleared when the dialog
        // goes, and a plain pointer to the book list, which the frame keeps owning.
        m_pCadDlg = new CCadProcDlg(&m_pCadDlg, this, *wf, m_cadBooks.get());
        // The speakers the detector names show in the bookmark window's speaker field.
        connect(m_pCadDlg, &CCadProcDlg::ShowSpeakers, this, [this](int on) {
            // An open bookmark pane is told by message. Without one the choice is stored as an
            // option instead.
            if (m_Panes.Has(PaneKind::Book))
                m_Panes.PostToPane(PaneKind::Book, Msg::ShowSpeaker, on, 0);
            else if (m_app.m_pMainOpt)
                m_app.m_pMainOpt->SetOptBool("BookShowSpeak", on);
        });
        m_pCadDlg->show();
    }
    m_pCadDlg->raise();
    m_pCadDlg->activateWindow();
}

// The order is fixed: stop the worker, delete the dialog, then free the book list. The dialog
// holds a plain pointer to that list, so the list must outlive it.
void CMainFrame::StopChnlActivity()
{
    if (!m_pCadDlg)
        return;
    m_pCadDlg->StopWorker();
    delete m_pCadDlg; // clears m_pCadDlg
    m_cadBooks.reset();
}

void CMainFrame::UpdateVideoButton()
{
    constexpr int kShown = 394, kNone = 337;
    const int image = m_hooks && m_hooks->HasVideoWindow() ? kShown : kNone;
    // The picture is remembered only when it was really set. If the button could not be changed,
    // the next call tries again.
    if (image != m_nVideoBtnImage && SetButtonIcon(m_MainBar, kVideo, image))
        m_nVideoBtnImage = image;
}

// Returns the new value of the option. Missing options also give false, so callers cannot tell
// that case from switched off.
bool CMainFrame::FlipOpt(const char* name)
{
    CMainOpt* opt = m_app.m_pMainOpt;
    if (!opt)
        return false;
    const bool on = !opt->GetOptBool(name);
    opt->SetOptBool(name, on);
    return on;
}

void CMainFrame::ToggleAlwaysTop(std::string& log)
{
    const bool on = FlipOpt("ViewAlwaysTop");
    SetTopMostAll(on);
    // The find-in-files window follows once the frame has changed.
    if (QObject* ffind = FindFilesWnd())
        QMetaObject::invokeMethod(ffind, "ApplyTopMost", Qt::QueuedConnection);
    log = FormatStr("ID_MENU_VIEW_ALWAYSTOP %d", int(on));
}

void CMainFrame::ToggleThin(std::string& log)
{
    if (m_thin) {
        log = "ID_MENU_VIEW_THIN hide";
        // Mode 2 means the thin window came from minimising, and RestoreFromMin ends it. A thin
        // window opened by command has to leave directly, because RestoreFromMin returns early for
        // it.
        if (m_nMinMode == 2)
            RestoreFromMin();
        else
            LeaveThinView();
        return;
    }
    log = "ID_MENU_VIEW_THIN show";
    EnterThinView();
}

// The assistive view is read once at start: a change takes a restart, so the program ends.
void CMainFrame::ToggleAssistive()
{
    CMainOpt* opt = m_app.m_pMainOpt;
    if (!opt || !m_app.CanWriteOpt()) {
        g_MessErr.AddPoint("9AFKLLPLYGSWW8R");
        m_app.MessErrBox();
        return;
    }
    // Any state but kNoFile refuses the change, so a paused or stopped recording must be closed
    // first too.
    if (m_hooks && m_hooks->GetPlayState() != IFrameView::kNoFile) {
        m_app.ShowMessage(LoadStr(60492), MsgBox::kOk | MsgBox::kIconWarning);
        return;
    }
    // The new value is the opposite of the running mode, not of the stored option, so a repeated
    // call before the program ends writes the same value again.
    opt->SetOptBool("ViewAccMode", !m_app.AssistiveView);
    m_app.ShowMessage(LoadStr(60617) + "\r\n\r\n" + LoadStr(60618), MsgBox::kOk | MsgBox::kIconInfo);
    // Closing is queued so that the command handler has returned before the window starts to
    // close.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CMainFrame::OnBookCommand(int cmd)
{
    if (Contains(kBookViewCmds, cmd)) {
        OnCommand(cmd);
        return;
    }
    // Find and Replace of the bookmark window: the dialog belongs to that window.
    if ((cmd == kFindInNotes || cmd == kReplaceInNotes) && IsCmdEnabled(cmd)) {
        const int form = cmd == kFindInNotes ? CFindDlg::kFindForm : CFindDlg::kReplaceForm;
        CDockFrame* book = m_Panes.Frame(PaneKind::Book);
        m_find->Open(form, book ? static_cast<QWidget*>(book) : this);
        return;
    }
    // The bookmark window's own commands count only while it is shown.
    if (m_bookTarget && m_app.m_pMainOpt && m_app.m_pMainOpt->GetOptBool("ViewShowBook"))
        m_bookTarget(cmd);
}

// ---- hot keys ----

bool CMainFrame::HotKeysLocked() const
{
    return !isEnabled() || QApplication::activeModalWidget() != nullptr;
}

// Minimising, new bookmark and autopause have their own branches. The other ids up to kLastKey are
// looked up in the key table and run as commands.
void CMainFrame::OnHotKey(uint16_t id)
{
    constexpr uint16_t kMinimize = 1, kNewBook = 11, kAPause = 12, kLastKey = 22;
    // The autopause dialog's own key closes it although it is modal.
    const bool locked = HotKeysLocked() && !(id == kAPause && m_apause);
    const std::string head = FormatStr("WM_HOTKEY_MainFrame: %d ", int(id));
    m_app.Prot(head + ">>");
    if (!locked) {
        const int index = m_HotKeys.FindById(id);
        // An id that is not in the table gives command 0, which the last branch below ignores.
        const int cmd = index >= 0 ? m_HotKeys.GetCommand(uint32_t(index)) : 0;
        if (id == kMinimize) {
            if (m_nMinMode < 0 && !isMinimized())
                MinimizeByMode();
            else
                RestoreFromMin();
        } else if (id == kNewBook) {
            if (m_hooks)
                QMetaObject::invokeMethod(
                    this, [this] { m_hooks->DoCommand(kNewBookmark, false); }, Qt::QueuedConnection);
        } else if (id == kAPause) {
            ShowAPauseDlg(0);
        } else if (cmd != 0 && id <= kLastKey) {
            // Channel keys reach the view as keys (flag 0), like the accelerators.
            QMetaObject::invokeMethod(
                this, [this, cmd] { OnCommand(cmd, false); }, Qt::QueuedConnection);
        }
    }
    // Written for locked keys as well, so the log tells why a key had no effect.
    m_app.Prot(head + FormatStr("lockG=%d thin=%d", int(locked), m_thin ? 1 : 0) + " <<");
}

// ---- the autopause dialog ----

void CMainFrame::ShowAPauseDlg(int mode)
{
    // The mode decides what happens to a dialog that is already open: 1 brings it to the front,
    // other values close it. With no dialog open, -1 does nothing, so it serves to close without
    // ever opening.
    if (m_apause) {
        if (mode == 1) {
            m_apause->raise();
            m_apause->activateWindow();
        } else {
            // The dialog is inside exec when this runs. Queueing the reject lets the present
            // handler return before the dialog's loop ends.
            QMetaObject::invokeMethod(m_apause, "reject", Qt::QueuedConnection);
        }
        return;
    }
    if (mode == -1 || !m_app.m_pMainOpt)
        return;
    // Running playback waits while the pauses are set and goes on afterwards.
    const bool resume = m_hooks && m_hooks->GetPlayState() == IFrameView::kPlaying;
    if (resume)
        m_hooks->DoCommand(kPause, false);
    // While the thin window is up the frame is hidden, so the thin window has to own the dialog.
    QWidget* owner = m_thin ? m_thin.data() : static_cast<QWidget*>(this);
    CAPauseSetDlg dlg(owner, *m_app.m_pMainOpt);
    // Points to a local object, so it must be reset before this method returns. While set, it also
    // lets the autopause key through the lock in OnHotKey.
    m_apause = &dlg;
    if (m_hooks)
        m_hooks->SetModalOpen(true);
    dlg.exec();
    if (m_hooks)
        m_hooks->SetModalOpen(false);
    m_apause = nullptr;
    // kPause works as a toggle here. The state is read again because sending it to a recording
    // that is no longer paused would not resume it.
    if (resume && m_hooks && m_hooks->GetPlayState() == IFrameView::kPaused)
        m_hooks->DoCommand(kPause, false);
}
