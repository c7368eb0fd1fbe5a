// The player view: the form inside the main frame with the transport buttons, the sliders,
// the channel buttons and the status area. It owns the one open recording, judges and runs
// every command of the player (CViewCmdRules, DoCommand), runs the refresh and file-check
// timers and takes the messages of the work file's threads and of the other windows.
#pragma once
#include "BtnStateCache.h"
#include "HvkDockDef.h"
#include "MessError.h"
#include "Msg.h"
#include "OpenRequest.h"
#include "ViewRequest.h"
#include "ViewState.h"
#include "ViewVideoOut.h"
#include "WorkFile.h"
#include "BookHost.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

class CMainOpt;
class CVideoFrame;
class IViewHost;
class IViewPlayer;
class QAbstractButton;
class QComboBox;
class QLabel;
class QMimeData;
class QProgressBar;
class QSlider;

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

    // ---- closing, play and refresh (the parts the open and the commands need)
    void CloseFile(int step, int manual, int videoWnd);
    bool CheckSaveFile(int ask);
    void StopPlay();
    bool StartPlay(double speed, bool reverse, bool foot);
    void GoToPoint(bool relative, double sec);
    void UpdateView();
    void UpdateStatusInfo();
    void OnPlayPause();
    void ShowStatusMsg(const std::string& text);
    void HideStatusInfo();
    void SelectChnlPage(int first);
    void SetRecLvPage(int first);
    int GetMaxChnlIndex() const;
    std::string GetTitleText() const;
    // The clock time (100 ns units since 1601) of the current or dragged position from the
    // recording's time records: 1 when found.
    int GetBookItemAtPos(uint64_t* clockTime);
    // The time the view shows: the play position, or the dragged thumb's.
    double ShownSec() const;

    // ---- panes and video windows (MainViewPanes.cpp)
    // The outputs of the open recording's video streams; a failed one keeps its error.
    void CreateVideoOuts();
    // Opens or closes the window of one stream (0..31) with its output; false when refused.
    bool ToggleVideoWnd(int index);
    void ToggleAllVideo();
    bool IsVideoWndOpen(int index) const;
    CVideoFrame* VideoFrame(int index) const;
    void CloseVideoFrames();

    // ---- IBookHost
    void Prot(const std::string& text, bool stamp, bool deferred) override;
    IBookSoundImage* GetSoundImage() override { return nullptr; }
    std::vector<uint32_t> GetSelectedBookIds() override { return {}; }

    // ---- state read by the frame, the tests and the other windows
    CWorkFile* WorkFile() const { return m_pWorkFile.get(); }
    bool IsPlaying() const { return m_bPlaying; }
    int StatusMode() const { return m_nStatusMode; }
    bool IsModalOpen() const { return m_bModalOpen; }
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

    static constexpr int kStatusWord = 0, kStatusBlink = 1, kStatusProgress = 2, kStatusMessage = 3;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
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
    void LoadDocketDef();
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
    std::string SafeName() const;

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
    int m_nPlayMode = 0;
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
    CViewRequests m_requests;

    // Coalescing of the refresh and status messages: one of each waits at a time.
    bool m_bViewPending = false, m_bStatusPending = false;
    int m_nRefreshes = 0, m_nStatusUpdates = 0;
    bool m_bTestMods = false, m_bShift = false, m_bCtrl = false;

    // Timers: status (400 ms blink or one 5 s message), refresh while playing, refresh of a
    // growing recording, and the file check re-armed by each check.
    QTimer m_tmStatus, m_tmRefresh, m_tmGrow, m_tmCheck;

    // The form's controls.
    std::vector<QWidget*> m_ctrls;
    QSlider* m_PosSlider = nullptr;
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
};
