/*
 * Builds the player view's form, wires its controls to commands and gathers the view's scattered
 * state into the one snapshot by which commands are judged. A button's click goes to DoCommand,
 * while IsCommandEnabled and UpdateCmdUI pass the result of GetViewState to CViewCmdRules. The
 * order of calls matters: the constructor builds the form, OnInitialUpdate fills it from the
 * options and starts the file check, OnDestroy closes the recording and saves the options, and the
 * destructor only releases. The open recording, m_pWorkFile, may be null, and the code here tests
 * it before reading from it. A long operation is steered only through the flags in m_longOp.
 */
#include "MainView.h"

#include "UiStrings.h"
#include "ImDiscStrings.h"

#include "LongOpRun.h"
#include "WebEditMgr.h"
#include "ExportDialogs.h"

#include "MainOpt.h"
#include "WorkAttach.h"
#include "STLHelper.h"
#include "StringTable.h"
#include "CommandTable.h"
#include "SliderCtrlEx.h"
#include "ViewCmdRules.h"
#include "ViewHost.h"
#include "ViewPlayer.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSocketNotifier>
#include <QToolButton>

#include <cmath>
#include <filesystem>
#include <cstring>

namespace fs = std::filesystem;

namespace {

// The step values, their texts in the program's string table.
const StrTableEntry kStepTexts[] = {{62950, "1 sec", "1 s"}, {62951, "2 sec", "2 s"}, {62952, "5 sec", "5 s"},
    {62953, "10 sec", "10 s"}, {62954, "30 sec", "30 s"}, {62955, "1 min", "1 min"}, {62956, "2 min", "2 min"},
    {62957, "5 min", "5 min"}, {62958, "10 min", "10 min"}, {62959, "30 min", "30 min"}, {62960, "1 hour", "1 heure"},
    {62961, "3 hour", "3 heures"}, {62962, "8 hour", "8 heures"}};
// The call in the initialiser is what counts, not the value: it registers the texts that BuildForm
// then looks up by id.
const bool kStepTextsRegistered = RegisterStringTable(kStepTexts, std::size(kStepTexts));
// Seconds for the entries of kStepTexts, in the same order: index 5 is "1 min" and 60. BuildForm
// pairs the two by index and counts by kStepTexts, so an entry added to one needs its partner in
// the other.
const double kStepSecs[] = {1, 2, 5, 10, 30, 60, 120, 300, 600, 1800, 3600, 10800, 28800};

} // namespace

// Keeps references to the options, host, player and long operation, so all four must outlive the
// view. The timers are only configured and connected here; none of them is started.
CMainView::CMainView(
    CMainOpt& opts, IViewHost& host, IViewPlayer& player, CWorkFile::LongOp& longOp, bool assistive, QWidget* parent)
    : QWidget(parent), m_opts(opts), m_host(host), m_player(player), m_longOp(longOp), m_bAssistive(assistive)
{
    setObjectName(assistive ? "form182" : "form150");
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    m_tmRefresh.setInterval(150);
    m_tmGrow.setInterval(500);
    // Single shot, so a check that takes long, or waits on a question, is not followed by another
    // until the timer is started again.
    m_tmCheck.setSingleShot(true);
    connect(&m_tmStatus, &QTimer::timeout, this, &CMainView::OnStatusTimer);
    connect(&m_tmRefresh, &QTimer::timeout, this, &CMainView::UpdateView);
    connect(&m_tmGrow, &QTimer::timeout, this, &CMainView::UpdateView);
    connect(&m_tmCheck, &QTimer::timeout, this, &CMainView::OnCheckTimer);
    connect(&m_tmSndImg, &QTimer::timeout, this, [this] { m_SndImg.RestartDue(CWorkSndImg::TickMs()); });
    BuildForm();
}

// Saves nothing: OnDestroy has to run first if the options are to be written.
CMainView::~CMainView()
{
    // Nothing may wait for this view once it goes, and no worker may outlive the recording.
    m_expRun.reset();
    m_requests.CancelAll();
    ClearVideoOuts();
    CloseSoundImage();
    m_pWorkFile.reset();
    WipePass();
}

