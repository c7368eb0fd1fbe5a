// The player view's refresh: times, transport buttons, volume, the play level and the channel
// levels, the selection display; the status area (play icons, action text, messages) and the
// progress of long operations.
#include "MainView.h"

#include "UiStrings.h"

#include "DebugProtText.h"
#include "DockPane.h"
#include "DpiInfo.h"
#include "FileInfoText.h"
#include "MainOpt.h"
#include "SliderCtrlEx.h"
#include "STLHelper.h"
#include "TimeText.h"
#include "ViewCmdRules.h"
#include "ViewHost.h"
#include "ViewLayout.h"
#include "WndFunctions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QToolBar>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

using namespace ViewForm;

namespace {

// Used by HoldLevel alone, so the play level's text and the channel values fall at the same pace;
// the bars themselves are redrawn without it.
constexpr uint64_t kLevelHoldMs = 500;
// An operation that ends within this time shows no progress bar, unless OnProgress is called with
// a nonzero now.
constexpr uint64_t kProgressDelayMs = 500;

QIcon MakeViewIcon(int id);

// The pictures of the transport buttons and status icons, by their image numbers: each made
// once (the refresh asks for them every tick, and the button cache compares icons by key).
QIcon ViewIcon(int id)
{
    // The map has no lock, so icons may be asked for on the GUI thread only. An icon from the
    // style is kept like the program's own and is not made again later.
    static std::map<int, QIcon> made;
    auto it = made.find(id);
    if (it == made.end())
        it = made.emplace(id, MakeViewIcon(id)).first;
    return it->second;
}

// Image numbers missing from the switch, such as 379 and 380 for the play button, keep the play
// picture set before it. Paired numbers, such as 365 and 366, share one style picture, so the
// enabled and disabled state look alike in shape when the own images are absent.
QIcon MakeViewIcon(int id)
{
    // The program's own image set, where it has the picture; else the style's.
    const QIcon own = FindIconResource(id);
    if (!own.isNull())
        return own;
    QStyle::StandardPixmap sp = QStyle::SP_MediaPlay;
    switch (id) {
    case 362:
    case 363:
    case 364: sp = QStyle::SP_MediaPause; break;
    case 365:
    case 366: sp = QStyle::SP_MediaStop; break;
    case 375:
    case 376: sp = QStyle::SP_MediaSkipBackward; break;
    case 377:
    case 378: sp = QStyle::SP_MediaSkipForward; break;
    case 371:
    case 372:
    case 367:
    case 369: sp = QStyle::SP_MediaSeekBackward; break;
    case 373:
    case 374:
    case 368:
    case 370: sp = QStyle::SP_MediaSeekForward; break;
    case 337: sp = QStyle::SP_ComputerIcon; break;
    case 395: sp = QStyle::SP_BrowserReload; break;
    case 411:
    case 412: sp = QStyle::SP_ArrowDown; break;
    case 413:
    case 414: sp = QStyle::SP_ArrowUp; break;
    case 415:
    case 416: sp = QStyle::SP_DialogYesButton; break;
    case 417:
    case 418: sp = QStyle::SP_DialogNoButton; break;
    default: break;
    }
    return QApplication::style()->standardIcon(sp);
}

// Decides whether clock times can be shown at all: ShowTimes and UpdateSelDisplay ask it before
// they turn a position into a time of day.
bool HasTimeRecords(CWorkFile& wf)
{
    std::vector<BookTime> days;
    wf.book.GetRecordDays(&days);
    return !days.empty();
}

// The parent owns the label and deletes it, so callers keep a plain pointer.
QLabel* NewLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}

} // namespace

