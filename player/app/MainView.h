// The player view: the form inside the main frame with the transport buttons, the sliders,
// the channel buttons and the status area. It owns the one open recording, judges and runs
// every command of the player (CViewCmdRules, DoCommand), runs the refresh and file-check
// timers and takes the messages of the work file's threads and of the other windows.
#pragma once
#include "BtnStateCache.h"
#include "ChnlLevMeter.h"
#include "LevelBar.h"
#include "MixerCtrl.h"
#include "WDevPrm.h"
#include "HvkDockDef.h"
#include "MessError.h"
#include "Msg.h"
#include "OpenRequest.h"
#include "PaneFactory.h"
#include "ViewRequest.h"
#include "ViewState.h"
#include "ViewVideoOut.h"
#include "WebEditMgr.h"
#include "WorkFile.h"
#include "BookHost.h"
#include "MainTipMap.h"
#include "ViewLayout.h"
#include "SndImgData.h"
#include "WorkSndImg.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CMainOpt;
class CSliderCtrlEx;
class CViewFormLayout;
class CFramePanes;
class IDockPane;
class QSocketNotifier;
class IBookHistDlg;
class IEdWbMgr;
class IExportDialogs;
class IExportEngine;
class IWebEditServer;
struct AttachChoice;
class CVideoFrame;
class IViewHost;
class IViewPlayer;
class QAbstractButton;
class QComboBox;
class QLabel;
class QMimeData;
class QProgressBar;
class QSlider;
class QHelpEvent;
class QToolBar;
class IViewFootCtrl;

class CMainView : public QWidget, public IBookHost {
    Q_OBJECT
public:
    // The option set, the application's boxes and dialogs, and playback; none owned. The long
    // operation is the application's (the work file's polls and the rules share it).
    CMainView(CMainOpt& opts, IViewHost& host, IViewPlayer& player, CWorkFile::LongOp& longOp, bool assistive = false,
        QWidget* parent = nullptr);
    ~CMainView() override;

    void OnInitialUpdate();
    // What the frame does before it goes: closes the recording and saves the options.
    void OnDestroy();

    // ---- commands
    bool IsCommandEnabled(int id) const;
    ViewState GetViewState() const;
    // The services the commands may need that are installed now (CmdSvc bits).
    uint32_t InstalledServices() const;
    void DoCommand(int id, bool byMouse);
    // Enables each widget and action below root that carries a "ctrlId" property by the rules.
    void UpdateCmdUI(QObject* root);
    int CancelLongOp();

    // ---- opening
    int OpenWorkFile(int kind, std::unique_ptr<COpenRequest> req, bool verify);
    int OpenLocalFile(const std::string& path, bool verify);
    void OnFileOpen();
    void OnFileOpenUrl();
    int OpenUrlFile(const std::string& address, const std::string& context, bool fromOutside = false);
    void OnOpenFileMsg(const std::string& path);
    int OpenDropFile(const std::string& path);
    // A drop or paste of a file list (text/uri-list, local files) or of a path as text.
    int OnDrop(const QMimeData* mime);
    void PasteFile();
    int SealBeforeClose(int kind);
    void OnLongOpEnd(int result);
    // Sent by the find views on the UI thread: 1 and the request taken, or 0 and left.
    int SendOpenFileReq(std::unique_ptr<COpenRequest>& req);
    int SendOpenUrlReq(std::unique_ptr<std::string>& address, std::unique_ptr<std::string>& context);

    // ---- closing, attaching and saving (MainViewClose.cpp, MainViewSave.cpp)
    // Ends the open recording: with manual set (and step 0) its changes are saved and changed
    // sealed areas enciphered first, and a refusal or a started sealing keeps it open; step 1
    // resumes a close after the sealing. videoWnd 0 keeps the video windows.
    void CloseFile(int step, int manual, int videoWnd);
    // The file check: saves pending changes (and sends them while the recording is edited on
    // the server) and re-arms itself at 10 s, or 60 s after a failed or declined save. False
    // only when the asked user cancelled.
    bool CheckSaveFile(int ask);
    // The attach command: a file as an attachment at the current position.
    void AttachFile();
    // The dialogs' changed fixed notes and docket sent at once during server editing: 1 sent,
    // 0 nothing built (the error in g_MessErr), -1 the server refused or did not answer.
    int WebEditSendFixNota(const structHvkFixNota* notes, int changed);
    int WebEditSendDock(const CHvkDockVal* dock, int changed);
    // Server editing goes on with this session (null: none); BeginWebEdit makes one itself.
    void SetWebEditMgr(std::unique_ptr<IEdWbMgr> mgr);
    CMessError& WebEditError() { return m_ErrWebEdit; }
    const CMessError& LastCheckError() const { return m_Err; }
    // What the file-check timer runs when it fires (tests drive it).
    void FireCheckTimer() { OnCheckTimer(); }

