#include "MainView.h"

#include "MainOpt.h"
#include "WorkAttach.h"
#include "STLHelper.h"
#include "ViewCmdRules.h"
#include "ViewHost.h"
#include "ViewPlayer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
#include <cstring>

namespace fs = std::filesystem;

namespace {

const char* const kStepTexts[] = {"1 sec", "2 sec", "5 sec", "10 sec", "30 sec", "1 min", "2 min", "5 min", "10 min",
    "30 min", "1 hour", "3 hour", "8 hour"};
const double kStepSecs[] = {1, 2, 5, 10, 30, 60, 120, 300, 600, 1800, 3600, 10800, 28800};

QString TimeText(double sec)
{
    if (!(sec > 0))
        sec = 0;
    const long long ms = llround(sec * 1000);
    return QString::fromStdString(
        FormatStr("%02lld:%02lld:%02lld.%01lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms / 100 % 10));
}

} // namespace

CMainView::CMainView(
    CMainOpt& opts, IViewHost& host, IViewPlayer& player, CWorkFile::LongOp& longOp, bool assistive, QWidget* parent)
    : QWidget(parent), m_opts(opts), m_host(host), m_player(player), m_longOp(longOp), m_bAssistive(assistive)
{
    setObjectName(assistive ? "form182" : "form150");
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    m_tmRefresh.setInterval(150);
    m_tmGrow.setInterval(500);
    m_tmCheck.setSingleShot(true);
    connect(&m_tmStatus, &QTimer::timeout, this, &CMainView::OnStatusTimer);
    connect(&m_tmRefresh, &QTimer::timeout, this, &CMainView::UpdateView);
    connect(&m_tmGrow, &QTimer::timeout, this, &CMainView::UpdateView);
    connect(&m_tmCheck, &QTimer::timeout, this, &CMainView::OnCheckTimer);
    BuildForm();
}

CMainView::~CMainView()
{
    // Nothing may wait for this view once it goes, and no worker may outlive the recording.
    m_requests.CancelAll();
    ClearVideoOuts();
    m_pWorkFile.reset();
    WipePass();
}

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

void CMainView::BuildForm()
{
    auto* top = new QVBoxLayout(this);
    m_stName = new QLabel(this);
    m_stName->setObjectName("name");
    top->addWidget(m_stName);

    auto* times = new QHBoxLayout;
    m_stLength = new QLabel(this);
    m_stLength->setObjectName("ctrl1014");
    m_stTime = new QLabel(this);
    m_stTime->setObjectName("ctrl1030");
    m_stRemain = new QLabel(this);
    m_stRemain->setObjectName("ctrl1017");
    for (QLabel* l : {m_stLength, m_stTime, m_stRemain})
        times->addWidget(l);
    top->addLayout(times);

    m_PosSlider = new QSlider(Qt::Horizontal, this);
    m_PosSlider->setRange(0, 200);
    m_PosSlider->setPageStep(20);
    m_PosSlider->setProperty("ctrlId", 1000);
    m_ctrls.push_back(m_PosSlider);
    connect(m_PosSlider, &QSlider::sliderMoved, this, [this] {
        m_bPosTracking = true;
        UpdateView();
    });
    connect(m_PosSlider, &QSlider::sliderPressed, this, [this] { m_bPosTracking = true; });
    connect(m_PosSlider, &QSlider::sliderReleased, this, [this] {
        if (IsCommandEnabled(1000))
            GoToPoint(false, ShownSec());
        m_bPosTracking = false;
    });
    top->addWidget(m_PosSlider);

    auto* transport = new QHBoxLayout;
    const std::pair<int, const char*> buttons[] = {{32783, "|<"}, {32784, "<<"}, {32780, "Play"}, {32782, "Pause"},
        {32781, "Stop"}, {32785, ">>"}, {32786, ">|"}, {32788, "-"}, {32789, "x1"}, {32787, "+"}};
    for (const auto& [id, text] : buttons) {
        QAbstractButton* b = AddButton(id, text, this);
        transport->addWidget(b);
        if (id == 32780)
            m_btnPlay = b;
    }
    m_StepCombo = new QComboBox(this);
    m_StepCombo->setProperty("ctrlId", 1011);
    for (const char* t : kStepTexts)
        m_StepCombo->addItem(t);
    m_ctrls.push_back(m_StepCombo);
    connect(m_StepCombo, &QComboBox::activated, this,
        [this](int i) { m_opts.SetOptDouble("ViewStepValue", kStepSecs[std::clamp(i, 0, 12)]); });
    transport->addWidget(m_StepCombo);
    m_VolSlider = new QSlider(Qt::Horizontal, this);
    m_VolSlider->setRange(0, 70);
    m_VolSlider->setPageStep(10);
    m_VolSlider->setProperty("ctrlId", 1010);
    m_ctrls.push_back(m_VolSlider);
    transport->addWidget(m_VolSlider);
    top->addLayout(transport);

    auto* chnls = new QHBoxLayout;
    chnls->addWidget(AddButton(32792, "All", this));
    chnls->addWidget(AddButton(1027, "<", this));
    for (int i = 0; i < 8; ++i)
        chnls->addWidget(m_btnPlayCh[size_t(i)] = AddButton(1019 + i, QString::number(i + 1), this));
    chnls->addWidget(AddButton(1028, ">", this));
    auto* joined = new QCheckBox("Mix", this);
    joined->setProperty("ctrlId", 32801);
    connect(joined, &QAbstractButton::clicked, this, [this] { DoCommand(32801, false); });
    m_ctrls.push_back(joined);
    chnls->addWidget(joined);
    top->addLayout(chnls);

    auto* levels = new QGridLayout;
    for (int i = 0; i < 16; ++i) {
        auto* s = new QSlider(Qt::Vertical, this);
        s->setRange(0, 100);
        s->setPageStep(10);
        s->setProperty("ctrlId", 1734 + i);
        m_ChLevSliders[size_t(i)] = s;
        m_ctrls.push_back(s);
        connect(s, &QSlider::sliderReleased, this, [this, i] { OnChLevReleased(i); });
        levels->addWidget(s, 0, i);
    }
    top->addLayout(levels);
    auto* levelBtns = new QHBoxLayout;
    for (const auto& [id, text] :
        {std::pair<int, const char*> {1043, "^"}, {1044, "v"}, {1049, "^"}, {1050, "v"}, {1045, "Reset Level"}})
        levelBtns->addWidget(AddButton(id, text, this));
    top->addLayout(levelBtns);

    auto* status = new QHBoxLayout;
    m_stStatusText = new QLabel(this);
    m_stStatusText->setObjectName("status");
    m_OpProgress = new QProgressBar(this);
    m_OpProgress->hide();
    m_btnCancel = AddButton(1013, "Cancel", this);
    m_btnCancel->hide();
    m_stChnls = new QLabel(this);
    m_stChnls->setObjectName("channels");
    status->addWidget(m_stStatusText);
    status->addWidget(m_OpProgress);
    status->addWidget(m_btnCancel);
    status->addWidget(m_stChnls);
    top->addLayout(status);
}

QWidget* CMainView::Control(int id) const
{
    for (QWidget* w : m_ctrls)
        if (w->property("ctrlId").toInt() == id)
            return w;
    return nullptr;
}

void CMainView::OnInitialUpdate()
{
    m_VolSlider->setValue(std::clamp(int(m_opts.GetOptInt("PlayLevel")), 0, 70));
    std::vector<int32_t> levels = m_opts.GetOptIntArray("PlayChLevPlaying");
    levels.resize(32, 100);
    for (int i = 0; i < 16; ++i)
        m_ChLevSliders[size_t(i)]->setValue(std::clamp(levels[size_t(i)] / 10, 0, 100));
    SelectStepValue();
    HideStatusInfo();
    LoadDocketDef();
    SetRecLvPage(m_nRecLvFirst);
    SelectChnlPage(m_nPlayChFirst);
    m_tmCheck.start(10000);
    UpdateView();
    m_bInitDone = true;
}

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
    if (m_opts.GetOptStr("DocketNota.bak").empty())
        m_opts.SetOptStr("DocketNota.bak", text);
    err.AddPoint("QT570Y855M3MEOB");
    m_host.ErrorBox(err);
}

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

void CMainView::Prot(const std::string& text, bool, bool)
{
    m_host.Prot(text);
}

// ---- the rules' snapshot

int CMainView::GetMaxChnlIndex() const
{
    if (!m_pWorkFile)
        return 7;
    uint32_t mask = m_pWorkFile->nChnlMask;
    if (m_pWorkFile->GetVerLevel() >= 2000) {
        std::vector<CWorkFile::DescChnlBlk> list;
        m_pWorkFile->GetChnlList(list);
        for (const auto& c : list)
            if (c.nIndex >= 0 && c.nIndex < 32)
                mask |= 1u << c.nIndex;
    }
    for (int i = 31; i >= 0; --i)
        if (mask & (1u << i))
            return i;
    return -1;
}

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
    CWorkFile* wf = m_pWorkFile.get();
    if (!wf)
        return s;
    s.open = true;
    s.data = wf->GetEndPos(true) != 0;
    s.growing = wf->bOnline;
    s.openedOnline = m_bOpenedOnline || wf->bOnline;
    s.readOnly = wf->bReadOnly;
    s.serverWritable = wf->bWebEditing;
    s.network = wf->pIFile != nullptr;
    s.signedFile = wf->sign.IsSigned();
    s.bookLoaded = true; // the model is read with the recording
    s.unlocked = wf->bPassword;
    s.version = wf->GetVerLevel();
    s.curSec = wf->play->dCurSec.load();
    s.speed = wf->play->dSpeed.load();
    s.atEnd = s.curSec > wf->GetEndSec(true) - 0.49;
    s.chnlMask = wf->nChnlMask;
    s.chnlCount = wf->nChnlCnt;
    for (int i = 0; i < 32; ++i)
        if (wf->GetVideoPrm(i))
            s.videoMask |= 1u << i;
    s.waitState = wf->nWaitState.load();
    return s;
}

