/*
 * Keeps the player form as plain numbers, a map from control id to rectangle and visible flag plus
 * a scroll height, and touches no widget. Form builds the starting picture, the panel methods take
 * optional panels in and out, and LayoutChnlCtrls fits the level and channel controls to the
 * number of channels. Changes are mostly shifts of the current rectangles, hidden controls
 * included, so each call builds on the earlier ones. The ViewPanels passed in must therefore match
 * what is already laid out, and a later show or hide repeated for the same state counts twice.
 */
#include "ViewLayout.h"

#include <algorithm>

using namespace ViewForm;

namespace {

// QRect::right() would give x + width - 1; this is the edge just past the rectangle, 592 for one
// at x 8 and 584 wide.
int Right(const QRect& r)
{
    return r.x() + r.width();
}

void AppendRange(std::vector<int>& ids, int first, int count)
{
    for (int i = 0; i < count; ++i)
        ids.push_back(first + i);
}

} // namespace

void CViewLayout::Add(int id, const QRect& rect, bool visible)
{
    m_ctrls[id] = Ctrl {rect, visible};
}

// An unknown id gives an empty rectangle, and the changing methods below skip it. The form without
// assistive has no level value controls, so the loops over them rely on this.
QRect CViewLayout::Rect(int id) const
{
    const auto it = m_ctrls.find(id);
    return it == m_ctrls.end() ? QRect() : it->second.rect;
}

bool CViewLayout::IsVisible(int id) const
{
    const auto it = m_ctrls.find(id);
    return it != m_ctrls.end() && it->second.visible;
}

void CViewLayout::Show(int id, bool on)
{
    const auto it = m_ctrls.find(id);
    if (it != m_ctrls.end())
        it->second.visible = on;
}

void CViewLayout::Move(int id, int dx, int dy)
{
    const auto it = m_ctrls.find(id);
    if (it != m_ctrls.end())
        it->second.rect.translate(dx, dy);
}

void CViewLayout::MoveAll(const std::vector<int>& ids, int dy)
{
    for (int id : ids)
        Move(id, 0, dy);
}

void CViewLayout::Stretch(int id, int dLeft, int dRight)
{
    const auto it = m_ctrls.find(id);
    if (it != m_ctrls.end())
        it->second.rect.adjust(dLeft, 0, dRight, 0);
}

void CViewLayout::GrowDown(int id, int dh)
{
    const auto it = m_ctrls.find(id);
    if (it != m_ctrls.end())
        it->second.rect.adjust(0, 0, 0, dh);
}

// Both level panels start under this edge. Only panels.playCh decides, so it has to match whether
// those panels now stand below the playing-channels group.
int CViewLayout::AboveRecLvBottom(const ViewPanels& panels) const
{
    return Bottom(panels.playCh ? kPlayChGroup : kPlay);
}

std::vector<int> CViewLayout::PlayChIds()
{
    std::vector<int> ids {kPlayChGroup, kAllChnls, kJoined, kChnlPrev, kChnlNext};
    AppendRange(ids, kChnlBtn, 8);
    return ids;
}

std::vector<int> CViewLayout::RecLv1Ids()
{
    std::vector<int> ids {kRecLv1Group, kRecLv1Bmp, kRecLv1Prev, kRecLv1Next, kResetLevel};
    for (int first : {kRecLv1Label, kChLevSlider, kRecLv1Value, kChLevLine})
        AppendRange(ids, first, 16);
    return ids;
}

std::vector<int> CViewLayout::RecLv2Ids()
{
    std::vector<int> ids {kRecLv2Group, kRecLv2Bmp1, kRecLv2Bmp2, kRecLv2Prev, kRecLv2Next};
    for (int first : {kRecLv2Label1, kRecLv2Label2, kRecLv2Value1, kRecLv2Value2})
        AppendRange(ids, first, 8);
    return ids;
}

std::vector<int> CViewLayout::SelectIds()
{
    // kSelPlace is not listed: it has the toolbar's rectangle and stays hidden when the panel is
    // shown.
    return {kSelToolBar, kSelGroup, kSelBgnSpin, kSelEndSpin, kSelBgnText, kSelEndText, kSelSizeText};
}

