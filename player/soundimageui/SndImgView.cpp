/*
 * Holds the length, time step, level zoom and detail start of the sound image and turns commands,
 * scrolling, resizing and the worker's notices into new values. Update is the way in for changes
 * from outside: after Reset it loads the zoom afresh, otherwise it just moves the start.
 * SetupScroll rebuilds the scroll range for a new step or width and ends in ApplyStart, which
 * settles the start, saves the state with the level data and queues a redraw. Mouse events pass
 * through the event filter to the manager, which answers through the ISndImgMngrView methods.
 */
#include "SndImgView.h"

#include "ImageSet.h"
#include "MainOpt.h"
#include "MemBitmap.h"
#include "SndImgData.h"
#include "SndImgDrawMath.h"
#include "SndImgHost.h"
#include "STLHelper.h"
#include "TimeText.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolBar>

#include <cmath>

using namespace SndImgZoom;
using SndImgDraw::Snap;

namespace {

// The texts of the form by their control ids.
enum TextId {
    kStartText = 1872,
    kPosLabel = 1873,
    kEndText = 1874,
    kCursorLabel = 1794,
    kScaleLabel = 1796,
    kScaleText = 1880,
    kCursorText = 1881,
    kPosText = 1882,
    kMissingText = 1883, // where the levels could not be read
};

// Stretches of missing levels named in the text before it says how many more there are.
constexpr size_t kMissingNamed = 3;

struct CmdText {
    int id;
    const char* text;
};
constexpr CmdText kCmdTexts[] = {
    {kShowCurPos, "Show Current Position"},
    {kSetNewPos, "Set New Position (Double-click)"},
    {kTimeDefault, "Zoom Time Default"},
    {kTimeIn, "Zoom Time In"},
    {kTimeOut, "Zoom Time Out"},
    {kTimeOutFull, "Zoom Time Out Full"},
    {kLevelIn, "Zoom Level In"},
    {kLevelOut, "Zoom Level Out"},
    {kLevelOutFull, "Zoom Level Out Full"},
    {kShowLevel, "Show as level"},
    {kShowWave, "Show as wave"},
};

QString CmdTextOf(int id)
{
    for (const CmdText& c : kCmdTexts)
        if (c.id == id)
            return QString::fromLatin1(c.text);
    return {};
}

// The tool bar's buttons; 0 a separator.
constexpr int kBarCmds[]
    = {kShowCurPos, 0, kTimeDefault, kTimeIn, kTimeOut, kTimeOutFull, 0, kLevelIn, kLevelOut, kLevelOutFull};

// Translates Qt's slider actions into the scroll acts the zoom calculations take; an action not
// listed counts as the end of scrolling.
ScrollAct ScrollActOf(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return kLineLeft;
    case QAbstractSlider::SliderSingleStepAdd: return kLineRight;
    case QAbstractSlider::SliderPageStepSub: return kPageLeft;
    case QAbstractSlider::SliderPageStepAdd: return kPageRight;
    case QAbstractSlider::SliderToMinimum: return kLeftEnd;
    case QAbstractSlider::SliderToMaximum: return kRightEnd;
    case QAbstractSlider::SliderMove: return kThumb;
    default: return kEndScroll;
    }
}

} // namespace

CSndImgView::CSndImgView(ISndImgHost& host, std::function<std::string(double)> timeText, QWidget* parent)
    : QWidget(parent),
      m_host(host),
      m_timeText(std::move(timeText)),
      m_overview(this),
      m_detail(this),
      m_mngr(host, *this),
      m_levelCursor(Qt::SizeVerCursor)
{
    m_clock.start();
    BuildForm();
    // The worker must not touch widgets, so the notice is queued to the UI thread. The atomic
    // exchange lets only the first of several notices post an update.
    m_host.Data().SetNotifier([this] {
        // From the worker: one pending update at a time.
        if (!m_updatePosted.exchange(true))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Cleared before Update, so that levels arriving while it runs post another
                    // one.
                    m_updatePosted = false;
                    Update();
                },
                Qt::QueuedConnection);
    });
}

