// The small translations between the player view's controls and the recording: the level and
// volume sliders, the speed step, the position slider and time, the channel queries, the
// selection panel and the foot control binding.
#include "MainView.h"

#include "ImageSet.h"
#include "ImgScheme.h"
#include "MainOpt.h"
#include "SliderCtrlEx.h"
#include "MenuImages.h"
#include "ViewFootCtrl.h"
#include "ViewFormLayout.h"

#include <QAction>
#include <QSlider>
#include <QToolBar>

#include <algorithm>
#include <cmath>

// ---- sliders

int CMainView::GetChLevFromSlider(int row) const
{
    // A row outside 0 to 15 reads the nearest slider instead of running off the array.
    const QSlider* s = m_ChLevSliders[size_t(std::clamp(row, 0, 15))];
    const int span = s->maximum() - s->minimum();
    // A slider without a span counts as standing in the middle, which gives 100 %.
    const double x = span > 0 ? double(s->value() - s->minimum()) / span : 0.5;
    // The lower half covers 10..100 %, the upper half 100..1000 %.
    if (x <= 0.5)
        return int(x * 2 * 90 + 10 + 0.49);
    // The two halves meet at 100. A slider at 0.25 gives 45 + 10.49, cut to 55, and one at 0.75
    // gives 450 + 100.49, cut to 550. The 0.49 turns the cut into rounding.
    return int((x - 0.5) * 2 * 900 + 100 + 0.49);
}

// Returns the size of the step without a sign. The step belongs to the side of normal speed being
// crossed: at 0.8 both directions use PlaySpeedMinus, at 1.5 both use PlaySpeedPlus, and at
// exactly 1 the direction decides.
double CMainView::GetSpeedStep(int cmd) const
{
    if (!m_pWorkFile)
        return 0;
    const double speed = m_pWorkFile->play->dSpeed.load();
    const double plus = m_opts.GetOptDouble("PlaySpeedPlus"), minus = m_opts.GetOptDouble("PlaySpeedMinus");
    if (cmd == Cmd::kFaster)
        return speed < 1 ? minus : plus;
    if (cmd == Cmd::kSlower)
        return speed > 1 ? plus : minus;
    return 0;
}

double CMainView::GetSliderSec() const
{
    // A maximum of 0 would make the division below fail.
    if (!m_pWorkFile || m_PosSlider->maximum() <= 0)
        return 0;
    // With a maximum of 1000, value 250 in a 60 second recording is second 15.
    return double(m_PosSlider->value()) / m_PosSlider->maximum() * m_pWorkFile->GetEndSec(true);
}

int CMainView::SecToSlider(double sec) const
{
    if (!m_pWorkFile)
        return 0;
    const double length = m_pWorkFile->GetEndSec(true);
    if (length <= 0)
        return 0;
    // A recording still growing shows no position beyond what has arrived.
    if (m_pWorkFile->bOnline && m_bPlaying && !m_pWorkFile->play->bStopRequested.load() && length < sec + 0.49)
        sec = length;
    // The reverse of GetSliderSec: second 15 of 60 with a maximum of 1000 gives 250. In a growing
    // recording of 60 seconds, second 59.8 has been set to 60 above, because 60 is less than
    // 60.29, so the slider goes to its end.
    return int(m_PosSlider->maximum() * sec / length + 0.49);
}

void CMainView::OnPosSliderScroll(int code)
{
    // Dragging only marks the tracking and refreshes the view; the jump waits for the end of the
    // drag.
    if (code == TB_THUMBTRACK) {
        m_bPosTracking = true;
        UpdateView();
        return;
    }
    if (code != TB_ENDTRACK)
        return;
    if (IsCommandEnabled(1000))
        GoToPoint(0, GetSliderSec());
    // Cleared after the jump, and also when the command is disabled and no jump was made.
    m_bPosTracking = false;
}

// ---- channels

int CMainView::GetChnlList(std::vector<CWorkFile::DescChnlBlk>& out) const
{
    // Emptied first, so old entries do not survive when no recording is open.
    out.clear();
    if (!m_pWorkFile)
        return 0;
    m_pWorkFile->GetChnlList(out);
    // A channel without a name is called by its number counted from 1: index 0 becomes "1".
    for (auto& c : out)
        if (c.strName.empty())
            c.strName = std::to_string(c.nIndex + 1);
    return int(out.size());
}

std::vector<CWorkFile::DescChnlBlk> CMainView::GetChnlRange(int first, int last) const
{
    std::vector<CWorkFile::DescChnlBlk> range;
    // Both ends are included; a range that is reversed or leaves 0 to 31 gives an empty list.
    if (first < 0 || first > 31 || last > 31 || last < first)
        return range;
    std::vector<CWorkFile::DescChnlBlk> list;
    GetChnlList(list);
    // Each channel of the range gets an entry in ascending order, even one that the recording does
    // not list.
    for (int ch = first; ch <= last; ++ch) {
        CWorkFile::DescChnlBlk item;
        const auto it
            = std::find_if(list.begin(), list.end(), [ch](const CWorkFile::DescChnlBlk& c) { return c.nIndex == ch; });
        if (it != list.end())
            item = *it;
        if (item.strName.empty())
            item.strName = std::to_string(ch + 1);
        item.nIndex = ch;
        // Shifted as unsigned because channel 31 needs the top bit; its nBit is then negative.
        item.nBit = static_cast<int>(1u << ch);
        range.push_back(std::move(item));
    }
    return range;
}