// Shares room among the wanted widths. Negative wishes count as 0, and without room every width is
// 0.
std::vector<int> CViewLayout::FitWidths(const std::vector<int>& wanted, int room)
{
    const int n = int(wanted.size());
    std::vector<int> out(wanted.size(), 0);
    if (n == 0 || room <= 0)
        return out;
    long total = 0;
    for (int w : wanted)
        total += std::max(w, 0);
    if (total <= room) {
        // Spare room is spread evenly, the odd pixels going to the first entries: 10, 20, 30 in a
        // room of 65 become 12, 22, 31.
        const int extra = int(room - total);
        for (int i = 0; i < n; ++i)
            out[size_t(i)] = std::max(wanted[size_t(i)], 0) + extra / n + (i < extra % n ? 1 : 0);
        return out;
    }
    // The widest width all of them may take: raised while what the narrower ones leave holds it.
    std::vector<int> sorted = wanted;
    std::sort(sorted.begin(), sorted.end());
    // Wishes of 10, 50, 60 in 90: 10 * 3 fits and leaves 80, 50 * 2 does not, so cap is 40 and the
    // result 10, 40, 40. As the total exceeds room, the last round at the latest sets cap; a
    // remainder of the division stays unused.
    int cap = 0, left = room;
    for (int i = 0; i < n; ++i) {
        const int rest = n - i;
        if (std::max(sorted[size_t(i)], 0) * rest > left) {
            cap = left / rest;
            break;
        }
        left -= std::max(sorted[size_t(i)], 0);
    }
    for (int i = 0; i < n; ++i)
        out[size_t(i)] = std::min(std::max(wanted[size_t(i)], 0), cap);
    return out;
}

// ---- adapting to the recording

bool CViewLayout::LayoutChnlCtrls(
    int maxChnlIndex, bool force, const ViewPanels& panels, int rowHeight1, int rowHeight2)
{
    bool changed = false;
    // The index counts from 0, so 15 means 16 channels, which still fit without paging.
    const bool recLvPaged = maxChnlIndex > 15;
    if (force || recLvPaged != m_bRecLvPaged) {
        // Noted before the member is overwritten: a forced call without a real change must leave
        // the widths alone, or panel 2 would be shifted again each time.
        const bool widthChanges = recLvPaged != m_bRecLvPaged;
        m_bRecLvPaged = recLvPaged;
        LayoutRecLvPaging(widthChanges, panels);
        changed = true;
    }
    const int h = maxChnlIndex + 1;
    // Rows are held between 8 and 16: index 3 gives 8, index 9 gives 10, index 31 gives 16.
    const int rows = h <= 8 ? 8 : h >= 16 ? 16 : h;
    if (force || rows != m_nRecLvRows) {
        m_nRecLvRows = rows;
        LayoutRecLvRows(panels, rowHeight1);
        LayoutRecLv2Rows(panels, rowHeight2);
        changed = true;
    }
    const bool playChPaged = maxChnlIndex > 7;
    if (force || playChPaged != m_bPlayChPaged) {
        m_bPlayChPaged = playChPaged;
        LayoutChnlButtons(panels);
        changed = true;
    }
    return changed;
}

void CViewLayout::LayoutRecLvPaging(bool widthChanges, const ViewPanels& panels)
{
    Show(kRecLv1Prev, m_bRecLvPaged && panels.recLv1);
    Show(kRecLv1Next, m_bRecLvPaged && panels.recLv1);
    Show(kRecLv2Prev, m_bRecLvPaged && panels.recLv2);
    Show(kRecLv2Next, m_bRecLvPaged && panels.recLv2);
    if (!widthChanges)
        return;
    // Panel 2 gives the paging buttons' width up when paged and takes it back when not.
    int d = Right(Rect(kRecLv2Group)) - Rect(kRecLv2Prev).left();
    // In the form d is 592 - 560 = 32. When paged, bitmap 1 ends 16 earlier, while bitmap 2 starts
    // 16 and ends 32 earlier, so each loses 16. Division truncates toward zero, so switching back
    // restores the same positions.
    if (m_bRecLvPaged)
        d = -d;
    Stretch(kRecLv2Bmp1, 0, d / 2);
    Stretch(kRecLv2Bmp2, d / 2, d);
    for (int i = 0; i < 8; ++i) {
        Move(kRecLv2Value1 + i, d / 2, 0);
        Move(kRecLv2Label2 + i, d / 2, 0);
        Move(kRecLv2Value2 + i, d, 0);
    }
}