CSndImgView::~CSndImgView()
{
    // The notifier holds this view's address, and the level data can outlive the view, so it is
    // removed first.
    m_host.Data().SetNotifier(nullptr);
    m_tip.Destroy();
}

void CSndImgView::BuildForm()
{
    // Creates a label and enters it in m_texts under its id. SetTexts, ShowMissing and others look
    // labels up there without a check, so every id they use must be made in this method.
    auto newText = [this](int id, const char* text, Qt::Alignment align = Qt::AlignLeft) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setAlignment(align | Qt::AlignVCenter);
        m_texts[id] = l;
        return l;
    };
    m_overview.setMinimumSize(100, 30);
    m_overview.setFixedHeight(30);
    m_detail.setMinimumSize(100, 44);
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(3);
    grid->addWidget(&m_overview, 0, 0, 1, 4);
    auto* times = new QHBoxLayout;
    times->addWidget(newText(kStartText, ""));
    times->addStretch(1);
    times->addWidget(newText(kPosLabel, "Position:"));
    times->addWidget(newText(kPosText, ""));
    times->addStretch(2);
    times->addWidget(newText(kEndText, "", Qt::AlignRight));
    grid->addLayout(times, 1, 0, 1, 4);
    grid->addWidget(&m_detail, 2, 0, 1, 4);
    grid->setRowStretch(2, 1);
    m_bar = new QToolBar(this);
    m_bar->setObjectName(QStringLiteral("SndImgBar"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_bar);
    bottom->addStretch(1);
    bottom->addWidget(newText(kCursorLabel, "Cursor position:"));
    bottom->addWidget(newText(kCursorText, ""));
    bottom->addSpacing(12);
    bottom->addWidget(newText(kScaleLabel, "Scale:"));
    bottom->addWidget(newText(kScaleText, "", Qt::AlignRight));
    grid->addLayout(bottom, 3, 0, 1, 4);
    grid->addWidget(m_scroll, 4, 0, 1, 4);
    QLabel* missing = newText(kMissingText, "");
    missing->setStyleSheet(QStringLiteral("color: #b00000"));
    missing->hide();
    grid->addWidget(missing, 5, 0, 1, 4);
    m_texts[kCursorText]->setMinimumWidth(70);
    m_texts[kScaleText]->setMinimumWidth(60);
    connect(m_scroll, &QScrollBar::actionTriggered, this, &CSndImgView::OnScroll);
    // Tracking delivers moves without a pressed button, which the status time, the tips and the
    // cursor shapes depend on. The filter sees the events of the strips as well as the view's own.
    for (QWidget* w :
        {static_cast<QWidget*>(this), static_cast<QWidget*>(&m_overview), static_cast<QWidget*>(&m_detail)}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    BuildToolBar();
}

void CSndImgView::BuildToolBar()
{
    const int edge = 16;
    m_bar->setIconSize(QSize(edge, edge));
    for (int id : kBarCmds) {
        if (!id) {
            m_bar->addSeparator();
            continue;
        }
        QAction* a = m_bar->addAction(ImageIcon(id, edge), CmdTextOf(id));
        a->setProperty("ctrlId", id);
        connect(a, &QAction::triggered, this, [this, id] { RunCommand(id); });
        m_actions[id] = a;
    }
}

void CSndImgView::OnInitialUpdate()
{
    // The strips get their surfaces here, before the Update below queues the first drawing.
    m_mngr.Init(&m_overview, &m_detail);
    m_tip.Create(this, {}, {});
    m_texts[kCursorText]->clear();
    m_bar->setToolTipDuration(m_host.Options().GetOptBool("ViewShowTips") ? -1 : 0);
    Update();
}

// Returns null for an id without a label.
QLabel* CSndImgView::Text(int id) const
{
    auto it = m_texts.find(id);
    return it == m_texts.end() ? nullptr : it->second;
}

int CSndImgView::DetailWidth() const
{
    return m_detail.width();
}

// Built anew for each question, so that button and menu states follow the current width, zoom and
// peak without a stored copy to keep in step.
State CSndImgView::ZoomState() const
{
    const SndImgData& d = m_host.Data();
    return {m_L, DetailWidth(), m_s, m_z, d.Peak()};
}

bool CSndImgView::IsCommandEnabled(int cmd) const
{
    return IsEnabled(cmd, ZoomState());
}

void CSndImgView::UpdateButtons()
{
    for (auto& [id, a] : m_actions)
        a->setEnabled(IsCommandEnabled(id));
}

// Only marks the zoom and length as stale; they change at the next Update, which the caller has to
// make. The selection is dropped here without telling the host.
void CSndImgView::Reset()
{
    m_reset = true;
    m_mngr.DropSel();
}

// The selection comes from the player, so it goes to the manager by PutSel and not back to the
// host. bRepaint forces the strips to be composed again although the levels have not changed.
void CSndImgView::SetSel(double start, double end)
{
    m_mngr.PutSel(start, end);
    m_host.Data().bRepaint = true;
    Update();
}

void CSndImgView::ClearSel()
{
    m_mngr.DropSel();
    m_host.Data().bRepaint = true;
    Update();
}

// After a Reset the zoom comes from the state saved with the level data or, if there is none, from
// the options. Without a Reset the zoom stays and only the start is placed again.
void CSndImgView::Update()
{
    m_pos = m_host.HasRecording() ? m_host.PlaySec() : 0;
    if (m_reset) {
        m_L = m_host.HasRecording() ? m_host.LengthSec() : 0;
        const int w = ZoomWidth(DetailWidth());
        SndImgData& d = m_host.Data();
        bool full = false;
        // ApplyStart saved this state when the same data were last shown, so a reopened view
        // returns to its place. A filling step is worked out again, since the width may differ
        // now.
        if (d.viewState.valid) {
            m_z = d.viewState.levelZoom;
            m_s = d.viewState.secPerPixel;
            m_b = d.viewState.detailStart;
            m_autoFill = d.viewState.fillStep;
            if (m_autoFill)
                ApplyFill();
        } else {
            CMainOpt& o = m_host.Options();
            m_s = o.GetOptDouble("SoundImScale");
            m_z = o.GetOptDouble("SoundImLevScale");
            full = o.GetOptBool("SoundImFull");
            m_levelFull = o.GetOptBool("SoundImLevFull");
            // No step of the user's: a recording the detail holds at a finer step than the
            // default opens filling it.
            m_autoFill = !full && !(m_s >= kMinStep);
            LimitStored(m_L, w, &m_s, &m_z);
            // Puts the play position a quarter of the way in: with 800 columns of 0.2 seconds, 160
            // in all, position 100 gives a start of 60.
            m_b = m_pos - w * m_s * 0.25;
            if (m_autoFill)
                ApplyFill();
        }
        m_b = Snap(m_b, m_s);
        m_reset = false;
        SetupScroll();
        // The stored choice was to show the whole recording. ZoomTime is called only if the step
        // differs noticeably from the fitting one.
        if (full && std::fabs(FitStep(m_L, w) - m_s) >= kEqualEps)
            ZoomTime(kTimeOutFull);
    } else {
        // The start follows the play position only while playback runs; when stopped or paused the
        // place the user scrolled to is kept.
        ApplyStart(m_host.IsPlayingNotPaused());
    }
    // The peak can change as the worker delivers levels, so full level zoom is checked at each
    // update and not just after a Reset.
    if (m_levelFull && std::fabs(LevelFull(m_host.Data().Peak()) - m_z) >= kEqualEps)
        ZoomLevel(kLevelOutFull);
    UpdateButtons();
}

// The automatic step: a recording that fits the detail at a finer step than the default fills
// it, from about five columns in; any other has the default step. It follows every change of
// the detail's width, so a window that is not laid out yet (its detail at its least width)
// decides nothing for good.
void CSndImgView::ApplyFill()
{
    const int w = ZoomWidth(DetailWidth());
    const double fill = FillStep(m_L, w);
    if (m_L > 0 && fill < kDefaultStep) {
        m_s = fill;
        m_b = FullStart(m_L, w, fill);
    } else if (m_s < kDefaultStep) {
        // The recording no longer fits at a finer step, as after the detail became narrower. A
        // step at or above the default is left alone.
        m_s = kDefaultStep;
    }
}

// Needed after each change of step, width or length, because ApplyStart and OnScroll convert
// between start and scroll position with the m_map made here.
void CSndImgView::SetupScroll()
{
    const int w = ZoomWidth(DetailWidth());
    m_map = MakeScroll(m_L, w, m_s);
    m_b = Snap(m_b, m_s);
    m_settingScroll = true;
    // Qt's maximum is the highest value the thumb can reach, while the map's maximum includes the
    // page: 0 to 1000 with a page of 200 becomes 0 to 800. The max keeps the range valid if the
    // page is larger than the whole. OnScroll ignores what happens while m_settingScroll is set.
    m_scroll->setRange(m_map.minimum, std::max(m_map.minimum, m_map.maximum - m_map.page));
    m_scroll->setPageStep(std::max(1, m_map.page));
    m_settingScroll = false;
    // Steps finer than the default's tenth show their thousandths.
    m_texts[kScaleText]->setText(QString::fromStdString(SecToClockText(m_s, m_s < kMinStep ? 3 : 1) + " sec"));
    ApplyStart(false);
}

// The common last step of zooming, scrolling and updating. With follow the play position takes
// part in placing the start; without it the present start is the basis.
void CSndImgView::ApplyStart(bool follow)
{
    const int w = ZoomWidth(DetailWidth());
    m_b = PlaceStart(follow, m_pos, m_b, m_L, w, m_s);
    const int p = ScrollPosOf(m_map, m_b, w, m_s);
    m_settingScroll = true;
    if (m_scroll->value() != p)
        m_scroll->setValue(p);
    m_settingScroll = false;
    // While playback runs the view moves by itself, so the scroll bar is off.
    m_scroll->setEnabled(m_L > 0 && !m_host.IsPlayingNotPaused());
    SndImgData& d = m_host.Data();
    // Saved with the level data and not in the view, so that Update can restore it after a Reset.
    d.viewState = {1, m_z, m_s, m_b, m_autoFill};
    SetTexts();
    PostRedraw();
}

void CSndImgView::SetTexts()
{
    const double w = ZoomWidth(DetailWidth());
    // A time outside the recording has no text: with a length of 60 and a detail that reaches to
    // 64, the end label stays empty.
    auto timeOrEmpty
        = [this](double t) { return t < 0 || t > m_L ? QString() : QString::fromStdString(m_timeText(t)); };
    m_texts[kStartText]->setText(timeOrEmpty(m_b));
    m_texts[kEndText]->setText(timeOrEmpty(m_b + w * m_s));
    m_texts[kPosText]->setText(QString::fromStdString(m_timeText(m_pos)));
}

// Several requests within one pass of the event loop lead to a single drawing.
void CSndImgView::PostRedraw()
{
    if (m_redrawPosted)
        return;
    m_redrawPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before drawing, so that a request made during Redraw is queued and not lost.
            m_redrawPosted = false;
            Redraw();
        },
        Qt::QueuedConnection);
}