// The start itself is tested too. Mask 20 has bits 2 and 4, so a start of 3 gives 4 and a start of
// 5 gives -1. To go on after a hit, pass the hit plus one.
int CMainView::FindNextChnl(uint32_t mask, int start)
{
    for (int i = std::max(start, 0); i < 32; ++i)
        if (mask & (1u << i))
            return i;
    return -1;
}

// ---- foot control

void CMainView::ConnectFootCtrl(bool on)
{
    if (!m_pFootCtrl)
        return;
    if (!on) {
        // The view's own connection; 0 (none known) addresses the first.
        m_pFootCtrl->DisconnectFCtrl(m_nFCtrlId, IViewFootCtrl::kViewListener);
        m_nFCtrlId = 0;
        return;
    }
    m_nFCtrlId = m_pFootCtrl->ConnectFCtrl(int(m_opts.GetOptInt("FCDevMainID")), m_opts.GetOptStr("FCDevName"),
        IViewFootCtrl::kViewListener, int(m_opts.GetOptInt("FCNumbPedal")));
    if (m_nFCtrlId == 0)
        return; // absent, or held by another running instance
    std::vector<int32_t> events = m_opts.GetOptIntArray("FCPedalEvent");
    // Cuts or fills the stored list to five entries, so the five reads below stay in range; a
    // pedal without a setting gets 0.
    events.resize(5, 0);
    const std::array<int, 5> table {events[0], events[1], events[2], events[3], events[4]};
    // The events are assigned before the control is enabled, so the pedals start with their
    // settings.
    m_pFootCtrl->SetFCtrlEvents(m_nFCtrlId, table.data(), 5);
    m_pFootCtrl->EnableFCtrl(m_nFCtrlId, true);
}

// ---- selection panel

void CMainView::CreateSelToolBar()
{
    // Built once; later calls keep the existing bar.
    if (m_SelToolBar)
        return;
    m_SelToolBar = new QToolBar(this);
    m_SelToolBar->setObjectName(QString("ctrl%1").arg(ViewForm::kSelToolBar));
    m_SelToolBar->setMovable(false);
    m_SelToolBar->setFloatable(false);
    m_SelToolBar->setAttribute(Qt::WA_AlwaysShowToolTips);
    const ButtonSizes sizes = CImgScheme(float(devicePixelRatioF())).GetButtonSizes();
    m_SelToolBar->setIconSize(QSize(sizes.image, sizes.image));
    // A short sign stands for a command that has no picture in the image set.
    const std::pair<int, const char*> buttons[]
        = {{Cmd::kSelBegin, "["}, {Cmd::kSelGoBegin, "|["}, {0, nullptr}, {Cmd::kSelClear, "x"}, {0, nullptr},
            {Cmd::kSelGoEnd, "]|"}, {Cmd::kSelEnd, "]"}, {0, nullptr}, {Cmd::kSelStop, "[#]"}};
    for (const auto& button : buttons) {
        const int cmd = button.first;
        if (cmd == 0) {
            m_SelToolBar->addSeparator();
            continue;
        }
        const QIcon icon = ImageIcon(cmd, sizes.image);
        QAction* a = m_SelToolBar->addAction(icon, button.second);
        a->setToolTip(QString::fromStdString(m_TipMap.LoadTip(cmd)));
        a->setProperty("ctrlId", cmd);
        // Only this command switches an option on and off, so only its button can stay pressed.
        a->setCheckable(cmd == Cmd::kSelStop);
        // Goes through DoCommand, so a click gets the same enabled test and log lines as any other
        // command. The id is captured by value because it ends with the loop step.
        connect(a, &QAction::triggered, this, [this, cmd] { DoCommand(cmd, true); });
        MenuImages::Instance().SetImage(cmd, icon);
    }
    m_formLayout->AddCtrl(m_SelToolBar, ViewForm::kSelToolBar);
    m_SelToolBar->setGeometry(m_formLayout->Place(m_layout.Rect(ViewForm::kSelPlace)));
}

// Bound 1 is the beginning of the selection and any other value its end; each has its own id for
// the enabled test.
void CMainView::OnSelDeltaPos(int bound, int delta)
{
    if (!IsCommandEnabled(bound == 1 ? ViewForm::kSelBgnSpin : ViewForm::kSelEndSpin))
        return;
    // The up arrow moves the bound later: the box's +1 is a delta of -1 of an up-down control.
    SetSelBound(bound, 1, -delta);
}