bool CMainView::IsCommandEnabled(int id) const
{
    return CViewCmdRules::IsCommandEnabled(GetViewState(), id);
}

void CMainView::UpdateCmdUI(QObject* root)
{
    const ViewState s = GetViewState();
    for (QAction* a : root->findChildren<QAction*>())
        if (a->property("ctrlId").isValid())
            a->setEnabled(CViewCmdRules::IsCommandEnabled(s, a->property("ctrlId").toInt()));
}

int CMainView::CancelLongOp()
{
    if (m_longOp.nKind.load() == 0)
        return 1;
    if (!m_longOp.bCancellable.load())
        return 0;
    m_longOp.bPause = true;
    const int answer = m_host.MessageBox("Do you want to interrupt the current operation?",
        ViewBox::kYesNo | ViewBox::kIconWarning | ViewBox::kDefButton2);
    m_longOp.bPause = false;
    if (answer == ViewBox::kIdYes) {
        m_longOp.bCancel = true;
        m_longOp.bCancellable = false;
        return 1;
    }
    return m_longOp.bCancel.load() ? 1 : 0;
}

// ---- refresh and status

void CMainView::UpdateView()
{
    ++m_nRefreshes;
    const ViewState s = GetViewState();
    for (QWidget* w : m_ctrls)
        m_BtnCache.Enable(w, CViewCmdRules::IsCommandEnabled(s, w->property("ctrlId").toInt()));
    // During a long operation the wait cursor, but the arrow over the one control that acts.
    if (s.longOpKind != 0) {
        setCursor(Qt::WaitCursor);
        QWidget* active = Control(s.longOpKind == 18 ? 32781 : 1013);
        if (active)
            active->setCursor(s.longOpCancelable || s.longOpKind == 18 ? Qt::ArrowCursor : Qt::WaitCursor);
        m_btnCancel->setVisible(s.longOpKind != 18);
    } else {
        unsetCursor();
        m_btnCancel->hide();
    }
    for (int i = 0; i < 8; ++i) {
        const QString text = QString::number(m_nPlayChFirst + i + 1);
        m_BtnCache.SetText(m_btnPlayCh[size_t(i)], &text);
    }
    CWorkFile* wf = m_pWorkFile.get();
    const QString name = wf ? QString::fromStdString(fs::path(wf->GetWFileName()).filename().string()) : QString();
    m_BtnCache.SetText(m_stName, &name);
    const double end = wf ? wf->GetEndSec(true) : 0;
    const double cur = ShownSec();
    const QString len = wf ? TimeText(end) : QString(), now = wf ? TimeText(cur) : QString(),
                  rest = wf ? TimeText(end - cur) : QString();
    m_BtnCache.SetText(m_stLength, &len);
    m_BtnCache.SetText(m_stTime, &now);
    m_BtnCache.SetText(m_stRemain, &rest);
    const QString chnls = wf ? QString::fromStdString(wf->GetChnlText(false)) : QString();
    m_BtnCache.SetText(m_stChnls, &chnls);
    if (!m_bPosTracking && end > 0)
        m_PosSlider->setValue(int(std::lround(200.0 * std::clamp(cur / end, 0.0, 1.0))));
}