void CSndImgView::Redraw()
{
    const int64_t now = m_clock.elapsed();
    // A redraw that is not due is dropped and not postponed; the next request tries again.
    // Zooming, resizing and jumping to the position set m_nextRedraw to 0 beforehand so as not to
    // wait for the old tick.
    if (!RedrawDue(m_host.IsPlayingNotPaused(), now, m_nextRedraw))
        return;
    // The position is read again, because playback may have moved on since the Update that queued
    // this call.
    const double pos = m_host.HasRecording() ? m_host.PlaySec() : 0;
    m_mngr.Draw(pos, m_b, m_z, m_s);
    // Must follow Draw, which takes the display copy that the gaps are read from.
    ShowMissing();
    ++m_redraws;
    // The second value is how long this drawing took, so the next tick can allow for slow
    // drawings.
    m_nextRedraw = NextRedrawTick(m_clock.elapsed(), m_clock.elapsed() - now);
}

// The stretches whose audio could not be read (a damaged record, a read that failed), as
// the copy just drawn has them.
void CSndImgView::ShowMissing()
{
    const auto gaps = m_host.Data().DisplayMissing();
    QLabel* l = m_texts[kMissingText];
    if (gaps.empty()) {
        l->hide();
        return;
    }
    std::string text = "Levels could not be read at ";
    // With five gaps the text names three and ends in "and 2 more places". A gap that runs past
    // the recording is shown as ending at its length.
    for (size_t i = 0; i < gaps.size() && i < kMissingNamed; ++i)
        text += (i ? ", " : "") + m_timeText(gaps[i].begin) + " - " + m_timeText(std::min(gaps[i].end, m_L));
    if (gaps.size() > kMissingNamed)
        text += FormatStr(" and %zu more places", gaps.size() - kMissingNamed);
    l->setText(QString::fromStdString(text));
    l->show();
}