// Makes a push button whose id serves three ends: the "ctrlId" property that Control searches, the
// object name, and the command its click runs. The parent widget owns the button; m_ctrls only
// points to it. Ids 1019 to 1026, the eight channel buttons, pass byMouse as true to DoCommand.
QAbstractButton* CMainView::AddButton(int id, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setProperty("ctrlId", id);
    b->setObjectName(QString("ctrl%1").arg(id));
    b->setFocusPolicy(Qt::TabFocus);
    const bool mouse = id >= 1019 && id <= 1026;
    connect(b, &QAbstractButton::clicked, this, [this, id, mouse] { DoCommand(id, mouse); });
    m_ctrls.push_back(b);
    return b;
}

// Creates the controls as children of the view, which deletes them. Those that act on input get a
// "ctrlId" and enter m_ctrls; the labels made here have an object name only, so Control does not
// find them. The layout calls come last, when the controls they place exist.
void CMainView::BuildForm()
{
    // Every control sits where the form's geometry puts it (ApplyLayout); the groups first, so
    // that their members lie above them.
    BuildPanels();
    m_stName = new QLabel(this);
    m_stName->setObjectName("name");
    m_stLength = new QLabel(this);
    m_stLength->setObjectName("ctrl1014");
    m_stTime = new QLabel(this);
    m_stTime->setObjectName("ctrl1030");
    m_stRemain = new QLabel(this);
    m_stRemain->setObjectName("ctrl1017");

    m_PosSlider = new CSliderCtrlEx(Qt::Horizontal, this);
    m_PosSlider->setObjectName("ctrl1000");
    m_PosSlider->setRange(0, 200);
    m_PosSlider->setPageStep(20);
    m_PosSlider->setProperty("ctrlId", 1000);
    m_ctrls.push_back(m_PosSlider);
    // The handle dragged, or a click beside it that jumps there and follows the mouse.
    connect(m_PosSlider, &QSlider::sliderMoved, this, [this] { OnPosSliderScroll(TB_THUMBTRACK); });
    // From the press on, before any movement, ShownSec reads the thumb instead of the play
    // position.
    connect(m_PosSlider, &QSlider::sliderPressed, this, [this] { m_bPosTracking = true; });
    connect(m_PosSlider, &QSlider::sliderReleased, this, [this] { OnPosSliderScroll(TB_ENDTRACK); });
    connect(m_PosSlider, &CSliderCtrlEx::scrollNotify, this, [this](int code, int) { OnPosSliderScroll(code); });

    const std::pair<int, const char*> buttons[] = {{Cmd::kHome, "|<"}, {Cmd::kLeft, "<<"}, {Cmd::kPlay, "Play"},
        {Cmd::kPause, "Pause"}, {Cmd::kStop, "Stop"}, {Cmd::kRight, ">>"}, {Cmd::kEnd, ">|"}, {Cmd::kSlower, "-"},
        {Cmd::kNormalSpeed, "x1"}, {Cmd::kFaster, "+"}};
    for (const auto& [id, text] : buttons) {
        QAbstractButton* b = AddButton(id, text, this);
        if (id == Cmd::kPlay)
            m_btnPlay = b;
    }
    m_StepCombo = new QComboBox(this);
    m_StepCombo->setObjectName("ctrl1011");
    m_StepCombo->setProperty("ctrlId", 1011);
    (void)kStepTextsRegistered;
    // The seconds travel as the item's data, so the chosen step can be read without parsing its
    // translated text.
    for (size_t i = 0; i < std::size(kStepTexts); ++i)
        m_StepCombo->addItem(UiText(kStepTexts[i].id), kStepSecs[i]);
    m_ctrls.push_back(m_StepCombo);
    // Qt emits activated only for a choice by the user, so selecting an entry from code does not
    // come back as a change of the step.
    connect(m_StepCombo, &QComboBox::activated, this, &CMainView::OnStepValueChange);
    m_VolSlider = new QSlider(Qt::Horizontal, this);
    m_VolSlider->setObjectName("ctrl1010");
    m_VolSlider->setRange(0, 100);
    m_VolSlider->setPageStep(10);
    m_VolSlider->setInvertedAppearance(true); // full volume at the top, at position 0
    m_VolSlider->setProperty("ctrlId", 1010);
    m_ctrls.push_back(m_VolSlider);
    // Qt emits actionTriggered before the slider's value has taken the new position. The queued
    // call runs after that, so OnVolumeMoved finds the new value. Setting the slider from code
    // does not emit this signal.
    connect(m_VolSlider, &QSlider::actionTriggered, this,
        [this] { QMetaObject::invokeMethod(this, &CMainView::OnVolumeMoved, Qt::QueuedConnection); });

    AddButton(Cmd::kPlayAll, UiText(ViewForm::kAllText), this);
    AddButton(1027, "<", this);
    for (int i = 0; i < 8; ++i)
        m_btnPlayCh[size_t(i)] = AddButton(1019 + i, QString::number(i + 1), this);
    AddButton(1028, ">", this);
    auto* joined = new QCheckBox(UiText(ViewForm::kMixText), this);
    joined->setObjectName(QString("ctrl%1").arg(Cmd::kJoined));
    joined->setProperty("ctrlId", Cmd::kJoined);
    // Qt emits clicked for the user's action but not for setChecked, so showing the state from
    // code does not run the command again.
    connect(joined, &QAbstractButton::clicked, this, [this] { DoCommand(Cmd::kJoined, false); });
    m_ctrls.push_back(joined);

    for (int i = 0; i < 16; ++i) {
        auto* s = new QSlider(Qt::Horizontal, this);
        s->setObjectName(QString("ctrl%1").arg(1734 + i));
        s->setRange(0, 100);
        s->setPageStep(10);
        s->setProperty("ctrlId", 1734 + i);
        m_ChLevSliders[size_t(i)] = s;
        m_ctrls.push_back(s);
        // Acts on release, so a drag stores one level and not every position passed. The captured
        // i is the row on the form, not the channel.
        connect(s, &QSlider::sliderReleased, this, [this, i] { OnChLevReleased(i); });
    }
    for (const auto& [id, text] : {std::pair<int, const char*> {1043, "^"}, {1044, "v"}, {1049, "^"}, {1050, "v"}})
        AddButton(id, text, this);
    AddButton(1045, UiText(ViewForm::kResetText), this);

    BuildPlayControls();
    m_stStatusText = new QLabel(this);
    m_stStatusText->setObjectName("status");
    m_OpProgress = new QProgressBar(this);
    m_OpProgress->hide();
    m_btnCancel = AddButton(1013, UiText(UiStr::kCancel), this);
    m_btnCancel->hide();
    m_stChnls = new QLabel(this);
    m_stChnls->setObjectName("channels");
    BuildFormLayout();
    ApplyLayout();
}