    // ---- play and refresh (the parts the open and the commands need)
    void StopPlay();
    // 1 started, 0 Play is disabled, -1 failed (stopped again, the error in g_MessErr).
    int StartPlay(double speed, int reverse, int foot);
    // kind 0 absolute, 1 seconds before the end, 2 relative, else the current time.
    int GoToPoint(int kind, double sec);
    void UpdateView();
    void UpdateStatusInfo();
    void OnPlayPause();
    // An empty text ends a shown message.
    void ShowStatusMsg(const std::string& text);
    // Back to the resting state; with text the action word "Stopped" shows again.
    void HideStatusInfo(bool withText = true);
    // The status text's place for the status mode.
    void PlaceStatusText();
    // first < 0: the page of the channel (the current page for a channel < 0).
    void SelectChnlPage(int first, int channel = -1);
    void SetRecLvPage(int first);
    int GetMaxChnlIndex() const;
    std::string GetTitleText() const;
    // The clock time (100 ns units since 1601) of the current or dragged position from the
    // recording's time records: 1 when found.
    int GetBookItemAtPos(uint64_t* clockTime);
    // The time the view shows: the play position, or the dragged thumb's.
    double ShownSec() const;

    // ---- exports and server editing (MainViewExport.cpp)
    struct ExportServices {
        IExportEngine* engine = nullptr;
        IExportDialogs* dialogs = nullptr;
        IWebEditServer* web = nullptr;
    };
    // None owned; a launcher without its service does nothing.
    void SetExportServices(const ExportServices& services) { m_export = services; }
    const ExportServices& GetExportServices() const { return m_export; }
    void ExpWav();
    void ExpCDDA();
    void ExpPDF();
    void ExpMP4();
    bool IsExportRunning() const;
    void BeginWebEdit();
    // The end of server editing: finished with the server (the recording opened again when
    // asked and changed), or dropped with the recording closed.
    void EndWebEdit(bool reopen);
    void AbortWebEdit();
    void ResetWebEdit();
    bool WebEditGetUrl(const std::string& address, std::string* url);
    bool ReopenWebFile(const std::string& address);
    bool GetWebEditAttach(uint32_t itemId, std::string* path) const;
    bool IsWebEditLimited() const;
    bool IsWebEditing() const { return m_bWebEdit; }
    // ---- panes and video windows (MainViewPanes.cpp)
    // The outputs of the open recording's video streams; a failed one keeps its error.
    void CreateVideoOuts();
    // Opens or closes the window of one stream (0..31) with its output; false when refused.
    bool ToggleVideoWnd(int index);
    void ToggleAllVideo();
    bool IsVideoWndOpen(int index) const;
    CVideoFrame* VideoFrame(int index) const;
    void CloseVideoFrames();
    // The docked panes: the option records what is shown; the window is shown or closed
    // through the frame's pane slots (none: only the option changes).
    void SetFramePanes(CFramePanes* panes) { m_pPanes = panes; }
    void ToggleBookPane();
    void ToggleNotePane();
    void ToggleSndImgPane();
    // The sound image of the open recording: its level data and the worker that computes them
    // (MainViewSndImg.cpp).
    SndImgData& SoundImageData() { return m_SndImgData; }
    const CWorkSndImg& SoundImageWorker() const { return m_SndImg; }
    // The worker again from the play position: as it is, or with every slot emptied first
    // (the speech options changed; with no worker running the slots are emptied all the
    // same, so a window opened later computes them with the new options).
    void RestartSoundImage() { SoundImageAtPos(); }
    void RecomputeSoundImage();
    // The worker runs while the sound image window is there: the window starts it when it
    // first shows with a recording, and stops it when it goes (the levels stay for the
    // recording).
    void StartSoundImageWorker();
    void StopSoundImageWorker();
    // The notes window reads the recording's file notes again (when it exists).
    void RefreshNoteView();
    // The bookmark window lists the open recording's bookmarks again (when it exists).
    void RefreshBookView();
    // The bookmark history of the recording in its dialog (none installed: refused in silence).
    void SetBookHistDlg(IBookHistDlg* dlg) { m_pHistDlg = dlg; }
    void ShowBookHistory();
    // Why the history cannot be shown (empty: it can): a recording of format version below
    // 13.00, a locked recording with protected content, or no entry in the history.
    static std::string BookHistoryRefusal(int version, bool lockedProtected, bool hasEntries);
    // Where the work file's messages for the frame go: the window around the view (none while
    // the view stands alone).
    QObject* FrameTarget() { return window() != this ? window() : nullptr; }