void CSndImgView::RunCommand(int cmd)
{
    // Checked here as well as on the buttons, since the state may have changed after they were
    // last updated.
    if (!IsCommandEnabled(cmd))
        return;
    switch (cmd) {
    case kShowCurPos: ShowCurPos(); break;
    case kTimeDefault:
    case kTimeIn:
    case kTimeOut:
    case kTimeOutFull: ZoomTime(cmd); break;
    case kLevelIn:
    case kLevelOut:
    case kLevelOutFull: ZoomLevel(cmd); break;
    case kShowLevel: SetDrawType(0); break;
    case kShowWave: SetDrawType(1); break;
    // kSetNewPos ends here without effect: it needs the time under the mouse, which only ShowMenu
    // has.
    default: break;
    }
}

void CSndImgView::ShowCurPos()
{
    Update();
    m_nextRedraw = 0;
    // Update follows the position only during playback; this call brings it into view when stopped
    // or paused too.
    ApplyStart(true);
    UpdateButtons();
}

void CSndImgView::ZoomTime(int cmd)
{
    // A step chosen by command ends the automatic one, so later resizing no longer changes it.
    m_autoFill = false;
    CMainOpt& o = m_host.Options();
    const int w = ZoomWidth(DetailWidth());
    if (cmd == kTimeOutFull) {
        // Only the flag is stored for the full view. SoundImScale keeps the last step chosen by
        // the other commands, as the fitting step belongs to this recording and width.
        o.SetOptBool("SoundImFull", true);
        m_s = FitStep(m_L, w);
        m_b = FullStart(m_L, w, m_s);
    } else {
        if (cmd == kTimeDefault) {
            m_b = DefaultStart(w, m_s, m_b);
            m_s = kDefaultStep;
        } else {
            const double step = cmd == kTimeIn ? ZoomInStep(m_s) : ZoomOutStep(m_s);
            // The new start is worked out from the old step and start, so m_s must not change
            // before this line. The same holds for DefaultStart above.
            m_b = RezoomStart(w, m_s, m_b, step);
            m_s = step;
        }
        o.SetOptDouble("SoundImScale", m_s);
        o.SetOptBool("SoundImFull", false);
    }
    m_nextRedraw = 0;
    SetupScroll();
    UpdateButtons();
}