// Searches in order of creation and returns the first match, or null for an unknown id.
QWidget* CMainView::Control(int id) const
{
    for (QWidget* w : m_ctrls)
        if (w->property("ctrlId").toInt() == id)
            return w;
    return nullptr;
}

// Runs once after construction, with the options already loaded. SetFootCtrl only stores its
// pointer, so the foot control must be set before this call to be connected here.
void CMainView::OnInitialUpdate()
{
    SetVolSlider(m_opts.GetOptInt("PlayLevel"));
    SelectStepValue();
    InitLayout();
    HideStatusInfo();
    LoadDocketDef();
    SetRecLvPage(m_nRecLvFirst);
    SelectChnlPage(m_nPlayChFirst);
    if (m_opts.GetOptBool("FCEnable"))
        ConnectFootCtrl(true);
    // Starts the first file check; later ones depend on the check arming the timer again.
    m_tmCheck.start(10000);
    UpdateView();
    NameControls();
    m_bInitDone = true;
}

// Parses into a local definition, so a failure halfway cannot leave m_DocketDef partly
// overwritten.
void CMainView::LoadDocketDef()
{
    const std::string text = m_opts.GetOptStr("DocketNota");
    CMessError err;
    CHvkDockDef def;
    if (def.FromXml(text.c_str(), true, &err)) {
        m_DocketDef.Copy(&def);
        return;
    }
    // A definition this version cannot read (another edition's, a damaged value) stays as the
    // user left it: it is kept once beside the option and the defaults are used in memory only.
    m_DocketDef.SetDefaults();
    // Only an empty backup is filled, so a later unreadable text does not replace the first one
    // kept. The option itself is left alone, which means the next load meets the same text and
    // reports it again.
    if (m_opts.GetOptStr("DocketNota.bak").empty())
        m_opts.SetOptStr("DocketNota.bak", text);
    err.AddPoint("QT570Y855M3MEOB");
    m_host.ErrorBox(err);
}

