// Composing the two strips' pictures (the rulers are in SndImgWndScale.cpp, the marks drawn
// on a copy of the picture in SndImgWndMarks.cpp).
#include "SndImgWnd.h"

#include "SndImgDrawMath.h"

#include <algorithm>
#include <cmath>

using namespace SndImgDraw;
using Slots = std::vector<SndImgData::MSS_DESCR>;

namespace {

// C++ division cuts towards zero, while this rounds down: -3 / 4 gives -1. The divisor must not be
// 0.
int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

void SndImgWnd::Init(ISndImgSurface* surface, Kind kind, ISndImgStripHost* host, CReleaseModeDebug* log)
{
    m_surface = surface;
    m_kind = kind;
    m_host = host;
    m_log = log;
}

bool SndImgWnd::ReadSize(int& w, int& h) const
{
    if (!m_surface->GetSize(w, h))
        return false;
    // The density exponent divides by ln W and the overview's times by W - 1.
    w = std::max(w, 2);
    h = std::max(h, 0);
    return true;
}

// Keeps one table and rebuilds it when the height or the curve changes, so calling it for each
// column is cheap. The reference points at that one table, and a call with other arguments changes
// what it shows.
const std::vector<int>& SndImgWnd::Table(bool log, int h)
{
    if (h != m_tableH || log != m_tableLog) {
        m_table = log ? LogLevelTable(h) : LinearLevelTable(h);
        m_tableH = h;
        m_tableLog = log;
    }
    return m_table;
}

// Composes the strip's picture if its inputs changed, then puts the marks over it. The channel
// count is set first because the column methods read it. During a drag the drag range is drawn in
// place of the host's selection.
void SndImgWnd::Draw(bool force, const Slots& slots, const WAVEFORMATEX* fmt, double duration, double position,
    double start, double levelZoom, double secPerPixel)
{
    if (!m_surface || !m_host || !m_surface->IsShown())
        return;
    m_sampleRate = fmt ? fmt->nSamplesPerSec : 0;
    m_channels = PlainPcmChannels(fmt);
    const bool dragging = m_host->IsDragging();
    if (m_kind == Overview) {
        ComposeOverview(force, slots, duration);
        m_position = position;
        if (dragging)
            return DrawDragSel(m_host->DragAnchor(), m_host->DragEnd());
        // Both times are snapped, so a pointer just past the end still counts: with 0.1 s per
        // pixel and a duration of 10.0, a pointer at 10.02 shows and one at 10.06 does not.
        const bool pointer = m_pointer != kNoPointer && Snap(duration, secPerPixel) >= Snap(m_pointer, secPerPixel);
        DrawMarks(m_host->Selection(), pointer, true);
        return;
    }
    if (m_kind != Detail)
        return;
    const bool changed = ComposeDetail(force || m_host->RedrawAsked(), slots, duration, start, levelZoom, secPerPixel);
    // At 0.1 s per pixel a move from 5.01 to 5.04 stays in one pixel and draws nothing. m_position
    // is not updated on this path, so small moves add up against the last drawn position instead
    // of being lost.
    if (!changed && Snap(position, secPerPixel) == Snap(m_position, secPerPixel) && !dragging
        && m_pointer == kNoPointer)
        return;
    m_position = position;
    if (dragging)
        return DrawDragSel(m_host->DragAnchor(), m_host->DragEnd());
    DrawMarks(m_host->Selection(), m_pointer != kNoPointer, false);
}

// ---- the overview

void SndImgWnd::ComposeOverview(bool force, const Slots& slots, double duration)
{
    int w = 0, h = 0;
    if (!ReadSize(w, h))
        return;
    m_secPerPixel = duration / w;
    if (!force && duration == m_duration && w == m_w && h == m_h)
        return;
    m_duration = duration;
    m_w = w;
    m_h = h;
    m_start = 0;
    // Must be read before FitToWindow, which makes the sizes equal.
    const bool refit = m_image.Width() != w || m_image.Height() != h;
    // Cleared in every case: rows above the histogram's 1000 carry the ruler, whose labels
    // move when the duration changes.
    m_image.FitToWindow(true, w, h, Clr(ClrBack));
    if ((!refit && (slots.empty() || duration <= 0)) || h == 0)
        return; // a strip without rows has no histogram row to count into

    std::vector<int> count(size_t(std::min(h, 1000)));
    const int64_t n = int64_t(slots.size());
    int first = -1, last = -1;
    for (int x = 0; x < w; ++x) {
        OverviewColumn(x, slots, count);
        // Computed in 64 bits, since column times slot count can outgrow an int. As x is below w,
        // f is below n whenever there are slots, so the ruler spans the full width; without slots
        // both ends stay -1.
        const int64_t f = int64_t(x) * n / w;
        if (f < n) {
            last = x;
            if (first < 0)
                first = x;
        }
    }
    DrawTimeRuler(first, last);
}

// Gathers the state of slots f to l - 1: computed needs every slot, while a single slot is enough
// for missing or book. Just the loop is limited to existing slots; the Column keeps f and l as
// given. A range with no existing slot counts as computed and so is not painted as uncomputed.
SndImgWnd::Column SndImgWnd::SlotRange(int f, int l, const Slots& slots, bool books) const
{
    Column c {f, l, true, false};
    for (int k = std::max(f, 0); k < std::min<int>(l, int(slots.size())); ++k) {
        c.computed = c.computed && slots[size_t(k)].state != 0;
        c.missing = c.missing || slots[size_t(k)].state == SndImgData::kMissing;
        c.book = c.book || (books && !slots[size_t(k)].books.empty());
    }
    return c;
}

void SndImgWnd::OverviewColumn(int x, const Slots& slots, std::vector<int>& count)
{
    const int rows = int(count.size());
    const int64_t n = int64_t(slots.size());
    // With 1000 slots over 400 columns, column 1 covers slots 2 to 4.
    int f = int(int64_t(x) * n / m_w), l = int(int64_t(x + 1) * n / m_w);
    // Slots wider than columns: a slot's bookmark shows once, in the last column inside it.
    bool books = m_host->BooksOnOverview();
    // With 100 slots over 400 columns, columns 0 to 2 have f = l = 0 and are widened to slot 0
    // without its bookmark; column 3 runs from 0 to 1 by itself and shows it.
    if (l == f) {
        l = f + 1;
        books = false;
    }
    const Column c = SlotRange(f, l, slots, books);
    const std::vector<int>& table = Table(true, rows);
    std::fill(count.begin(), count.end(), 0);
    for (int k = std::max(f, 0); k < std::min<int>(l, int(n)); ++k)
        ++count[size_t(table[size_t(LevelByte(slots[size_t(k)], m_channels))])];
    if (c.book)
        DrawBookMark(m_image, x, rows);
    else
        HistogramColumn(x, c, count, rows, l - f);
}

// Missing goes before uncomputed, and either one paints the whole column. n is the width of the
// slot range and must be at least 1, which the callers ensure by widening empty ranges.
void SndImgWnd::HistogramColumn(int x, const Column& c, const std::vector<int>& count, int rows, int n)
{
    const double e = DensityExponent(m_w);
    for (int r = 0; r < rows; ++r) {
        uint32_t colour = Clr(c.missing ? ClrMissing : ClrUncomputed);
        // Rows without hits bypass DensityColour, which even for a count of 0 would come out one
        // step darker than the white background.
        if (c.computed && !c.missing)
            colour = count[size_t(r)] > 0 ? DensityColour(count[size_t(r)], n, e) : Clr(ClrBack);
        m_image.SetPixel(x, r, colour);
    }
}

// ---- the detail strip

bool SndImgWnd::ComposeDetail(
    bool force, const Slots& slots, double duration, double start, double levelZoom, double secPerPixel)
{
    int w = 0, h = 0;
    if (!ReadSize(w, h))
        return false;
    const int type = m_host->DrawType();
    // The start may shift by nearly a pixel before the picture is composed again, up to 0.099 s at
    // 0.1 s per pixel. m_start keeps the value last drawn, so slow scrolling still reaches the
    // limit.
    if (!force && std::fabs(m_start - start) <= secPerPixel - 0.001 && type == m_drawType && duration == m_duration
        && w == m_w && h == m_h && levelZoom == m_levelZoom && secPerPixel == m_secPerPixel)
        return false;
    m_drawType = type;
    m_start = start;
    m_duration = duration;
    m_w = w;
    m_h = h;
    m_levelZoom = levelZoom;
    m_secPerPixel = secPerPixel;
    // F and E are slot numbers, ten to the second: a start of 12.34 at 0.1 s per pixel snaps to
    // 12.3 and gives F = 123. A start before zero gives a negative F.
    const int F = RndI(Snap(start, secPerPixel) * 10);
    const int E = RndI(Snap(start + w * secPerPixel, secPerPixel) * 10);
    const bool refit = m_image.Width() != w || m_image.Height() != h;
    m_image.FitToWindow(true, w, h, Clr(ClrBack));
    if ((!refit && !(F < E && duration > 0)) || h == 0)
        return true;
    std::vector<int> count(size_t(std::min(h, 1000)));
    const int n = int(slots.size());
    int first = -1, last = -1;
    for (int x = 0; x < w; ++x) {
        const int f = F + int(FloorDiv(int64_t(x) * (E - F), w));
        // DetailColumn comes first in the condition because it also does the drawing; with the
        // test on f in front, columns past the last slot would not be drawn.
        if (!DetailColumn(x, F, E - F, slots, count) || f >= n)
            continue;
        last = x;
        if (first < 0 && f >= 0)
            first = x;
    }
    // The rulers come after the columns, which would otherwise paint over them.
    if (first >= 0) {
        DrawLevelRuler();
        DrawTimeRuler(first, last);
    }
    return true;
}

// Draws column x; false when the column does not count for the rulers' extent.
bool SndImgWnd::DetailColumn(int x, int F, int S, const Slots& slots, std::vector<int>& count)
{
    const int f = F + int(FloorDiv(int64_t(x) * S, m_w));
    int l = F + int(FloorDiv(int64_t(x + 1) * S, m_w));
    // Zoomed in, several columns fall into one slot; each then shows that slot, its bookmark
    // included.
    if (l == f)
        l = f + 1;
    const Column c = SlotRange(f, l, slots, true);
    switch (m_drawType) {
    case TypeWave: return WaveColumn(x, c, slots);
    case TypeDots: return DotsColumn(x, c, slots, count);
    default: return LevelColumn(x, c, slots);
    }
}

// The bookmark mark, the uncomputed colour, or the signal from row low to row high.
void SndImgWnd::SpanColumn(int x, const Column& c, int low, int high)
{
    // The order is the precedence: a bookmark hides a missing column, and missing hides
    // uncomputed.
    if (c.book)
        DrawBookMark(m_image, x, m_h);
    else if (c.missing)
        FillColumn(m_image, x, 0, m_h - 1, Clr(ClrMissing));
    else if (!c.computed)
        FillColumn(m_image, x, 0, m_h - 1, Clr(ClrUncomputed));
    else
        FillColumn(m_image, x, std::max(low, 0), std::min(high, m_h - 1), Clr(ClrSignal));
}

bool SndImgWnd::LevelColumn(int x, const Column& c, const Slots& slots)
{
    // The limits start crossed, so a column without slots gets an empty span and stays background.
    int low = m_h, high = -1;
    // The slot before the column joins in, so that neighbouring columns join up.
    for (int k = std::max(c.f - 1, 0); k < std::min<int>(c.l, int(slots.size())); ++k) {
        // Rows count from the bottom: with a height of 101 a peak of 0.5 lands in row 50. Zoom can
        // lift the row past the top, where SpanColumn cuts it off.
        const int y = int((m_h - 1) * Peak(slots[size_t(k)], m_channels, m_levelZoom) + 0.499999);
        low = std::min(low, y);
        high = std::max(high, y);
    }
    SpanColumn(x, c, low, high);
    return !c.book && c.computed;
}

bool SndImgWnd::WaveColumn(int x, const Column& c, const Slots& slots)
{
    // Without plain PCM levels nothing is drawn, yet the column still counts for the rulers.
    if (m_channels == 0)
        return true;
    int low = m_h, high = -1;
    for (int k = std::max(c.f, 0); k < std::min<int>(c.l, int(slots.size())); ++k)
        for (int i = 0; i < 2; ++i) {
            const double v = std::clamp(double(slots[size_t(k)].levels[i]), -1.0, 1.0) * m_levelZoom;
            // With a height of 100 and zoom 1, -1 maps to row 0, 0 to row 50 and 1 to row 99;
            // taking off v keeps the top value inside the picture. Just the first channel's pair
            // of levels is used.
            const int y = v < 0 ? RndI((v + 1) * m_h / 2) : RndI((v + 1) * m_h / 2 - v);
            low = std::min(low, y);
            high = std::max(high, y);
        }
    SpanColumn(x, c, low, high);
    // Unlike the other two types, uncomputed columns count for the rulers here.
    return !c.book;
}

bool SndImgWnd::DotsColumn(int x, const Column& c, const Slots& slots, std::vector<int>& count)
{
    const int rows = int(count.size());
    const std::vector<int>& table = Table(false, rows);
    std::fill(count.begin(), count.end(), 0);
    for (int k = std::max(c.f, 0); k < std::min<int>(c.l, int(slots.size())); ++k) {
        const int v = int(LevelByte(slots[size_t(k)], m_channels) * m_levelZoom + 0.499999);
        // Levels zoomed past the top are dropped, not piled up in the highest row: at zoom 2 a
        // byte of 100 counts as 200, while 200 becomes 400 and is left out. The colour is still
        // worked out against all slots of the range.
        if (v <= 255)
            ++count[size_t(table[size_t(v)])];
    }
    if (c.book)
        DrawBookMark(m_image, x, rows);
    else
        HistogramColumn(x, c, count, rows, c.l - c.f);
    return !c.book && c.computed;
}