void CViewLayout::LayoutRecLvRows(const ViewPanels& panels, int rowHeight1)
{
    for (int i = 0; i < 16; ++i) {
        const bool used = panels.recLv1 && i < m_nRecLvRows;
        Show(kRecLv1Value + i, used);
        Show(kRecLv1Label + i, used);
        Show(kChLevSlider + i, used);
        // The lines stand between the rows, so there is one fewer of them.
        Show(kChLevLine + i, panels.recLv1 && i < m_nRecLvRows - 1);
    }
    // Measured against the bitmap's present height, so a repeated call changes nothing: 10 rows of
    // 20 on a bitmap 160 high give 40, then 0. The rows already have their places; only the
    // controls at the lower end move.
    const int d = rowHeight1 * m_nRecLvRows - Rect(kRecLv1Bmp).height();
    if (d != 0) {
        Move(kRecLv1Next, 0, d);
        Move(kResetLevel, 0, d);
        GrowDown(kRecLv1Bmp, d);
        GrowDown(kRecLv1Group, d);
        // A hidden panel is resized too but does not count in the scroll height; ShowRecLv1Panel
        // adds its whole height when it is shown.
        if (panels.recLv1)
            m_scrollHeight += d;
    }
}

void CViewLayout::LayoutRecLv2Rows(const ViewPanels& panels, int rowHeight2)
{
    const int r = RecLv2Rows();
    for (int i = 0; i < 8; ++i)
        for (int first : {kRecLv2Label1, kRecLv2Label2, kRecLv2Value1, kRecLv2Value2})
            Show(first + i, panels.recLv2 && i < r);
    const int d = rowHeight2 * r - Rect(kRecLv2Bmp1).height();
    if (d != 0) {
        GrowDown(kRecLv2Bmp1, d);
        GrowDown(kRecLv2Bmp2, d);
        GrowDown(kRecLv2Group, d);
        if (panels.recLv2)
            m_scrollHeight += d;
    }
}

void CViewLayout::LayoutChnlButtons(const ViewPanels& panels)
{
    Show(kChnlPrev, m_bPlayChPaged && panels.playCh);
    Show(kChnlNext, m_bPlayChPaged && panels.playCh);
    const int left = Rect(kChnlBtn).left();
    const int w = Rect(m_bPlayChPaged ? kChnlPrev : kJoined).left() - left;
    // In the unpaged form w is 504 - 64 = 440, giving width 53 and gap 2; paged it is 456 - 64 =
    // 392, giving 47 and 2. Either way the last button ends 2 before its neighbour.
    const int width = (w - 16) / 8;
    const int gap = (w - 2 - 8 * width) / 7;
    for (int i = 0, x = left; i < 8; ++i, x += width + gap) {
        const auto it = m_ctrls.find(kChnlBtn + i);
        if (it != m_ctrls.end())
            it->second.rect = QRect(x, it->second.rect.y(), width, it->second.rect.height());
    }
}

// ---- the optional panels

void CViewLayout::ShowPlayChPanel(bool show, bool initial, const ViewPanels&)
{
    for (int id : PlayChIds())
        Show(id, show && ((id != kChnlPrev && id != kChnlNext) || m_bPlayChPaged));
    // The form is built with this panel in place, so a first show has nothing to move, while a
    // first hide has to close the gap.
    if (initial && show)
        return;
    // 40 with the form's numbers. Both level panels move, shown or not, so that either one is in
    // the right place when it is shown later.
    const int d = Bottom(kPlayChGroup) - Bottom(kPlay);
    const int dy = show ? d : -d;
    MoveAll(RecLv1Ids(), dy);
    MoveAll(RecLv2Ids(), dy);
    m_scrollHeight += dy;
}