    // ---- IBookHost
    void Prot(const std::string& text, bool stamp, bool deferred) override;
    // The open recording's sound image (empty without one); any thread may ask.
    IBookSoundImage* GetSoundImage() override { return &m_SndImgData; }
    // The bookmark list's selection as it last told it (any thread may ask).
    std::vector<uint32_t> GetSelectedBookIds() override;
    void SetSelectedBookIds(const std::vector<uint32_t>& ids);

    // ---- state read by the frame, the tests and the other windows
    CWorkFile* WorkFile() const { return m_pWorkFile.get(); }
    bool IsPlaying() const { return m_bPlaying; }
    int StatusMode() const { return m_nStatusMode; }
    bool IsModalOpen() const { return m_bModalOpen; }
    // Set while a dialog of the view's commands runs.
    void SetModalOpen(bool on) { m_bModalOpen = on; }
    const COpenRequest& LastOpen() const { return m_LastOpen; }
    const CHvkDockDef& DocketDef() const { return m_DocketDef; }
    int RefreshCount() const { return m_nRefreshes; }
    int StatusUpdates() const { return m_nStatusUpdates; }
    CViewRequests& Requests() { return m_requests; }
    std::array<std::unique_ptr<IViewVideoOut>, 32>& VideoOuts() { return m_VideoOuts; }
    bool IsGrowTimerActive() const { return m_tmGrow.isActive(); }
    bool IsRefreshTimerActive() const { return m_tmRefresh.isActive(); }
    int CheckTimerInterval() const { return m_tmCheck.isActive() ? m_tmCheck.interval() : 0; }
    QWidget* Control(int id) const;
    // Held keys for the channel selection (tests set them; else the keyboard's).
    void SetModifiersForTest(bool shift, bool ctrl) { m_bTestMods = true, m_bShift = shift, m_bCtrl = ctrl; }

    // ---- layout of the panels, tool tips and the view's controls
    // Adapts the form to the open recording's channels (forced: every step).
    void LayoutChnlCtrls(bool force);
    // Show or hide an optional panel; initial: the form still has its first layout.
    void ShowPlayChPanel(bool show, bool initial);
    void ShowRecLv1Panel(bool show, bool initial);
    void ShowRecLv2Panel(bool show, bool initial);
    void ShowSelectPanel(bool show, bool initial);
    const CViewLayout& Layout() const { return m_layout; }
    // The tool tip of a control or command as it is shown now; empty: none (or tips off).
    std::string OnToolTipText(int id);
    // The same, whether tips are shown or not.
    std::string TipTextOf(int id);
    // Every control's tip becomes its accessible name (the form's buttons show pictures).
    void NameControls();
    // The id of the control under a point of the form (statics included), 0 for none; for
    // the statics with a tip of their own, also that text.
    int OnToolHitTest(const QPoint& pos, QRect* rect, std::string* staticText) const;
    // The tip of a level row's channel label, filled by the refresh.
    void SetCtrlTip(int id, const std::string& text) { m_mapCtrlTips[id] = text; }
    // Level row's play level (10..1000 %) from its slider; the middle is 100 %.
    int GetChLevFromSlider(int row) const;
    double GetSpeedStep(int cmd) const;
    double GetSliderSec() const;
    int SecToSlider(double sec) const;
    // The position slider followed (TB_THUMBTRACK) or let go (TB_ENDTRACK): the play moves there.
    void OnPosSliderScroll(int code);
    // The recording's channels with every empty name replaced by the channel's number.
    int GetChnlList(std::vector<CWorkFile::DescChnlBlk>& out) const;
    // Channels first..last with name, description, number and bit; empty when out of range.
    std::vector<CWorkFile::DescChnlBlk> GetChnlRange(int first, int last) const;
    static int FindNextChnl(uint32_t mask, int start);
    // The foot control the view listens to; none without one (no device layer).
    void SetFootCtrl(IViewFootCtrl* foot) { m_pFootCtrl = foot; }
    void ConnectFootCtrl(bool on);
    // The docket definition read again from its option (an unreadable one: the defaults).
    void LoadDocketDef();
    int FootCtrlId() const { return m_nFCtrlId; }
    // The options dialog forgets the view's connection when it drops it.
    int& FootCtrlIdRef() { return m_nFCtrlId; }
    QToolBar* SelToolBar() const { return m_SelToolBar; }
    // Shifts the beginning (1) or the end (2) of the selection by an up-down control's delta.
    void OnSelDeltaPos(int bound, int delta);

