/*
 * Builds the row of controls and turns clicks, channel picks and mouse drags into calls on the
 * host, which also supplies what the row shows. OnInitialUpdate has to run after construction,
 * since it draws the glyph strip without which UpdatePosDisplay returns at once. From then on
 * UpdateButtons is the full refresh: button states, tips and the time picture. The display mode
 * and the played channels are kept in the host's options, TVTypePos and PlayChnls, not in members
 * here. m_filling keeps the row's own changes to the channel box from being taken for user picks.
 */
#include "ThinView.h"

#include "ImageSet.h"
#include "ImgScheme.h"
#include "MainOpt.h"
#include "STLHelper.h"
#include "StringTable.h"
#include "ThinHost.h"
#include "TimeText.h"
#include "TipStrings.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QToolButton>
#include <QWindow>

#include <iterator>

namespace {

constexpr int kPosWidth = 96;

// The channel box's words, beside the tips the row shares with the main window.
namespace ThinStr {
constexpr unsigned kAllChnls = 58666, kChnl = 62920;
}
const StrTableEntry kThinStrings[] = {
    {ThinStr::kAllChnls, "all ch", "tous can."},
    {ThinStr::kChnl, "ch", "can."},
};
const bool kThinRegistered = RegisterStringTable(kThinStrings, std::size(kThinStrings));

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A control's tip is also its name for a screen reader, which reads no picture.
void SetTip(QWidget* w, const QString& tip)
{
    w->setToolTip(tip);
    w->setAccessibleName(tip);
}

ThinPos::Metrics MetricsNow()
{
    const IndicatorBitmap b = CImgScheme().GetIndicatorBitmap();
    ThinPos::Metrics m;
    m.cell = b.cellWidth;
    m.height = b.cellHeight;
    m.colon = b.glyph99Width;
    m.dash = b.glyph98Width;
    // The gap is one less than firstMetric, so 3 gives 2; a value of zero or below falls back to
    // 1.
    m.gap = b.firstMetric > 0 ? b.firstMetric - 1 : 1;
    m.margin = b.lastMetric;
    return m;
}

// The user's locale writes times with a 24-hour clock.
bool Locale24h()
{
    const QString f = QLocale().timeFormat(QLocale::ShortFormat);
    // Qt writes the AM/PM marker as AP or A in either case, and no hour, minute or second field
    // uses that letter: "h:mm AP" gives false, "HH:mm" true.
    return !f.contains(QLatin1Char('a'), Qt::CaseInsensitive);
}

} // namespace

CThinView::CThinView(IThinHost& host, QWidget* parent) : QWidget(parent), m_host(host), m_metrics(MetricsNow())
{
    (void)kThinRegistered;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(1);
    m_state = new QLabel(this);
    m_state->setFixedSize(16, 16);
    row->addWidget(m_state);
    struct Def {
        int id;
        unsigned tip;
        int icon;
    };
    // The order here is the order in the row. An icon of 0 makes AddButton show text instead of a
    // picture.
    const Def defs[] = {{kOpen, TipStr::kOpen, kOpen}, {kPlay, TipStr::kPlay, 379}, {kDecrease, TipStr::kSlower, 367},
        {kNormal, TipStr::kNormalSpeed, 0}, {kIncrease, TipStr::kFaster, 368}, {kPause, TipStr::kPause, 362},
        {kStop, TipStr::kStop, 365}, {kHome, TipStr::kHome, 375}, {kLeft, TipStr::kLeft, 371}};
    for (const Def& d : defs)
        row->addWidget(AddButton(d.id, d.tip, d.icon));
    m_pos = new QLabel(this);
    m_pos->setObjectName(QStringLiteral("PosDisplay"));
    m_pos->setFixedSize(kPosWidth, std::max(16, m_metrics.height + 6));
    m_pos->setFrameShape(QFrame::Panel);
    m_pos->setFrameShadow(QFrame::Sunken);
    SetTip(m_pos, Q(TipText(TipStr::kCurrentPos)));
    row->addWidget(m_pos);
    row->addWidget(AddButton(kRight, TipStr::kRight, 373));
    m_chnls = new QComboBox(this);
    m_chnls->setProperty("ctrlId", int(kChnlBox));
    SetTip(m_chnls, Q(TipText(TipStr::kSelectChnls)));
    connect(m_chnls, &QComboBox::currentIndexChanged, this, &CThinView::OnChnlBox);
    row->addWidget(m_chnls);
    row->addWidget(AddButton(kUnthin, TipStr::kRestoreMain, kThinView));
    row->addWidget(AddButton(kClose, TipStr::kCloseApp, Cmd::kClose));
    // The row starts in its stopped look, with Play visible; UpdateButtons swaps Play and the
    // speed buttons from here on.
    for (int id : {kDecrease, kNormal, kIncrease})
        m_buttons[id]->hide();
    // The label would get the mouse events over itself, so eventFilter passes them to the row.
    // Without this the display could be neither clicked nor dragged.
    m_pos->installEventFilter(this);
}