void CViewLayout::ShowRecLv1Panel(bool show, bool initial, const ViewPanels& panels)
{
    for (int id : {kRecLv1Group, kRecLv1Bmp, kResetLevel})
        Show(id, show);
    Show(kRecLv1Prev, show && m_bRecLvPaged);
    Show(kRecLv1Next, show && m_bRecLvPaged);
    for (int i = 0; i < 16; ++i) {
        for (int first : {kRecLv1Label, kRecLv1Value, kChLevSlider})
            Show(first + i, show && i < m_nRecLvRows);
        Show(kChLevLine + i, show && i < m_nRecLvRows - 1);
    }
    if (initial && show)
        return;
    // No control has to move for this panel, since panel 2 shares its place; only the scroll
    // height changes.
    const int d = Bottom(kRecLv1Group) - AboveRecLvBottom(panels);
    m_scrollHeight += show ? d : -d;
}

void CViewLayout::ShowRecLv2Panel(bool show, bool initial, const ViewPanels& panels)
{
    for (int id : {kRecLv2Group, kRecLv2Bmp1, kRecLv2Bmp2})
        Show(id, show);
    Show(kRecLv2Prev, show && m_bRecLvPaged);
    Show(kRecLv2Next, show && m_bRecLvPaged);
    const int r = RecLv2Rows();
    for (int i = 0; i < 8; ++i)
        for (int first : {kRecLv2Label1, kRecLv2Label2, kRecLv2Value1, kRecLv2Value2})
            Show(first + i, show && i < r);
    // The first call needs panel 1 at its form height, before LayoutChnlCtrls makes it grow,
    // because the distance is measured from panel 1's bottom. In the form it is -184, which brings
    // panel 2 from 384 to 200.
    if (initial) {
        // The form holds panel 2 below panel 1; both take the same place.
        MoveAll(RecLv2Ids(), AboveRecLvBottom(panels) - Bottom(kRecLv1Group));
        if (show)
            return;
    }
    const int d = Bottom(kRecLv2Group) - AboveRecLvBottom(panels);
    m_scrollHeight += show ? d : -d;
}

void CViewLayout::ShowSelectPanel(bool show, bool initial, const ViewPanels&)
{
    for (int id : SelectIds())
        Show(id, show);
    if (initial && show)
        return;
    // 38 in the form. All that stands below the selection panel moves, hidden panels too, so the
    // differences between bottoms used by the other panel methods still hold.
    const int d = Bottom(kSelGroup) - Bottom(kPosSlider);
    const int dy = show ? d : -d;
    // Ids in this range that the form does not hold are skipped by Move.
    for (int id = kTransportFirst; id <= kTransportLast; ++id)
        Move(id, 0, dy);
    Move(kStepCombo, 0, dy);
    MoveAll(PlayChIds(), dy);
    MoveAll(RecLv1Ids(), dy);
    MoveAll(RecLv2Ids(), dy);
    m_scrollHeight += dy;
}

// ---- the form as first built