    static constexpr int kStatusWord = 0, kStatusBlink = 1, kStatusProgress = 2, kStatusMessage = 3;

    // ---- playback control (MainViewPlay.cpp)
    void GoToSelBound(int start);
    // which 1 the beginning, 2 the end; shift moves the bound by -delta, else it takes the
    // current time.
    void SetSelBound(int which, int shift, double delta);
    void SetSelection(double start, double end);
    // The selection goes (only when the recording has one).
    void ClearSelection();
    void ChangeSpeed(int cmd);
    void ApplyPlayChnls();
    void UpdateChnlBtnTexts();
    void SetChLevSlider(int row, int level);
    void SetVolSlider(int volume);
    int GetVolumeFromSlider() const;
    void OnVolumeMoved();
    void ApplyVolume();
    bool SelectPlayDev();
    void OnStepValueChange(int index);
    void OnSpeechOpt();
    void OnFootPedal(int state, int pedal);
    void OnFootBackPlay();
    // The channel's name (its number + 1 without one) and description.
    std::pair<std::string, std::string> GetChnlName(int chnl) const;
    // Recorded and described channels, by bit.
    uint32_t GetKnownChnlMask() const;
    // Slider positions of a channel level (10..1000 %) and of a volume (0..65535).
    static int ChLevToSlider(int level, int minimum, int maximum);
    static int VolToSlider(int volume, int maximum);
    // The recovery file kept by the last access failure at stop (empty: none).
    const std::string& RecoveryPath() const { return m_strRecovery; }

    // ---- refresh, status area and progress (MainViewRefresh.cpp)
    void UpdateSelDisplay();
    void ShowPlayIcons(int on);
    void SetLongOpProgress(int begin, const std::string& caption);
    // A long operation's progress display from its start to its end: the work file's steps
    // count into the view (sealing, signing, verifying), or the operation reports one run of
    // percents (an export). The bar, the cancel button, the title's percent and the debug
    // log's status line follow it.
    void BeginOpProgress(const std::string& caption, bool workFileSteps);
    void EndOpProgress();
    void ShowProgress(int on);
    void OnProgress(int percent, int now);
    // The level texts: "%.1f %%" below 1 % and above 0, else "%d %%" (without the sign for the
    // channel values).
    static QString LevelText(uint32_t level, bool percentSign);
    // The progress the bar shows for an overall percent x over the base b.
    static int ShownProgress(double x, double base);
    // Milliseconds of the view's clock (tests set their own).
    void SetClockForTest(std::function<uint64_t()> clock) { m_clock = std::move(clock); }
    uint64_t NowMs() const;
    void SetProgressSteps(int step, int steps) { m_nProgStep = step, m_nProgSteps = steps; }
    bool IsProgressShown() const { return m_bProgShown; }
    CChnlLevMeter& RecLevels1() { return m_RecLevels1; }

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // Layout, tips and controls.
    void BuildPanels();
    // The panels as the options show them, then laid out for the channels (initial update).
    void InitLayout();
    // After a panel's option changed: the panel follows (the other level panel goes first).
    void ShowPanelOfOpt(const std::string& name, bool on);
    QWidget* FormCtrl(int id) const;
    void ApplyLayout();
    // The form's layout: every control at its place, stretched with the view's width.
    void BuildFormLayout();
    // What the layout does not place: the status icons and text, and the channel names cut to
    // the buttons' new width.
    void AfterPlace();
    // The channel buttons and the level panels' name columns take the widths their names
    // want, within the room the form gives them (a name still too long is cut there).
    void FitChnlTexts();
    void FitChnlButtons();
    void FitLevelLabels(int firstLabel, int bmpId, int firstChnl, int rows);
    // A frame of fixed height takes the form's height.
    void ResizeParentToFit();
    // No layout of the parent sizes the view: it takes its form's size itself.
    bool SizesItself() const;
    ViewPanels Panels() const;
    void CreateSelToolBar();
    bool OnToolTipEvent(QHelpEvent* e);
    std::string StaticTip(int id) const;
    std::string ChnlBtnTip(int id);
    std::string PageTip(int id) const;