void CSndImgView::ZoomLevel(int cmd)
{
    CMainOpt& o = m_host.Options();
    if (cmd == kLevelOutFull) {
        // Update calls this again whenever the peak moves, so the option is written only on the
        // change to full.
        if (!m_levelFull) {
            m_levelFull = true;
            o.SetOptBool("SoundImLevFull", true);
        }
        m_z = LevelFull(m_host.Data().Peak());
    } else {
        // A single step leaves full mode; otherwise the next Update would set the zoom back to the
        // peak.
        m_z = cmd == kLevelIn ? LevelIn(m_z) : LevelOut(m_z);
        m_levelFull = false;
        o.SetOptDouble("SoundImLevScale", m_z);
        o.SetOptBool("SoundImLevFull", false);
    }
    m_nextRedraw = 0;
    SetupScroll();
    UpdateButtons();
}

void CSndImgView::SetDrawType(int type)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_host.Options().SetOptInt("SndImgTypeDraw", type);
    // The draw type is an option and not part of the level data, so the strips would not be forced
    // to compose again without this.
    m_host.Data().bRepaint = true;
    Update();
    QApplication::restoreOverrideCursor();
}

void CSndImgView::OnScroll(int action)
{
    if (m_settingScroll || m_L <= 0)
        return;
    const int w = ZoomWidth(DetailWidth());
    const int p = ScrollPosOf(m_map, m_b, w, m_s);
    // Qt reports the action before the value changes: sliderPosition is where the user wants to
    // go, while p is worked out from the present start.
    const int n = ScrollTarget(m_map, ScrollActOf(action), p, m_scroll->sliderPosition(), w, m_s);
    if (n != p) {
        // The new start is worked out from the old one and the two scroll positions; ApplyStart
        // then sets the bar's value to match.
        m_b = ScrolledStart(m_map, p, n, m_b, m_L, w, m_s);
        ApplyStart(false);
    }
}