CViewLayout CViewLayout::Form(bool assistive)
{
    CViewLayout f;
    // The recording: its name and channels, its length and the clock time of the position.
    f.Add(kNameText, {8, 4, 220, 18});
    f.Add(kChnlsText, {232, 4, 216, 18});
    f.Add(kLengthText, {8, 24, 196, 18});
    f.Add(kClockCaption, {208, 24, 40, 18});
    f.Add(kClockText, {252, 24, 196, 18});
    // The position and the time left, the play level and the volume.
    f.Add(kPosText, {8, 44, 80, 18});
    f.Add(kRemainText, {92, 44, 84, 18});
    f.Add(kLevelCaption, {180, 44, 36, 18});
    f.Add(kPlayLevel, {220, 47, 56, 12});
    f.Add(kPlayLevelText, {280, 44, 40, 18});
    f.Add(kVolCaption, {324, 44, 48, 18});
    f.Add(kVolume, {376, 44, 72, 18});
    f.Add(kStatusGroup, {452, 2, 140, 60});
    f.Add(kActionLabel, {460, 18, 50, 16});
    f.Add(kOpProgress, {460, 38, 80, 16}, false);
    f.Add(kCancel, {544, 36, 44, 20}, false);
    f.Add(kPosSlider, {8, 66, 584, 22});
    // Selection panel.
    f.Add(kSelGroup, {8, 92, 584, 34});
    f.Add(kSelBgnSpin, {16, 102, 18, 20});
    f.Add(kSelBgnText, {36, 104, 90, 16});
    f.Add(kSelSizeText, {130, 104, 90, 16});
    f.Add(kSelEndText, {224, 104, 90, 16});
    f.Add(kSelEndSpin, {318, 102, 18, 20});
    f.Add(kSelPlace, {344, 98, 240, 26}, false);
    f.Add(kSelToolBar, {344, 98, 240, 26});
    // Transport row.
    const int transport[] = {Cmd::kHome, Cmd::kLeft, Cmd::kPlay, Cmd::kPause, Cmd::kStop, Cmd::kRight, Cmd::kEnd,
        Cmd::kSlower, Cmd::kNormalSpeed, Cmd::kFaster};
    for (int i = 0; i < 10; ++i)
        f.Add(transport[i], {8 + 44 * i, 130, 40, 26});
    f.Add(kStepCombo, {452, 132, 80, 22});
    // Playing channels.
    f.Add(kPlayChGroup, {8, 160, 584, 36});
    f.Add(kAllChnls, {16, 170, 44, 20});
    for (int i = 0; i < 8; ++i)
        f.Add(kChnlBtn + i, {64 + 55 * i, 170, 53, 20});
    f.Add(kChnlPrev, {456, 170, 22, 20}, false);
    f.Add(kChnlNext, {480, 170, 22, 20}, false);
    f.Add(kJoined, {504, 170, 84, 20});
    // Recording levels, panel 1: 16 rows, 8 of them inside the panel.
    f.Add(kRecLv1Group, {8, 200, 584, 180});
    // The assistive form narrows the bitmaps to make room for value texts: here 60 + 276 ends at
    // 336 and the values start at 340.
    f.Add(kRecLv1Bmp, {60, 212, assistive ? 276 : 320, 8 * kLevRowHeight});
    // All 16 rows get their place now, the lower 8 hidden and outside the panel, so later growth
    // only has to show them.
    for (int i = 0; i < 16; ++i) {
        const int y = 212 + kLevRowHeight * i;
        f.Add(kRecLv1Label + i, {16, y, 40, 18}, i < 8);
        if (assistive)
            f.Add(kRecLv1Value + i, {340, y, 44, 18}, i < 8);
        f.Add(kChLevSlider + i, {388, y, 116, 18}, i < 8);
        f.Add(kChLevLine + i, {16, y + kLevRowHeight - 1, 488, 1}, i < 7);
    }
    f.Add(kRecLv1Prev, {512, 212, 24, 20}, false);
    f.Add(kRecLv1Next, {512, 352, 24, 20}, false);
    f.Add(kResetLevel, {540, 352, 48, 20});
    // Recording levels, panel 2: two columns of up to 8 rows, 4 of them inside the panel.
    f.Add(kRecLv2Group, {8, 384, 584, 104});
    f.Add(kRecLv2Bmp1, {60, 396, assistive ? 188 : 228, 4 * kLevRowHeight});
    f.Add(kRecLv2Bmp2, {340, 396, assistive ? 200 : 244, 4 * kLevRowHeight});
    for (int i = 0; i < 8; ++i) {
        const int y = 396 + kLevRowHeight * i;
        f.Add(kRecLv2Label1 + i, {16, y, 40, 18}, i < 4);
        f.Add(kRecLv2Label2 + i, {296, y, 40, 18}, i < 4);
        if (assistive) {
            f.Add(kRecLv2Value1 + i, {252, y, 40, 18}, i < 4);
            f.Add(kRecLv2Value2 + i, {544, y, 40, 18}, i < 4);
        }
    }
    f.Add(kRecLv2Prev, {560, 396, 24, 20}, false);
    f.Add(kRecLv2Next, {560, 418, 24, 20}, false);
    // Panel 2 ends at 488, and 4 are left below it. Both level panels are counted here, one under
    // the other, until the first calls of their show methods take out a hidden one.
    f.SetScrollHeight(492);
    return f;
}