void CMainView::SelectStepValue()
{
    // The entry nearest to the stored step.
    const double step = m_opts.GetOptDouble("ViewStepValue");
    int best = 0;
    for (int i = 1; i < 13; ++i)
        if (std::fabs(kStepSecs[i] - step) < std::fabs(kStepSecs[best] - step))
            best = i;
    m_StepCombo->setCurrentIndex(best);
}

double CMainView::ShownSec() const
{
    if (!m_pWorkFile)
        return 0;
    // While the thumb is dragged the times follow it; the play position moves only on release.
    if (m_bPosTracking)
        return m_pWorkFile->GetEndSec(true) * m_PosSlider->value() / 200.0;
    return m_pWorkFile->play->dCurSec.load();
}

void CMainView::UpdateStatusInfo()
{
    ++m_nStatusUpdates;
    if (m_nStatusMode == kStatusMessage || m_nStatusMode == kStatusProgress)
        return;
    const bool paused = m_pWorkFile && m_pWorkFile->play->bPaused.load();
    m_stStatusText->setText(!m_bPlaying ? "Stopped" : paused ? "Paused" : "Playing");
}

void CMainView::ShowStatusMsg(const std::string& text)
{
    if (text.empty()) {
        HideStatusInfo();
        return;
    }
    m_nStatusMode = kStatusMessage;
    m_stStatusText->setText(QString::fromStdString(text));
    m_tmStatus.setSingleShot(true);
    m_tmStatus.start(5000);
}