// The check timer stops first so that no file check starts during the close. The options are saved
// after the close, so that what closing changes in them is included. A failed save is shown but
// does not hold up the exit.
void CMainView::OnDestroy()
{
    Prot("CMainView: OnDestroy>>", true, false);
    m_tmCheck.stop();
    CloseFile(0, 0, 1);
    // Options that were never read, or were just replaced by an import, are not written over.
    if (m_host.OptionsLoaded() && !m_host.NoSaveOnExit()) {
        CMessError err;
        if (!m_host.SaveOptions(&err)) {
            err.AddPoint("VUPETSV3MR87LWT");
            m_host.ErrorBox(err);
        }
    }
    Prot("CMainView: OnDestroy<<", true, false);
}

// Both flags are ignored: the text goes to the host at once.
void CMainView::Prot(const std::string& text, bool, bool)
{
    m_host.Prot(text);
}

// ---- the rules' snapshot

int CMainView::GetMaxChnlIndex() const
{
    // Without a recording the answer covers one page of eight channel buttons, indexes 0 to 7.
    if (!m_pWorkFile)
        return 7;
    uint32_t mask = m_pWorkFile->nChnlMask;
    // VersionNumber is major * 100 + minor, so this means format 20.00 and later, where channels
    // that are described but not in the mask count too. The range test below keeps the shift
    // within 32 bits.
    if (VersionNumber() >= 2000) {
        std::vector<CWorkFile::DescChnlBlk> list;
        m_pWorkFile->GetChnlList(list);
        for (const auto& c : list)
            if (c.nIndex >= 0 && c.nIndex < 32)
                mask |= 1u << c.nIndex;
    }
    // Finds the highest set bit: a mask of 0x05 gives 2. An empty mask gives -1, which callers
    // must expect.
    for (int i = 31; i >= 0; --i)
        if (mask & (1u << i))
            return i;
    return -1;
}