void CSndImgView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    m_nextRedraw = 0;
    // Before the first Update after a Reset there is no valid step or length to build a range
    // from; that Update reads the new width itself.
    if (!m_reset)
        SetupScroll();
}

// ---- the manager's view

bool CSndImgView::StripShown(int strip) const
{
    return (strip == 0 ? m_overview : m_detail).isVisible();
}

// Both strips are direct children of the view, so their geometry is in the same coordinates as the
// mouse points given to the manager.
QRect CSndImgView::StripRect(int strip) const
{
    return (strip == 0 ? m_overview : m_detail).geometry();
}

void CSndImgView::CaptureMouse(bool on)
{
    // The view grabs the mouse, not the strip, so the moves of a drag arrive as the view's own
    // events, also from outside the window.
    if (on)
        grabMouse();
    else
        releaseMouse();
}

void CSndImgView::SetCursorShape(Cursor c)
{
    if (c == kResize)
        setCursor(Qt::SizeHorCursor);
    else if (c == kLevelZoom)
        setCursor(m_levelCursor);
    else
        unsetCursor();
}

bool CSndImgView::IsLevelZoomMargin(const QPoint& p) const
{
    if (m_mngr.IsDragActive())
        return false;
    const QRect r = m_detail.geometry();
    if (p.y() < r.top() || p.y() > r.bottom())
        return false;
    // QRect's right is the last column inside, so each margin is six columns wide: in a detail
    // from 6 to 805 these are 6 to 11 and 800 to 805.
    const bool margin = p.x() <= r.left() + 5 || p.x() >= r.right() - 5;
    return margin && (IsCommandEnabled(kLevelIn) || IsCommandEnabled(kLevelOut));
}