    struct CmdEntry;
    static const std::vector<CmdEntry>& Commands();
    void BuildForm();
    QAbstractButton* AddButton(int id, const QString& text, QWidget* parent);
    void OnAppMsg(Msg msg, intptr_t w, intptr_t l, class AppMsgEvent* e);
    void OnVideoEvent(intptr_t graphId);
    void OnReopenFile(bool otherUser);
    void QueueCoalesced(Msg msg);
    void OnStatusTimer();
    void OnCheckTimer();
    void SelectStepValue();
    std::string PreparePath(const std::string& raw, bool* refused);
    bool CheckPassword();
    void AfterOpen(int kind, bool verify, bool* failed);
    void ChnlSelect(int chnl, bool byMouse);
    void ResetChnlLevels();
    void OnChLevReleased(int row);
    void ToggleOpt(const char* name, std::string& log);
    void NotesFont(std::string& log);
    bool CanReplaceForUrl();
    void ReadModifiers(bool* shift, bool* ctrl) const;
    void ClearVideoOuts();
    bool OpenVideoWnd(int index, bool show);
    void ReportVideoUnavailable(int index, const char* site);
    void StoreShownVideo(int fallback);
    int OpenVideoMask() const;
    void WipePass();
    // ---- closing, attaching and saving
    void TearDownFile(int videoWnd);
    void ArmCheck(int ms);
    bool SaveOnce(int ask, bool* retry);
    void SendFooterAfterSave();
    int WebEditSend(
        const std::function<bool(std::string*)>& build, const char* buildSite, const char* sendSite, int changed);
    bool OfferSeal(AttachChoice& c);
    void AttachLocal(const AttachChoice& c, uint64_t pos, uint32_t kind);
    void AttachToServer(const AttachChoice& c, uint64_t pos, uint32_t kind);
    bool SendAttachment(uint32_t id, uint64_t length, const std::string& tmp);
    bool CopyForServer(const std::string& src, const std::string& tmp, uint64_t* copied, IEdWbMgr* mgr);
    bool PumpKeeps(uint64_t fileGen, uint64_t webGen);
    // Bumped by every close and every start or end of a server session: what pumped events
    // did meanwhile is told by them, not by addresses that may be reused.
    uint64_t m_nFileGen = 0, m_nWebGen = 0;
    std::string SafeName() const;
    // Exports (MainViewExport.cpp).
    bool RefuseChangedSealed();
    int RunExportDialog(int kind, struct ExportChoice* choice, const char* site);
    bool AddContentFolder(const char* useOpt, const char* folderOpt, const char* site, struct ExportJob& job);
    void StartExport(int op, const struct ExportJob& job, const char* site, std::function<void(int)> after);
    void FinishExport(int result, const char* site);
    // A running export ends before the recording it reads goes.
    void StopExport();
    // A new server session for the address; false (the error shown) when the server refused.
    bool StartWebSession(const std::string& url);
    void KeepWebState(struct WebKeep& keep);
    bool ReopenKept(const struct WebKeep& keep);

    CMainOpt& m_opts;
    IViewHost& m_host;
    IViewPlayer& m_player;
    CWorkFile::LongOp& m_longOp;
    const bool m_bAssistive;