void CMainView::BuildPlayControls()
{
    // The statics of the form's panels are the layout's; the play position and level are ours.
    m_stPosition = NewLabel(this, "ctrl1012");
    m_stPlayLevel = NewLabel(this, "ctrl1015");
    m_stPlayLevelText = NewLabel(this, "ctrl1018");
    // A control that the form lacks, or that is no QLabel, gives a null pointer here. Code that
    // uses such a label directly must test it first, as DrawMeter does.
    m_stRecLevels = qobject_cast<QLabel*>(FormCtrl(kRecLv1Bmp));
    m_stSelBgn = qobject_cast<QLabel*>(FormCtrl(kSelBgnText));
    m_stSelEnd = qobject_cast<QLabel*>(FormCtrl(kSelEndText));
    m_stSelSize = qobject_cast<QLabel*>(FormCtrl(kSelSizeText));
    m_stAction = qobject_cast<QLabel*>(FormCtrl(kActionLabel));
    m_stIconPlay = NewLabel(this, "iconPlay");
    m_stIconVideo = NewLabel(this, "iconVideo");
    m_stIconPause = NewLabel(this, "iconPause");
    // The form's layout puts the icons after the action word.
    for (QLabel* l : {m_stIconPlay, m_stIconVideo, m_stIconPause})
        l->hide();
    // The bar is made once, in the size the layout gives at this moment; ShowPlayLevel only
    // fetches pictures from it afterwards.
    m_playLevelSize = m_layout.Rect(kPlayLevel).size();
    m_PlayLevelBar.Create(m_playLevelSize, false, CLevelBar::kOutputLevel, 3);
}