void CMainView::HideStatusInfo()
{
    m_tmStatus.stop();
    m_nStatusMode = kStatusWord;
    UpdateStatusInfo();
}

void CMainView::OnStatusTimer()
{
    if (m_nStatusMode == kStatusMessage) {
        ShowStatusMsg({});
        return;
    }
    if (m_nStatusMode != kStatusBlink || !m_bPlaying || m_bAssistive)
        return;
    m_stStatusText->setVisible(!m_stStatusText->isVisible());
}

void CMainView::OnCheckTimer()
{
    // A long operation owns the file until it ends; it re-arms the check then.
    if (m_longOp.nKind.load() != 0) {
        m_tmCheck.start(10000);
        return;
    }
    const bool saved = CheckSaveFile(0);
    m_tmCheck.start(saved ? 10000 : 60000);
}

// ---- play, positions, pages

bool CMainView::StartPlay(double speed, bool reverse, bool foot)
{
    if (!m_pWorkFile || m_bPlaying)
        return false;
    if (!m_player.StartPlay(*m_pWorkFile, speed, reverse, foot))
        return false;
    m_bPlaying = true;
    m_nRebuilds.fill(0);
    m_tmRefresh.start();
    m_nStatusMode = kStatusBlink;
    m_tmStatus.setSingleShot(false);
    m_tmStatus.start(400);
    UpdateStatusInfo();
    return true;
}