    std::unique_ptr<CWorkFile> m_pWorkFile;
    CBtnStateCache m_BtnCache;
    bool m_bInitDone = false;
    bool m_bPosTracking = false;
    int m_nStatusMode = kStatusWord;
    std::string m_strOpCaption;
    int m_nRecLvFirst = 0;
    int m_nPlayChFirst = 0;
    bool m_bPlaying = false;
    CMessError m_Err;
    COpenRequest m_LastOpen;
    CHvkDockDef m_DocketDef;
    bool m_bWebEdit = false;
    bool m_bWebEditEndPending = false;
    bool m_bWebReopening = false;
    bool m_bReopenPass = false;
    std::string m_strReopenPass;
    int m_nProgStep = -1, m_nProgSteps = 0, m_nProgLast = 0;
    bool m_bModalOpen = false;
    bool m_bOpenedOnline = false; // the open recording was still being recorded when opened
    std::array<std::unique_ptr<IViewVideoOut>, 32> m_VideoOuts;
    std::array<int, 32> m_nRebuilds {};
    std::array<QPointer<QWidget>, 32> m_VideoFrames; // CVideoFrame, deleted when closed
    CFramePanes* m_pPanes = nullptr;
    IBookHistDlg* m_pHistDlg = nullptr;
    void TogglePane(PaneKind kind);
    // Shows the pane and records it as shown.
    void ShowPaneAndNote(PaneKind kind);
    // A new bookmark or docket: the bookmark window shows up (when it may) and selects it.
    void OnBookItemNew(intptr_t itemId, intptr_t lParam);
    // After an open: the bookmark and notes windows shown when the recording has something
    // for them and their options ask for it.
    void AutoShowPanes();
    bool HasBookHistory(CWorkFile& wf);
    CViewRequests m_requests;
    ExportServices m_export;
    std::unique_ptr<class CLongOpRun> m_expRun;
    std::unique_ptr<IEdWbMgr> m_pEdWbMgr;
    CMessError m_ErrWebEdit;
    // The work file's look-up of kept attachment copies while the server edits (the manager's).
    std::unique_ptr<IWorkWebAttach> m_webAttach;

    // Coalescing of the refresh and status messages: one of each waits at a time.
    bool m_bViewPending = false, m_bStatusPending = false;
    int m_nRefreshes = 0, m_nStatusUpdates = 0;
    bool m_bTestMods = false, m_bShift = false, m_bCtrl = false;

    // Timers: status (400 ms blink or one 5 s message), refresh while playing, refresh of a
    // growing recording, and the file check re-armed by each check.
    QTimer m_tmStatus, m_tmRefresh, m_tmGrow, m_tmCheck;

    // The form's controls.
    std::vector<QWidget*> m_ctrls;
    CSliderCtrlEx* m_PosSlider = nullptr;
    QSlider* m_VolSlider = nullptr;
    std::array<QSlider*, 16> m_ChLevSliders {};
    QComboBox* m_StepCombo = nullptr;
    QLabel* m_stName = nullptr;
    QLabel* m_stLength = nullptr;
    QLabel* m_stTime = nullptr;
    QLabel* m_stRemain = nullptr;
    QLabel* m_stChnls = nullptr;
    QLabel* m_stStatusText = nullptr;
    QProgressBar* m_OpProgress = nullptr;
    std::array<QAbstractButton*, 8> m_btnPlayCh {};
    QAbstractButton* m_btnPlay = nullptr;
    QAbstractButton* m_btnCancel = nullptr;

    // ---- playback control and the refresh (MainViewPlay.cpp, MainViewRefresh.cpp)
    struct LevelHold {
        uint64_t tick = 0;
        uint32_t level = 0;
    };
    void BuildPlayControls();
    // The open recording's version as major * 100 + minor (0 without one).
    int VersionNumber() const;
    void StopPlayReport();
    void FileAccessCheck(int code);
    bool KeepUnsavedEdits(std::string* where);
    void OfferRecovery();
    void PedalStepBack(const char* option);
    void PedalPress(int func);
    void PedalRelease(int func);
    void PedalNextChnl();
    void ApplySpeechOpt();
    void ShowTransport(const ViewState& s);
    void ShowTimes(const ViewState& s);
    void ShowVolume(const ViewState& s);
    void ShowPlayLevel();
    void ShowRecLevels();
    // What one refresh draws into the level meters: 32 entries by channel index, or null.
    struct MeterShot {
        uint32_t barMask;
        const int* levels;
        uint32_t markerMask;
        const QString* texts;
    };
    void DrawMeter(CChnlLevMeter& meter, QLabel* where, int rows, int first, const MeterShot& shot);
    // A level row's label and its tip for a channel of the shown mask.
    void SetLevelLabel(int id, const CWorkFile::DescChnlBlk* chnl, uint32_t shownMask);
    void ShowChnlSliders(const ViewState& s);
    bool HoldLevel(LevelHold& hold, uint32_t level);
    void SetBtnIcon(int id, bool enabled, int iconOn, int iconOff);