void CSndImgView::ShowMenu(double sec, const QPoint& p, int strip)
{
    // Only the detail strip has a menu.
    if (strip != 1)
        return;
    QMenu menu(this);
    auto add = [&](int id) {
        QAction* a = menu.addAction(CmdTextOf(id));
        a->setData(id);
        a->setEnabled(IsCommandEnabled(id));
        return a;
    };
    add(kShowCurPos);
    add(kSetNewPos);
    menu.addSeparator();
    for (int id : {kTimeDefault, kTimeIn, kTimeOut, kTimeOutFull})
        add(id);
    menu.addSeparator();
    for (int id : {kLevelIn, kLevelOut, kLevelOutFull})
        add(id);
    menu.addSeparator();
    const int type = m_host.Options().GetOptInt("SndImgTypeDraw");
    for (int id : {kShowLevel, kShowWave}) {
        QAction* a = add(id);
        a->setCheckable(true);
        a->setChecked((id == kShowWave && type == 1) || (id == kShowLevel && type == 0));
    }
    // exec runs its own event loop, and mouse events can reach the manager meanwhile. The flag
    // keeps them from clearing the time the menu was opened at; the text is cleared once the menu
    // is closed.
    m_mngr.SetMenuOpen(true);
    QAction* chosen = menu.exec(mapToGlobal(p));
    m_mngr.SetMenuOpen(false);
    m_texts[kCursorText]->clear();
    if (!chosen)
        return;
    const int id = chosen->data().toInt();
    // Jumps to the time under the mouse when the menu was opened, not to where the entry was
    // clicked.
    if (id == kSetNewPos)
        m_host.GoToPoint(sec);
    else
        RunCommand(id);
}

void CSndImgView::SetStatusText(const std::string& text)
{
    m_texts[kCursorText]->setText(QString::fromStdString(text));
}

void CSndImgView::SetTip(const std::string& text, const QPoint& p)
{
    // Text and place are set before the tip is activated, so it does not appear with the old ones.
    if (!text.empty()) {
        m_tip.SetText(text);
        m_tip.TrackPosition(mapToGlobal(p));
    }
    m_tip.Activate(!text.empty());
}

bool CSndImgView::TimeText(double sec, std::string& text) const
{
    text = m_timeText(sec);
    return true;
}

std::unique_ptr<CLabelStrip> CSndImgView::NewLabelStrip() const
{
    return std::make_unique<MemBitmap>();
}

// ---- the mouse

bool CSndImgView::eventFilter(QObject* watched, QEvent* e)
{
    // The detail's width is known once the layout gave it its size, after the view's own.
    if (watched == &m_detail && e->type() == QEvent::Resize && m_autoFill && !m_reset) {
        // The fill step depends on the width, and SetupScroll needs the new step, hence this
        // order.
        ApplyFill();
        SetupScroll();
    }
    // Taken at a strip, so that it does not reach the view a second time.
    if (OnMouseEvent(watched, e) && watched != this)
        return true;
    // Events of the view itself go on to Qt's normal handling even when the manager has seen them.
    return QWidget::eventFilter(watched, e);
}

// Translates a Qt event into the manager's form. It returns true if the manager was given the
// event, and false for kinds and buttons that are not used.
bool CSndImgView::OnMouseEvent(QObject* watched, QEvent* e)
{
    using M = SndImgMngr::Mouse;
    M m;
    switch (e->type()) {
    case QEvent::MouseMove: m.kind = M::Move; break;
    case QEvent::MouseButtonPress:
        m.kind = static_cast<QMouseEvent*>(e)->button() == Qt::RightButton ? M::RightDown : M::LeftDown;
        break;
    case QEvent::MouseButtonRelease:
        m.kind = static_cast<QMouseEvent*>(e)->button() == Qt::RightButton ? M::RightUp : M::LeftUp;
        break;
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton)
            return false;
        m.kind = M::LeftDouble;
        break;
    case QEvent::Leave:
        // Leaving a strip is not leaving the view: the next move over the form tells the manager
        // that no strip is under the mouse.
        if (watched != this)
            return false;
        m.kind = M::Leave;
        break;
    default: return false;
    }
    if (m.kind != M::Leave) {
        auto* me = static_cast<QMouseEvent*>(e);
        // Above, every button but the right one was taken for the left; the middle and extra
        // buttons are dropped here.
        if ((m.kind == M::LeftDown || m.kind == M::LeftUp) && me->button() != Qt::LeftButton)
            return false;
        // The event's own position is relative to the widget it was sent to, a strip or the view.
        // Going through global coordinates gives view coordinates for each of them.
        m.pos = mapFromGlobal(me->globalPosition().toPoint());
        m.shift = me->modifiers() & Qt::ShiftModifier;
    }
    m_mngr.OnMouse(m);
    return true;
}