// Creates a button and files it in m_buttons under its id. UpdateButtons and UpdateTips look ids
// up with operator[], which yields a null pointer for an id that was not added here.
QToolButton* CThinView::AddButton(int id, unsigned tipId, int icon)
{
    auto* b = new QToolButton(this);
    b->setProperty("ctrlId", id);
    SetTip(b, Q(TipText(tipId)));
    // The picture stands for the word; Normal Speed shows the speed it sets.
    if (icon)
        b->setIcon(ImageIcon(icon, 16));
    else
        b->setText(QStringLiteral("1"));
    b->setAutoRaise(true);
    connect(b, &QToolButton::clicked, this, [this, id] { OnCommand(id); });
    m_buttons[id] = b;
    return b;
}

QToolButton* CThinView::Button(int id) const
{
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

void CThinView::OnInitialUpdate()
{
    // The strip must exist before UpdateButtons below, or the first refresh would leave the
    // position display blank.
    m_strip = ThinPos::GlyphStrip(m_metrics);
    const bool tips = m_host.Options().GetOptBool("ViewShowTips");
    for (auto& [id, b] : m_buttons)
        b->setToolTipDuration(tips ? -1 : 0);
    FillChnlBox();
    UpdateButtons();
    m_init = true;
}

// Unthin and Close have ids of the row's own, so they are translated here; ids from kOpen to
// kStereoSet pass through unchanged and others are ignored.
void CThinView::OnCommand(int id)
{
    if (id == kUnthin)
        m_host.PostCommand(kThinView);
    else if (id == kClose)
        m_host.CloseMain();
    else if (id >= Cmd::kOpen && id <= Cmd::kStereoSet)
        m_host.PostCommand(id);
}

void CThinView::SetStateIcon(const QIcon& icon)
{
    m_state->setPixmap(icon.pixmap(16, 16));
}

void CThinView::UpdateButtons()
{
    // Hiding or disabling the focused button can leave the application without a focus widget, for
    // instance when Play disappears as playback starts. The focus is noted first so that it can be
    // put back at the end.
    QWidget* focusBefore = QApplication::focusWidget();
    const bool playing = m_host.IsPlaying();
    for (int id : {kDecrease, kNormal, kIncrease}) {
        m_cache.Show(m_buttons[id], playing);
        m_cache.Enable(m_buttons[id], playing && m_host.IsCommandEnabled(id));
    }
    // Play is the reverse of the speed buttons: exactly one of the two sets is shown, and the
    // hidden one is disabled too.
    m_cache.Show(m_buttons[kPlay], !playing);
    m_cache.Enable(m_buttons[kPlay], !playing && m_host.IsCommandEnabled(kPlay));
    for (int id : {kOpen, kStop, kHome, kLeft, kRight, kPause})
        m_cache.Enable(m_buttons[id], m_host.IsCommandEnabled(id));
    UpdateTips();
    m_cache.Enable(m_chnls, m_host.IsCommandEnabled(kAllChnls));
    m_cache.Enable(m_buttons[kUnthin], true);
    m_cache.Enable(m_buttons[kClose], true);
    UpdatePosDisplay();
    // Only a focus lost during this refresh is replaced, and only in the active window, so a
    // refresh while the user works elsewhere takes no focus. Play is preferred, then Stop, then
    // whatever comes next in the tab order.
    if (focusBefore && !QApplication::focusWidget() && window()->isActiveWindow()) {
        QWidget* to
            = m_buttons[kPlay]->isVisible() && m_buttons[kPlay]->isEnabled() ? m_buttons[kPlay] : m_buttons[kStop];
        if (to->isVisible() && to->isEnabled())
            to->setFocus();
        else
            focusNextChild();
    }
}

void CThinView::UpdateTips()
{
    SetTip(m_buttons[kPause], Q(TipText(m_host.IsPaused() ? TipStr::kContinue : TipStr::kPause)));
    // The speed buttons say by how much they change the speed.
    for (const auto& [id, tip] : {std::pair {kIncrease, TipStr::kFaster}, std::pair {kDecrease, TipStr::kSlower}}) {
        const std::string step = FloatToText(m_host.SpeedStep(id));
        RegisterTipStrings();
        SetTip(m_buttons[id], Q(LoadStr(tip, step.c_str())));
    }
}

// Reads the mode afresh on each call; a value other than 1 or 2 shows elapsed time. Fractions are
// cut off, so 2.5 seconds into a 10 second recording shows 2 elapsed and 7 remaining.
ThinPos::Glyphs CThinView::GlyphsNow()
{
    const int mode = m_host.Options().GetOptInt("TVTypePos");
    const double len = m_host.HasRecording() ? m_host.LengthSec() : 0;
    const double pos = m_host.HasRecording() ? m_host.PlaySec() : 0;
    if (mode != ThinPos::kClock)
        return ThinPos::TimeGlyphs(int(mode == ThinPos::kRemaining ? len - pos : pos), mode == ThinPos::kRemaining);
    uint64_t ft = 0;
    FileTimeFields f;
    // The tests run left to right, so the clock time is asked for only when a recording with time
    // records is there. If one fails, ClockGlyphs draws dashes and ignores the fields.
    const bool known
        = m_host.HasRecording() && m_host.HasTimeRecords() && m_host.ClockTimeAtPos(&ft) && FileTimeToFields(ft, f);
    return ThinPos::ClockGlyphs(known, f.hour, f.minute, f.second, Locale24h());
}

void CThinView::UpdatePosDisplay()
{
    if (m_strip.isNull())
        return;
    m_glyphs = GlyphsNow();
    const double len = m_host.HasRecording() ? m_host.LengthSec() : 0;
    const double pos = m_host.HasRecording() ? m_host.PlaySec() : 0;
    // The sunken frame takes part of the label, so the picture is sized to the area inside it.
    const QSize size = m_pos->contentsRect().size();
    const int progress = ThinPos::ProgressColumns(size.width(), pos, len);
    const QImage img = ThinPos::Compose(m_glyphs, progress, size.width(), size.height(), m_strip, m_metrics);
    m_pos->setPixmap(QPixmap::fromImage(img));
}

// Scans from the lowest bit, so a mask of 6 (channels 2 and 3) gives 2. A mask with only higher
// bits, such as 256, gives -1 like the one for all channels.
int CThinView::ChnlBoxData(int playChnls)
{
    if (playChnls == -1)
        return -1;
    for (int i = 0; i < 8; ++i)
        if (playChnls & (1 << i))
            return 1 << i;
    return -1;
}

void CThinView::FillChnlBox()
{
    // Adding the first item to an empty box changes its current index and emits the signal.
    // Without the flag OnChnlBox would write -1 to PlayChnls and lose the user's choice.
    m_filling = true;
    m_chnls->clear();
    m_chnls->addItem(Q(TipText(ThinStr::kAllChnls)), -1);
    for (const IThinHost::Channel& c : m_host.Channels())
        m_chnls->addItem(Q(TipText(ThinStr::kChnl) + " " + c.name), int(c.bit));
    m_filling = false;
    SelectChnlBox();
}

// Brings the box in line with the option. A channel that the box does not list falls back to the
// first item, all channels, while the option keeps its value.
void CThinView::SelectChnlBox()
{
    const int b = ChnlBoxData(m_host.Options().GetOptInt("PlayChnls"));
    if (m_chnls->currentIndex() >= 0 && m_chnls->currentData().toInt() == b)
        return;
    const int index = m_chnls->findData(b);
    m_filling = true;
    m_chnls->setCurrentIndex(index >= 0 ? index : 0);
    m_filling = false;
}

// Handles a pick by the user. The option is stored before the host is called, so both hold the
// same mask by the time SetPlayChnls runs.
void CThinView::OnChnlBox(int index)
{
    if (m_filling || index < 0 || !m_host.HasRecording())
        return;
    const int mask = m_chnls->itemData(index).toInt();
    m_host.Options().SetOptInt("PlayChnls", mask);
    m_host.SetPlayChnls(mask);
}

void CThinView::SetMode(int mode)
{
    m_host.Options().SetOptInt("TVTypePos", mode);
    UpdateButtons();
}

// ---- the mouse: dragging moves the window, the position display switches its mode

bool CThinView::eventFilter(QObject* watched, QEvent* e)
{
    // The display's mouse is the row's.
    if (watched == m_pos && e->type() >= QEvent::MouseButtonPress && e->type() <= QEvent::MouseMove) {
        auto* me = static_cast<QMouseEvent*>(e);
        // The position is converted to row coordinates, because the handlers compare it with the
        // label's geometry inside the row. Returning true below keeps the label from handling the
        // event as well.
        QMouseEvent mapped(me->type(), mapFromGlobal(me->globalPosition()), me->globalPosition(), me->button(),
            me->buttons(), me->modifiers());
        QApplication::sendEvent(this, &mapped);
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void CThinView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // The grab keeps moves and the release coming to the row when the pointer leaves it. Positions
    // are kept in screen coordinates, since the row itself moves under the pointer.
    grabMouse();
    m_last = e->globalPosition().toPoint();
    m_dragging = true;
}

void CThinView::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->globalPosition().toPoint();
    if (!m_dragging || p == m_last)
        return;
    // Any real movement marks a drag, so the release that follows does not switch the display
    // mode.
    m_moved = true;
    QWindow* w = window()->windowHandle();
    if (w && w->startSystemMove()) {
        // The window manager moves it from here on.
        releaseMouse();
        m_dragging = false;
        return;
    }
    // Reached when the platform cannot start a system move: the window follows by the distance
    // since the last event, and m_last advances with it.
    window()->move(window()->pos() + (p - m_last));
    m_last = p;
}

void CThinView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // A click is a press and release without movement between them; the flags are read before they
    // are cleared.
    const bool click = m_dragging && !m_moved;
    m_dragging = m_moved = false;
    releaseMouse();
    if (click && m_pos->geometry().contains(e->position().toPoint()))
        SetMode(NextMode(m_host.Options().GetOptInt("TVTypePos")));
}

void CThinView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !m_pos->geometry().contains(e->position().toPoint()))
        return;
    // The first click of the pair has already advanced the mode on its release, so this step back
    // restores it: 0 went to 1 and returns to 0, 2 went to 0 and returns to 2. The second release
    // does nothing, as m_dragging is not set here.
    SetMode(PrevMode(m_host.Options().GetOptInt("TVTypePos")));
    m_host.PostCommand(kJumpTime);
}