    // The mixer's wave line: the volume the player's output goes through.
    static constexpr int32_t kWaveLine = 0;
    std::unique_ptr<CMixerCtrl> m_Mixer;
    // The open mixer's change notices (after m_Mixer: they go before the mixer closes).
    std::vector<std::unique_ptr<QSocketNotifier>> m_mixerNotices;
    void WatchMixer();
    // The playing flag and the video outputs, for the debug log's status line.
    void PublishLogState();
    CMessError m_ErrMixer;
    bool m_bMixerLogged = false;
    CWDevPrm m_WDevPrm;
    bool m_bFootForw = false;
    std::string m_strRecovery;
    std::function<uint64_t()> m_clock;
    uint64_t m_dwOpStartTick = 0;
    int m_nProgBase = 0;
    bool m_bProgShown = false;
    LevelHold m_PlayLevelHold;
    std::array<LevelHold, 16> m_RecLvHolds {};
    CChnlLevMeter m_RecLevels1, m_RecLevels2a, m_RecLevels2b;
    CLevelBar m_PlayLevelBar;
    QSize m_playLevelSize;     // the size the bar's pictures were made for
    int m_refreshedWidth = -1; // the view's width at the last refresh
    QLabel* m_stPosition = nullptr;
    QLabel* m_stPlayLevel = nullptr;
    QLabel* m_stPlayLevelText = nullptr;
    QLabel* m_stRecLevels = nullptr;
    QLabel* m_stAction = nullptr;
    QLabel* m_stIconPlay = nullptr;
    QLabel* m_stIconVideo = nullptr;
    QLabel* m_stIconPause = nullptr;
    QLabel* m_stSelBgn = nullptr;
    QLabel* m_stSelEnd = nullptr;
    QLabel* m_stSelSize = nullptr;
    // Layout, tips and controls.
    CViewLayout m_layout;
    CViewFormLayout* m_formLayout = nullptr;
    CMainTipMap m_TipMap;
    // The sound image (MainViewSndImg.cpp): computed for a complete local recording only, by
    // the worker of the sound image window; the worker is closed before the recording goes,
    // the data then cleared. The timer starts the worker again from the beginning one second
    // after a run ended.
    void CloseSoundImage();
    void SoundImageAtPos();
    // The sound image window (when it is shown) learns of the recording and its selection.
    IDockPane* SndImgPane() const;
    void TellSndImgSel();
    SndImgData m_SndImgData;
    // The bookmark list's selection, read by the bookmark model from any thread.
    mutable std::mutex m_selBooksLock;
    std::vector<uint32_t> m_selBooks;
    CWorkSndImg m_SndImg;
    QTimer m_tmSndImg;
    std::map<int, std::string> m_mapCtrlTips;
    IViewFootCtrl* m_pFootCtrl = nullptr;
    int m_nFCtrlId = 0;
    QToolBar* m_SelToolBar = nullptr;

    // ---- the level rows' value texts and the channel buttons' key texts
public:
    // The frame's shortcut and hot-key tables, whose keys the channel buttons' tips name;
    // either may be null.
    void SetKeyTables(const CAccelTable* accel, const CHotKeys* hotKeys) { m_pAccel = accel, m_pHotKeys = hotKeys; }

private:
    // A level row's value text (assistive form): the channel's level in percent, a falling one
    // held for a while by the row's hold; enabled when the channel is shown.
    void ShowLevelValue(int id, LevelHold& hold, int chnl, const MeterShot& shot);
    // The keys of a channel's command, as a tip's details.
    std::string ChnlKeyText(int cmd, const std::string& text) const;
    const CAccelTable* m_pAccel = nullptr;
    const CHotKeys* m_pHotKeys = nullptr;
};