// Fills the fields that hold without a recording first and returns early when none is open,
// leaving the others at their ViewState defaults. The atomics are read one by one, so a value may
// move on while the snapshot is taken.
ViewState CMainView::GetViewState() const
{
    ViewState s;
    s.playing = m_bPlaying;
    s.playChFirst = m_nPlayChFirst;
    s.recLvFirst = m_nRecLvFirst;
    s.longOpKind = m_longOp.nKind.load();
    s.longOpCancelable = m_longOp.bCancellable.load();
    s.fontNoteUse = m_opts.GetOptBool("ViewFontNoteUse");
    s.securEnab = m_opts.GetOptBool("SecurEnab");
    s.webEdit = m_bWebEdit;
    s.waveDevice = m_host.WaveOutCount() > 0;
    s.maxChnlIndex = GetMaxChnlIndex();
    s.volumeUsable = m_WDevPrm.IsMDevUsed() && m_Mixer && m_Mixer->HasVolume(0, kWaveLine);
    s.services = InstalledServices();
    // Highlight colours need at least 16 bits a pixel.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        s.display16 = screen->depth() >= 16;
    CWorkFile* wf = m_pWorkFile.get();
    if (!wf)
        return s;
    s.open = true;
    s.data = wf->GetEndPos(true) != 0;
    s.growing = wf->bOnline;
    // Stays true after the recording has stopped growing, unlike growing above.
    s.openedOnline = m_bOpenedOnline || wf->bOnline;
    s.readOnly = wf->bReadOnly;
    s.serverWritable = wf->bWebEditing;
    s.network = wf->pIFile != nullptr;
    // The server editing service knows where the server edits this recording.
    s.editAddress = s.network && m_export.web && !m_export.web->EditUrl(*wf).empty();
    s.signedFile = wf->sign.IsSigned();
    s.bookLoaded = true; // the model is read with the recording
    s.autoBooks = wf->book.HasEvents != 0;
    s.unlocked = wf->bPassword;
    s.version = VersionNumber();
    s.curSec = wf->play->dCurSec.load();
    s.speed = wf->play->dSpeed.load();
    // The last 0.49 s count as the end: with an end of 60 s, 59.52 is at the end and 59.50 is not.
    // An end and a position of 0 also give true.
    s.atEnd = s.curSec > wf->GetEndSec(true) - 0.49;
    s.chnlMask = wf->nChnlMask;
    s.chnlCount = wf->nChnlCnt;
    for (int i = 0; i < 32; ++i)
        if (wf->GetVideoPrm(i))
            s.videoMask |= 1u << i;
    s.waitState = wf->nWaitState.load();
    s.cadBusy = wf->play->bCadRunning.load();
    s.selection = wf->bPlaySel;
    return s;
}

// Adds the view's own services to the host's bits. It is worked out anew for each snapshot, so a
// service set or removed shows at the next judgement without any notice.
uint32_t CMainView::InstalledServices() const
{
    uint32_t s = m_host.InstalledServices();
    // An export needs both the engine and the dialogs; the bits for single kinds are added only on
    // top of that.
    if (m_export.engine && m_export.dialogs) {
        s |= CmdSvc::kExport;
        const std::pair<ExportDlg, uint32_t> kinds[] = {{ExportDlg::Cdda, CmdSvc::kExportCdDlg},
            {ExportDlg::Pdf, CmdSvc::kExportPdfDlg}, {ExportDlg::Mp4, CmdSvc::kExportMp4Dlg}};
        for (const auto& [kind, bit] : kinds)
            if (m_export.dialogs->Offers(kind))
                s |= bit;
    }
    if (m_export.web)
        s |= CmdSvc::kWebEdit;
    if (m_pHistDlg)
        s |= CmdSvc::kBookHistory;
    if (m_pFootCtrl)
        s |= CmdSvc::kFootCtrl;
    if (m_pPanes && InstalledPaneFactory())
        s |= CmdSvc::kPanes;
    return s;
}

// Takes a full snapshot per call; to judge many commands, UpdateCmdUI shares one.
bool CMainView::IsCommandEnabled(int id) const
{
    return CViewCmdRules::IsCommandEnabled(GetViewState(), id);
}

// Looks through the actions at any depth below root and judges them against the same snapshot.
// Actions without a "ctrlId" keep their state.
void CMainView::UpdateCmdUI(QObject* root)
{
    const ViewState s = GetViewState();
    for (QAction* a : root->findChildren<QAction*>())
        if (a->property("ctrlId").isValid())
            a->setEnabled(CViewCmdRules::IsCommandEnabled(s, a->property("ctrlId").toInt()));
}