// Milliseconds for the level holds and the progress delay, from m_clock when one is set. Callers
// subtract an earlier value without sign, so the clock must never run backwards; steady_clock
// keeps that rule even when the system time is changed.
uint64_t CMainView::NowMs() const
{
    if (m_clock)
        return m_clock();
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---- the refresh

void CMainView::UpdateView()
{
    ++m_nRefreshes;
    m_refreshedWidth = width();
    PublishLogState();
    // One snapshot serves the controls, times, transport buttons, volume and sliders, so they
    // agree within a refresh. UpdateSelDisplay takes no snapshot and asks for its command states
    // itself.
    const ViewState s = GetViewState();
    for (QWidget* w : m_ctrls)
        m_BtnCache.Enable(w, CViewCmdRules::IsCommandEnabled(s, w->property("ctrlId").toInt()));
    // During a long operation the wait cursor, but the arrow over the one control that acts.
    if (s.longOpKind != 0) {
        setCursor(Qt::WaitCursor);
        // Kind 18 points the user to the Stop control and hides m_btnCancel; the other kinds use
        // control 1013, which gets the arrow only while the operation can be cancelled.
        if (QWidget* active = Control(s.longOpKind == 18 ? Cmd::kStop : 1013))
            active->setCursor(s.longOpCancelable || s.longOpKind == 18 ? Qt::ArrowCursor : Qt::WaitCursor);
        m_btnCancel->setVisible(s.longOpKind != 18);
    } else {
        unsetCursor();
        m_btnCancel->hide();
    }
    CWorkFile* wf = m_pWorkFile.get();
    const QString name = wf ? QString::fromStdString(fs::path(wf->GetWFileName()).filename().string()) : QString();
    m_BtnCache.SetText(m_stName, &name);
    // The channels' names, cut to the room there is; the tip names them all.
    const QString chnls = wf ? QString::fromStdString(wf->GetChnlText(false)) : QString();
    // Cut anew at each refresh because the label's width may have changed. The comparison with the
    // full text below then tells whether a tip is needed.
    const QString shownChnls = m_stChnls->fontMetrics().elidedText(chnls, Qt::ElideRight, m_stChnls->width());
    m_BtnCache.SetText(m_stChnls, &shownChnls);
    m_stChnls->setToolTip(shownChnls == chnls ? QString() : chnls);
    ShowTimes(s);
    ShowTransport(s);
    ShowVolume(s);
    ShowPlayLevel();
    ShowChnlSliders(s);
    ShowRecLevels();
    if (m_opts.GetOptBool("ViewShowSelect"))
        UpdateSelDisplay();
    if (IDockPane* pane = SndImgPane())
        pane->Refresh();
    // Comes last, when the view's own displays are already up to date.
    m_host.PassOn(Msg::CompactRefresh, 0, 0);
}

// Without a work file the four texts stay empty, which clears their labels, and the slider goes to
// 0 with no selection band.
void CMainView::ShowTimes(const ViewState& s)
{
    CWorkFile* wf = m_pWorkFile.get();
    QString len, pos, rest, clock;
    if (wf) {
        // The size is read once per refresh; an unreadable one shows as "???".
        uint64_t size = 0;
        CMessError quiet(1);
        const std::string sizeText = wf->GetFileSize(&size, &quiet) ? GetSizeText(int64_t(size)) : "???";
        const double end = wf->GetEndSec(true);
        len = QString::fromStdString(LoadStr(kLengthFormat, SecToTimeText(end, 0, 4).c_str(), sizeText.c_str()));
        const double cur = ShownSec();
        pos = QString::fromStdString(SecToTimeText(cur, 1, 8) + " ");
        // A position past the end counts as the end, so the remaining time never turns negative
        // behind its minus sign.
        rest = QString::fromStdString("-" + SecToTimeText(std::max(0.0, end - cur), 1, 8) + " ");
        uint64_t t = 0;
        // Three outcomes: a recording without time records says that the time is not available, a
        // position with a known time shows it, and a position for which none is found leaves the
        // label empty.
        if (!HasTimeRecords(*wf))
            clock = UiText(kNotAvailableText);
        else if (GetBookItemAtPos(&t))
            clock = QString::fromStdString(FileTimeToText(t, FTT_DATE | FTT_TIME | FTT_NOLOCAL));
    }
    m_BtnCache.SetText(m_stLength, &len);
    m_BtnCache.SetText(m_stPosition, &pos);
    m_BtnCache.SetText(m_stRemain, &rest);
    m_BtnCache.SetText(m_stTime, &clock);
    // While the user drags the slider its position is theirs; setting it here would pull it back
    // at each refresh.
    if (!m_bPosTracking)
        m_PosSlider->setValue(wf ? SecToSlider(s.curSec) : 0);
    // The selected part of the recording as a band in the slider's groove.
    if (wf && s.selection)
        m_PosSlider->SetSelection(SecToSlider(wf->dPlaySelBgn), SecToSlider(wf->dPlaySelEnd));
    else
        m_PosSlider->SetSelection(0, 0);
}

// Does nothing for an id that has no button. The text is moved to the accessible name on the first
// call only: later calls find it empty and must not overwrite the name with an empty one.
void CMainView::SetBtnIcon(int id, bool enabled, int iconOn, int iconOff)
{
    auto* b = qobject_cast<QAbstractButton*>(Control(id));
    if (!b)
        return;
    m_BtnCache.SetIcon(b, enabled, ViewIcon(iconOn), ViewIcon(iconOff));
    // The picture stands for the word, which the narrow button would cut; the word stays its
    // accessible name (its tip says it too).
    if (qobject_cast<QPushButton*>(b) && !b->text().isEmpty()) {
        b->setAccessibleName(b->text());
        b->setText({});
    }
}

void CMainView::ShowTransport(const ViewState& s)
{
    auto enabled = [&s](int id) { return CViewCmdRules::IsCommandEnabled(s, id); };
    // Play gives way to the three speed buttons while playing, and returns when playing ends.
    m_BtnCache.Show(m_btnPlay, !m_bPlaying);
    for (int id : {Cmd::kFaster, Cmd::kSlower, Cmd::kNormalSpeed})
        m_BtnCache.Show(Control(id), m_bPlaying);
    const bool paused = m_pWorkFile && m_pWorkFile->play->bPaused.load();
    // The command rule alone is not enough here: the button is also disabled while playing,
    // whatever the rule says.
    SetBtnIcon(Cmd::kPlay, enabled(Cmd::kPlay) && !m_bPlaying, 379, 380);
    SetBtnIcon(Cmd::kPause, enabled(Cmd::kPause), paused ? 363 : 362, 364);
    struct Row {
        int id, on, off;
    };
    // Each row holds a command with its enabled and disabled picture. The two are not always
    // neighbours: slower uses 367 and 369, faster 368 and 370.
    static const Row rows[] = {{Cmd::kStop, 365, 366}, {Cmd::kHome, 375, 376}, {Cmd::kEnd, 377, 378},
        {Cmd::kLeft, 371, 372}, {Cmd::kRight, 373, 374}, {Cmd::kSlower, 367, 369}, {Cmd::kFaster, 368, 370},
        {1027, 413, 414}, {1043, 413, 414}, {1049, 413, 414}, {1028, 411, 412}, {1044, 411, 412}, {1050, 411, 412}};
    for (const Row& r : rows)
        SetBtnIcon(r.id, enabled(r.id), r.on, r.off);
    const bool joined = m_opts.GetOptBool("PlayJoined");
    // Here the picture shows two things at once: the option picks 415/416 or 417/418, and the
    // enabled state picks the first or second of the pair.
    SetBtnIcon(Cmd::kJoined, enabled(Cmd::kJoined), joined ? 415 : 417, joined ? 416 : 418);
}

void CMainView::ShowVolume(const ViewState& s)
{
    // Outside playing, or without an open mixer, the slider keeps its last position.
    if (!m_bPlaying || !CViewCmdRules::IsCommandEnabled(s, 1010) || !m_Mixer || !m_Mixer->IsOpen())
        return;
    uint32_t volume = 0;
    if (m_Mixer->GetVolume(0, kWaveLine, &volume)) {
        // The volume read is dropped while the user holds the slider, so that the two do not fight
        // over it.
        if (!m_VolSlider->isSliderDown())
            SetVolSlider(int(volume));
        return;
    }
    // A failed read leaves the slider; the log hears of it once a run.
    m_ErrMixer.AddPoint("72RCYFC5M2MZRT7");
    if (!m_bMixerLogged)
        Prot("CMainView: volume not read: " + m_ErrMixer.GetText(), true, false);
    m_bMixerLogged = true;
}

QString CMainView::LevelText(uint32_t level, bool percentSign)
{
    const double pc = double(level) * 100.0 / 65535.0;
    const char* unit = percentSign ? " %" : "";
    if (pc > 0 && pc < 1)
        return QString::fromStdString(FormatStr("%.1f%s", pc, unit));
    return QString::fromStdString(FormatStr("%d%s", int(pc), unit));
}

bool CMainView::HoldLevel(LevelHold& hold, uint32_t level)
{
    // False tells the caller to leave its text alone. If 40000 was shown at 1000 ms, a level of
    // 30000 is refused at 1200 ms and accepted at 1500 ms. An equal level is accepted too and
    // starts the wait afresh, so each displayed value needs a LevelHold of its own.
    const uint64_t now = NowMs();
    // A rising level and silence show at once; a falling one only every 500 ms.
    if (level != 0 && level < hold.level && now - hold.tick < kLevelHoldMs)
        return false;
    hold.level = level;
    hold.tick = now;
    return true;
}

void CMainView::ShowPlayLevel()
{
    // Capped at 65535, the full scale of LevelText. When playing has ended the level is 0, which
    // HoldLevel lets through at once, so no old value lingers.
    const uint32_t level
        = m_pWorkFile && m_bPlaying ? std::min<uint32_t>(m_pWorkFile->play->nLastLevel.load(), 0xFFFF) : 0;
    // The bar follows every refresh; only the text below is held back. With no picture for the
    // level, the previous one stays.
    if (const QPixmap* pic = m_PlayLevelBar.GetBitmap(level))
        m_BtnCache.SetBitmap(m_stPlayLevel, *pic);
    if (!m_stPlayLevelText || !HoldLevel(m_PlayLevelHold, level))
        return;
    const QString text = LevelText(level, true);
    m_BtnCache.SetText(m_stPlayLevelText, &text);
}

void CMainView::ShowChnlSliders(const ViewState& s)
{
    const bool shown = m_opts.GetOptBool("ViewShowRecLv1");
    for (int row = 0; row < 16; ++row) {
        QSlider* sl = m_ChLevSliders[size_t(row)];
        const bool on = CViewCmdRules::IsCommandEnabled(s, 1734 + row);
        m_BtnCache.Enable(sl, on);
        // With a file open only the sliders of enabled channels show; with none open the rows show
        // too, though disabled. The option and the layout's row count limit both cases.
        m_BtnCache.Show(sl, shown && (on || !s.open) && row < m_layout.RecLvRows());
    }
}

void CMainView::ShowRecLevels()
{
    // The shown level panel takes the meters: panel 1 one column, panel 2 two columns side by
    // side (the second column goes on where the first ends).
    const bool one = m_layout.IsVisible(kRecLv1Group);
    const bool two = !one && m_layout.IsVisible(kRecLv2Group);
    if (!one && !two)
        return;
    const uint32_t shownMask = GetKnownChnlMask();
    uint32_t playMask = 0;
    std::array<int, 32> levels {};
    if (m_bPlaying && m_pWorkFile) {
        // The option value -1 stands for all known channels; any other value is taken as a bit
        // mask, bit 0 for channel 0.
        const int32_t chnls = m_opts.GetOptInt("PlayChnls");
        playMask = chnls == -1 ? shownMask : uint32_t(chnls);
        m_pWorkFile->GetChnlLevels(levels.data());
    }
    // Described channels that are not speaking at the position say so in place of their bar.
    std::array<QString, 32> texts;
    bool anyText = false;
    if (m_pWorkFile && VersionNumber() >= 2000) {
        const uint32_t described = m_pWorkFile->ptc.GetChnlMaskAll();
        const uint32_t active = m_pWorkFile->ptc.GetChnlMaskAtData(m_pWorkFile->GetCurPos());
        // With described channels 0, 1 and 2 (mask 7) and active channels 0 and 2 (mask 5), only
        // channel 1 gets the text.
        for (int i = 0; i < 32; ++i)
            if ((described >> i) & 1u && !((active >> i) & 1u))
                texts[size_t(i)] = "*not active", anyText = true;
    }
    // The shot points into the local arrays levels and texts, so it is valid only during this call
    // and must not be kept by a meter. A null levels pointer means that nothing is playing, a null
    // texts pointer that no channel has a text.
    const MeterShot shot {shownMask, m_bPlaying ? levels.data() : nullptr, playMask, anyText ? texts.data() : nullptr};
    // The channels of the shown rows, read once for this refresh.
    const int shownRows = one ? m_layout.RecLvRows() : 2 * m_layout.RecLv2Rows();
    // The last index is inclusive and stops at the last channel, so the list can be shorter than
    // the rows shown.
    const std::vector<CWorkFile::DescChnlBlk> chnls
        = GetChnlRange(m_nRecLvFirst, std::min(CChnlLevMeter::kChannels - 1, m_nRecLvFirst + shownRows - 1));
    // A row past the end of the list gives null, which SetLevelLabel turns into an empty, disabled
    // label without a tip.
    const auto chnlAt = [&chnls](int row) { return size_t(row) < chnls.size() ? &chnls[size_t(row)] : nullptr; };
    if (one) {
        DrawMeter(m_RecLevels1, m_stRecLevels, m_layout.RecLvRows(), m_nRecLvFirst, shot);
        for (int i = 0; i < m_layout.RecLvRows(); ++i) {
            SetLevelLabel(kRecLv1Label + i, chnlAt(i), shownMask);
            ShowLevelValue(kRecLv1Value + i, m_RecLvHolds[size_t(i)], m_nRecLvFirst + i, shot);
        }
        return;
    }
    const int rows = m_layout.RecLv2Rows();
    DrawMeter(m_RecLevels2a, qobject_cast<QLabel*>(FormCtrl(kRecLv2Bmp1)), rows, m_nRecLvFirst, shot);
    DrawMeter(m_RecLevels2b, qobject_cast<QLabel*>(FormCtrl(kRecLv2Bmp2)), rows, m_nRecLvFirst + rows, shot);
    for (int i = 0; i < rows; ++i) {
        SetLevelLabel(kRecLv2Label1 + i, chnlAt(i), shownMask);
        SetLevelLabel(kRecLv2Label2 + i, chnlAt(rows + i), shownMask);
        ShowLevelValue(kRecLv2Value1 + i, m_RecLvHolds[size_t(i)], m_nRecLvFirst + i, shot);
        // The right column's holds start at index 8, so the two columns share none as long as a
        // column has at most 8 rows.
        ShowLevelValue(kRecLv2Value2 + i, m_RecLvHolds[size_t(8 + i)], m_nRecLvFirst + rows + i, shot);
    }
}

void CMainView::ShowLevelValue(int id, LevelHold& hold, int chnl, const MeterShot& shot)
{
    auto* value = qobject_cast<QLabel*>(FormCtrl(id));
    if (!value)
        return; // only the assistive form has them
    const bool inRange = chnl >= 0 && chnl < CChnlLevMeter::kChannels;
    // The range test must come first: shifting a 32-bit mask by a negative count or by 32 and more
    // is undefined.
    m_BtnCache.Enable(value, inRange && (shot.barMask >> chnl & 1u));
    // A row without a channel, or a view that is not playing, counts as level 0, which passes
    // HoldLevel at once.
    const uint32_t level = inRange && shot.levels ? uint32_t(std::clamp(shot.levels[chnl], 0, 0xFFFF)) : 0;
    if (!HoldLevel(hold, level))
        return;
    const QString text = inRange ? LevelText(level, false) : QString();
    m_BtnCache.SetText(value, &text);
}

void CMainView::DrawMeter(CChnlLevMeter& meter, QLabel* where, int rows, int first, const MeterShot& shot)
{
    if (!where || first >= CChnlLevMeter::kChannels)
        return;
    // Made again whenever the panel's rows or size changed; one that cannot be made stays blank.
    const QSize size(std::max(16, where->width()), std::max(16, where->height()));
    if (meter.Rows() != rows || meter.Size() != size) {
        // The refresh has no box to show; an error of another road stays where it is.
        g_MessErr.SetIgnore(1);
        // SetIgnore and RestoreIgnore must stay a pair around Init, with no return between them,
        // or the ignore setting would outlast this call.
        const bool made = meter.Init(size.width(), size.height(), rows);
        g_MessErr.RestoreIgnore();
        if (!made)
            Prot(FormatStr("Level meter of %d x %d with %d rows not made", size.width(), size.height(), rows), true,
                false);
    }
    if (!meter.IsReady())
        return;
    // The picture keeps its last state when it cannot be drawn.
    const QImage pic = meter.Render(first, shot.barMask, shot.levels, shot.markerMask, false, shot.texts);
    if (!pic.isNull())
        where->setPixmap(QPixmap::fromImage(pic));
}

void CMainView::SetLevelLabel(int id, const CWorkFile::DescChnlBlk* chnl, uint32_t shownMask)
{
    auto* label = qobject_cast<QLabel*>(FormCtrl(id));
    if (!label)
        return;
    // The channel's name, cut with an ellipsis where the label is too narrow, enabled while
    // the channel is there; its tip names and describes it in full.
    const QString name = chnl ? QString::fromStdString(chnl->strName) : QString();
    const QString text = label->fontMetrics().elidedText(name, Qt::ElideRight, label->contentsRect().width());
    m_BtnCache.SetText(label, &text);
    m_BtnCache.Enable(label, chnl && ((shownMask >> chnl->nIndex) & 1u));
    // The tips are stored by control id, and rows change channels when the list moves on, so the
    // entry is rewritten each time and removed when the row has no channel.
    if (m_pWorkFile && chnl)
        m_mapCtrlTips[id] = "Channel " + chnl->strName + FormatParenText(chnl->strDesc);
    else
        m_mapCtrlTips.erase(id);
}

void CMainView::UpdateSelDisplay()
{
    CWorkFile* wf = m_pWorkFile.get();
    // The selection toolbar's buttons follow their commands, the stop button the option too;
    // the spins follow theirs.
    if (m_SelToolBar)
        for (QAction* a : m_SelToolBar->actions()) {
            // An action without the property, such as a separator, reads as 0 and is passed over.
            const int id = a->property("ctrlId").toInt();
            if (id == 0)
                continue;
            const bool on = IsCommandEnabled(id);
            // Set only on a difference, so an unchanged action is not touched at every refresh.
            if (a->isEnabled() != on)
                a->setEnabled(on);
            if (id == Cmd::kSelStop && a->isChecked() != m_opts.GetOptBool("PlaySelectStop"))
                a->setChecked(m_opts.GetOptBool("PlaySelectStop"));
        }
    for (int id : {int(kSelBgnSpin), int(kSelEndSpin)})
        if (QWidget* w = Control(id))
            m_BtnCache.Enable(w, IsCommandEnabled(id));
    // These are the texts without a selection: both bounds empty and a size of zero.
    QString bgn, end, size = QString::fromStdString("size: " + SecToTimeText(0, 0, 4));
    if (wf && wf->bPlaySel) {
        // Puts the clock time and a slash before the position when the recording has time records
        // and one fits this position; otherwise the position stands alone.
        auto bound = [wf](double sec) {
            std::string t;
            BookTime clock = 0;
            if (HasTimeRecords(*wf) && wf->book.PosToClockTime(sec, &clock, -1, 0))
                t = FileTimeToText(clock, FTT_TIME | FTT_NOLOCAL) + " / ";
            return QString::fromStdString(t + SecToTimeText(sec, 0, 4));
        };
        bgn = bound(wf->dPlaySelBgn);
        end = bound(wf->dPlaySelEnd);
        size = QString::fromStdString("size: " + SecToTimeText(wf->dPlaySelEnd - wf->dPlaySelBgn, 0, 4));
    }
    m_BtnCache.SetText(m_stSelBgn, &bgn);
    m_BtnCache.SetText(m_stSelEnd, &end);
    m_BtnCache.SetText(m_stSelSize, &size);
}

// ---- the status area

void CMainView::UpdateStatusInfo()
{
    ++m_nStatusUpdates;
    // Works only in the playing mode that ShowPlayIcons sets; a call that comes after the mode has
    // changed must not write over a message or the progress.
    if (!m_bPlaying || m_nStatusMode != kStatusBlink || !m_pWorkFile)
        return;
    CWorkFile& wf = *m_pWorkFile;
    if (m_stIconPlay->isHidden()) {
        m_stIconPlay->setPixmap(ViewIcon(379).pixmap(16));
        m_stIconPlay->show();
    }
    int videoMask = 0;
    {
        // The lock covers only the reading of the mask and is released before any widget is
        // touched.
        std::lock_guard<std::recursive_mutex> l(wf.csVideoTabl);
        videoMask = wf.GetShownVideoMask();
    }
    m_stIconVideo->setVisible(videoMask != 0);
    if (videoMask)
        m_stIconVideo->setPixmap(ViewIcon(337).pixmap(16));
    const bool paused = wf.play->bPaused.load();
    // Without video the pause picture goes into the video icon's label, so no gap is left beside
    // the play icon. That is why this label is also hidden below when playing goes on without
    // video.
    QLabel* pause = videoMask ? m_stIconPause : m_stIconVideo;
    if (paused) {
        pause->setPixmap(ViewIcon(362).pixmap(16));
        pause->show();
    } else {
        m_stIconPause->hide();
        if (!videoMask)
            m_stIconVideo->hide();
    }
    std::string text;
    if (paused) {
        text = "Paused playing";
    } else {
        const int net = wf.pIFile ? wf.pIFile->GetState() : 0;
        const double speed = wf.play->dSpeed.load();
        // The first match wins: connecting comes before buffering, and buffering before the speed.
        // The speed is named only when it is not 1, and the reverse note is added to whichever
        // text was chosen.
        text = m_longOp.nKind.load() == CWorkFile::kLongOpNetWait ? "Connecting..."
            : net == 2                                            ? "Buffering..."
            : speed != 1 ? FormatStr("Playing with %sx speed", FloatToText(speed).c_str())
                         : std::string("Playing");
        if (wf.play->bBackwards.load())
            text += " (reverse)";
    }
    PlaceStatusText();
    m_stStatusText->setText(QString::fromStdString(text));
    m_stStatusText->show();
}

void CMainView::ShowPlayIcons(int on)
{
    // Progress has precedence in the status area, so a start or stop of playing changes nothing
    // there while it shows.
    if (m_nStatusMode == kStatusProgress)
        return;
    if (on) {
        if (m_nStatusMode != kStatusWord)
            HideStatusInfo(false);
        // The mode must be set before the call below, which returns at once in any other mode.
        m_nStatusMode = kStatusBlink;
        UpdateStatusInfo();
        // The timer is shared with ShowStatusMsg, which leaves it in single-shot mode, so
        // repeating has to be switched on again here.
        m_tmStatus.setSingleShot(false);
        m_tmStatus.start(400);
    } else {
        HideStatusInfo(true);
    }
    repaint();
}

void CMainView::ShowStatusMsg(const std::string& text)
{
    // A message never displaces the play icons or the progress; it is dropped, not kept for later.
    // An empty text clears the area, under the same condition.
    if (m_nStatusMode == kStatusBlink || m_nStatusMode == kStatusProgress)
        return;
    if (text.empty()) {
        HideStatusInfo(true);
        return;
    }
    if (m_nStatusMode == kStatusMessage)
        HideStatusInfo(false);
    m_nStatusMode = kStatusMessage;
    m_stStatusText->setText(QString::fromStdString(text));
    m_stStatusText->show();
    m_tmStatus.setSingleShot(true);
    // One shot after five seconds; a new message restarts the time, so it gets its full span.
    m_tmStatus.start(5000);
}

// ---- progress of long operations

void CMainView::SetLongOpProgress(int begin, const std::string& caption)
{
    if (begin) {
        m_strOpCaption = caption;
        // No steps and step -1 mean that nothing has been counted yet; OnProgress draws nothing
        // until both have been set.
        m_nProgSteps = 0, m_nProgStep = -1, m_nProgLast = 0;
        m_dwOpStartTick = NowMs();
        m_nProgBase = 0;
        m_bProgShown = false;
        return;
    }
    // Zero marks that no operation runs, so a progress report arriving late is ignored by
    // OnProgress.
    m_dwOpStartTick = 0;
    m_OpProgress->setValue(0);
    ShowProgress(0);
    m_host.ShowTitleProgress(-1);
    repaint();
}

void CMainView::BeginOpProgress(const std::string& caption, bool workFileSteps)
{
    // This must come first, as it resets the counters that the work file or SetProgressSteps then
    // fills. The work file gets the addresses of both counters, so this view must outlive that
    // link.
    SetLongOpProgress(1, caption);
    if (workFileSteps && m_pWorkFile)
        m_pWorkFile->SetProgressWnd(this, uint32_t(Msg::Progress), &m_nProgStep, &m_nProgSteps);
    else
        SetProgressSteps(0, 1);
}

void CMainView::EndOpProgress()
{
    // The work file lets go of the counters before the display is reset.
    if (m_pWorkFile)
        m_pWorkFile->ClearProgressWnd();
    SetLongOpProgress(0, {});
}

void CMainView::ShowProgress(int on)
{
    if (!on) {
        HideStatusInfo(true);
        return;
    }
    // The old content is cleared before the new mode is set, the same order as in ShowPlayIcons
    // and ShowStatusMsg.
    if (m_nStatusMode != kStatusWord)
        HideStatusInfo(false);
    m_nStatusMode = kStatusProgress;
    m_stAction->hide();
    m_btnCancel->setVisible(m_longOp.nKind.load() != 0 && m_longOp.bCancellable.load());
    m_stStatusText->setText(QString::fromStdString(m_strOpCaption));
    m_stStatusText->show();
    m_OpProgress->setRange(0, 100);
    m_OpProgress->show();
}

// Stretches what is left after base over the whole bar, so a bar that appears late still starts at
// 0. With base 37, x = 75 gives 38 * 100 / 63, shown as 60. A base of 100 uses a span of 1 to
// avoid dividing by zero, and values below base show 0.
int CMainView::ShownProgress(double x, double base)
{
    const double span = 100 - base > 0 ? 100 - base : 1;
    return int(std::clamp((x - base) * 100 / span, 0.0, 100.0));
}

void CMainView::OnProgress(int percent, int now)
{
    // While the operation is paused or being cancelled the bar stands still.
    if (m_longOp.nKind.load() != 0 && (m_longOp.bPause.load() || m_longOp.bCancel.load()))
        return;
    // The work file's long-operation thread counts the steps while this reads them.
    const int step = std::atomic_ref<int>(m_nProgStep).load();
    const int steps = std::atomic_ref<int>(m_nProgSteps).load();
    // No steps would mean a division by zero below.
    if (m_dwOpStartTick == 0 || steps == 0 || step < 0)
        return;
    // -1 asks for a redraw with the last percentage, for instance when only the step has moved on.
    if (percent == -1)
        percent = m_nProgLast;
    m_nProgLast = percent;
    // Overall percentage, with equal weight for each step: step 1 of 4 (counted from 0) at 50
    // percent gives (0.5 + 1) / 4 * 100 = 37.5.
    const double x = (percent / 100.0 + step) / steps * 100;
    if (!m_bProgShown) {
        if (!now && NowMs() - m_dwOpStartTick <= kProgressDelayMs)
            return;
        ShowProgress(1);
        // Taken once, when the bar first appears, and cut to a whole number; changing it later
        // would make the bar jump.
        m_nProgBase = int(x);
        m_bProgShown = true;
    }
    m_OpProgress->setValue(ShownProgress(x, m_nProgBase));
    m_host.ShowTitleProgress(m_OpProgress->value());
    repaint();
}