void CMainView::StopPlay()
{
    if (!m_bPlaying)
        return;
    if (m_pWorkFile)
        m_player.StopPlay(*m_pWorkFile);
    m_bPlaying = false;
    m_tmRefresh.stop();
    m_stStatusText->setVisible(true);
    HideStatusInfo();
}

void CMainView::GoToPoint(bool relative, double sec)
{
    if (m_pWorkFile)
        m_player.GoTo(*m_pWorkFile, relative, sec);
}

void CMainView::OnChLevReleased(int row)
{
    std::vector<int32_t> levels = m_opts.GetOptIntArray("PlayChLevPlaying");
    levels.resize(32, 100);
    // Slider steps of ten percent; a channel never goes fully silent by its level.
    const int32_t level = std::max(10, m_ChLevSliders[size_t(row)]->value() * 10);
    int32_t& slot = levels[size_t(m_nRecLvFirst + row)];
    if (slot == level)
        return;
    slot = level;
    m_opts.SetOptIntArray("PlayChLevPlaying", levels.data(), 32);
    if (m_pWorkFile) {
        std::array<int, 32> l {};
        std::copy(levels.begin(), levels.end(), l.begin());
        m_player.SetChLevPlaying(*m_pWorkFile, l.data());
    }
}

void CMainView::SelectChnlPage(int first)
{
    m_nPlayChFirst = std::clamp(first / 8 * 8, 0, 24);
}

void CMainView::SetRecLvPage(int first)
{
    m_nRecLvFirst = first >= 16 ? 16 : 0;
}

std::string CMainView::GetTitleText() const
{
    if (!m_pWorkFile)
        return {};
    std::string t = fs::path(m_pWorkFile->GetWFileName()).filename().string();
    if (m_pWorkFile->bOnline)
        t += " (Listen-only)";
    else if (m_pWorkFile->bReadOnly && !m_pWorkFile->bWebEditing)
        t += " (Read-only)";
    return t;
}

// ---- closing and the file check

bool CMainView::CheckSaveFile(int ask)
{
    CWorkFile* wf = m_pWorkFile.get();
    if (!wf || !wf->IsModified() || wf->bOnline)
        return true;
    if (ask) {
        const int a = m_host.MessageBox(FormatStr("Save changes to %s?", wf->GetWFileName().c_str()),
            ViewBox::kYesNoCancel | ViewBox::kIconQuestion);
        if (a == ViewBox::kIdCancel)
            return false;
        if (a == ViewBox::kIdNo)
            return true;
    }
    if (wf->SaveWFile())
        return true;
    g_MessErr.AddPoint("8RB3KQ7ZS2VN4WD");
    m_host.ErrorBox(g_MessErr);
    return false;
}

void CMainView::ClearVideoOuts()
{
    CloseVideoFrames();
    for (auto& out : m_VideoOuts)
        if (out)
            out->Stop();
    if (m_pWorkFile) {
        std::lock_guard<std::recursive_mutex> l(m_pWorkFile->csVideoTabl);
        m_pWorkFile->videoOut.fill(nullptr);
    }
    for (auto& out : m_VideoOuts)
        out.reset();
}

void CMainView::CloseFile(int, int, int)
{
    if (!m_pWorkFile)
        return;
    StopPlay();
    m_tmGrow.stop();
    // Workers waiting for an answer are let go before the work file joins them.
    m_requests.CancelAll();
    ClearVideoOuts();
    m_pWorkFile.reset();
    m_requests.Reopen();
    m_bWebEdit = false;
    m_host.UpdateTitle();
    UpdateView();
}

void CMainView::WipePass()
{
    explicit_bzero(m_strReopenPass.data(), m_strReopenPass.size());
    m_strReopenPass.clear();
    m_bReopenPass = false;
}