// Returns 1 when nothing runs or the operation is to be cancelled, 0 when it goes on. It only sets
// flags and does not wait for the operation to end.
int CMainView::CancelLongOp()
{
    if (m_longOp.nKind.load() == 0)
        return 1;
    if (!m_longOp.bCancellable.load())
        return 0;
    // Asks the operation to hold while the question is open; the flag is lifted after either
    // answer, or the operation would stay paused.
    m_longOp.bPause = true;
    std::string question = "Do you want to interrupt the current operation?";
    // A write-once disc that is being burnt cannot be used after an interrupt.
    if (m_pWorkFile && m_pWorkFile->nWriteOnce.load() == 1)
        question += "\r\n\r\n" + DiscUiText(60607).toStdString();
    const int answer = m_host.MessageBox(question, ViewBox::kYesNo | ViewBox::kIconWarning | ViewBox::kDefButton2);
    m_longOp.bPause = false;
    if (answer == ViewBox::kIdYes) {
        m_longOp.bCancel = true;
        // Cleared so that the user is not asked a second time while the operation winds down.
        m_longOp.bCancellable = false;
        return 1;
    }
    // The cancel flag may have been set elsewhere while the box was open, so a "No" can still give
    // 1.
    return m_longOp.bCancel.load() ? 1 : 0;
}

// ---- refresh and status

double CMainView::ShownSec() const
{
    if (!m_pWorkFile)
        return 0;
    // While the thumb is dragged the times follow it; the play position moves only on release.
    if (m_bPosTracking)
        return GetSliderSec();
    return m_pWorkFile->play->dCurSec.load();
}

// One timer serves two modes: in message mode its first tick ends the message, in blink mode each
// tick flips the play icon.
void CMainView::OnStatusTimer()
{
    if (m_nStatusMode == kStatusMessage) {
        ShowStatusMsg({});
        return;
    }
    if (m_nStatusMode != kStatusBlink || !m_bPlaying || m_bAssistive)
        return;
    // The play icon blinks; a paused play keeps it still.
    const bool paused = m_pWorkFile && m_pWorkFile->play->bPaused.load();
    // While paused the icon is forced on, so a pause that falls in the hidden half of a blink does
    // not leave it invisible.
    m_stIconPlay->setVisible(paused || !m_stIconPlay->isVisible());
}

// ---- play, positions, pages

void CMainView::OnChLevReleased(int row)
{
    std::vector<int32_t> levels = m_opts.GetOptIntArray("PlayChLevPlaying");
    // A short or empty stored list is filled up with 100 %, so the index below always finds a slot
    // for a channel under 32.
    levels.resize(32, 100);
    const int32_t level = GetChLevFromSlider(row);
    // The row counts from the first channel of the shown page: with m_nRecLvFirst at 16, row 3 is
    // channel index 19. The sum must stay below 32.
    int32_t& slot = levels[size_t(m_nRecLvFirst + row)];
    if (slot == level)
        return;
    slot = level;
    // Stored even without a recording. With one open, the player is then given all 32 levels, not
    // just the changed one.
    m_opts.SetOptIntArray("PlayChLevPlaying", levels.data(), 32);
    if (m_pWorkFile) {
        std::array<int, 32> l {};
        std::copy(levels.begin(), levels.end(), l.begin());
        m_player.SetChLevPlaying(*m_pWorkFile, l.data());
    }
}

std::string CMainView::GetTitleText() const
{
    if (!m_pWorkFile)
        return {};
    std::string t = fs::path(m_pWorkFile->GetWFileName()).filename().string();
    // At most one suffix is added, and "Listen-only" wins over "Read-only". A read-only recording
    // that is being edited on the server gets neither.
    if (m_pWorkFile->bOnline)
        t += " (Listen-only)";
    else if (m_pWorkFile->bReadOnly && !m_pWorkFile->bWebEditing)
        t += " (Read-only)";
    return t;
}

// Overwrites the characters before clearing, because clear alone leaves them in the buffer and
// sets the size to 0. explicit_bzero is used since a plain memset on memory about to be dropped
// may be optimised away.
void CMainView::WipePass()
{
    explicit_bzero(m_strReopenPass.data(), m_strReopenPass.size());
    m_strReopenPass.clear();
    m_bReopenPass = false;
}
