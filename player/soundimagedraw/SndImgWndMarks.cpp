// What the strips draw on a copy of their picture (position, pointer, selection and the detail
// range), presenting, and the conversions between columns and times.
#include "SndImgWnd.h"

#include "ReleaseModeDebug.h"
#include "SndImgDrawMath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace SndImgDraw;

namespace {
constexpr int kBandRows = 6;
}

// The pointer line is left out here, and the position line goes first, so the selection band is
// laid over it. Without a host nothing is redrawn.
void SndImgWnd::RedrawMarks()
{
    if (m_host)
        DrawMarks(m_host->Selection(), false, true);
}

void SndImgWnd::DrawDragSel(double a, double b)
{
    // Two negative times stay negative, which SelectionBand turns into no columns at all. If just
    // one is negative it becomes 0, so a drag from -0.5 to 2 selects 0 to 2.
    if (a >= 0 || b >= 0) {
        a = std::max(a, 0.0);
        b = std::max(b, 0.0);
    }
    const SndImgSelection drag {true, std::min(a, b), std::max(a, b)};
    const bool pointer = m_pointer != kNoPointer && (m_kind != Overview || PointerShownOnOverview(m_secPerPixel));
    DrawMarks(drag, pointer, true);
}

bool SndImgWnd::PointerShownOnOverview(double s) const
{
    return Snap(m_duration, s) >= Snap(m_pointer, s);
}

void SndImgWnd::DrawMarks(const SndImgSelection& sel, bool pointer, bool positionFirst)
{
    if (!m_surface)
        return;
    m_work.CopyFrom(m_image);
    if (positionFirst)
        BlendLine(m_position, Clr(ClrPosition));
    DrawBands(sel);
    if (!positionFirst)
        BlendLine(m_position, Clr(ClrPosition));
    if (pointer)
        BlendLine(m_pointer, Clr(ClrPointer));
    Present();
}

void SndImgWnd::BlendLine(double sec, uint32_t colour)
{
    const int x = SecToX(sec);
    if (x < 0 || x >= m_work.Width())
        return;
    for (int r = 0; r < m_work.Height(); ++r)
        m_work.BlendPixel(x, r, colour, 1, 1);
}

void SndImgWnd::Present()
{
    std::string err;
    if (!m_surface->Present(m_work, err) && m_log)
        m_log->Print(0, "SoundImg err: %s", err.c_str());
}

// ---- bands

SndImgWnd::Band SndImgWnd::SelectionBand(const SndImgSelection& sel) const
{
    Band b;
    b.visible = sel.set;
    b.colour = Clr(ClrSelection);
    b.weight = 3;
    const double e = std::min(m_duration, sel.end);
    // A selection that starts past the end, compared in steps of 0.1, or that ends before 0 keeps
    // both columns at -1, and DrawBand drops such a band.
    if (!(e < 0 || Snap(sel.start, 0.1) > Snap(m_duration, 0.1))) {
        b.x0 = SecToX(sel.start);
        b.x1 = SecToX(e);
    }
    if (m_kind == Overview) {
        // With 58 rows g is 22, so this band starts at row 30 and the one of DetailRangeBand at
        // row 2, well below it.
        const double g = (m_h - 18) * 0.5 + 2;
        b.bottom = m_h - RndI(6 + g);
        b.height = kBandRows;
        b.outline = true;
    } else {
        b.bottom = -1;
        b.height = m_h + 2;
    }
    return b;
}

SndImgWnd::Band SndImgWnd::DetailRangeBand() const
{
    Band b;
    const SndImgWnd* detail = m_host ? m_host->DetailStrip() : nullptr;
    b.visible = m_kind == Overview && detail;
    if (!b.visible)
        return b;
    b.colour = Clr(ClrDetailRange);
    b.weight = 4;
    const double span = detail->Width() * detail->SecPerPixel();
    const int c = SecToX(detail->Start() + span / 2);
    // An even width gives equal halves around the centre column: 13 columns become 12, six to each
    // side of c.
    int k = RndI(span / m_secPerPixel);
    if (k % 2 != 0)
        --k;
    b.x0 = c - k / 2;
    b.x1 = c + k / 2;
    const double g = (m_h - 18) * 0.5 + 2;
    b.bottom = m_h - RndI((6 + g) * 2);
    b.height = kBandRows;
    b.outline = true;
    return b;
}

void SndImgWnd::DrawBand(const Band& b)
{
    const int w = m_work.Width();
    auto inside = [w](int x) { return x >= 0 && x < w; };
    // A band is drawn if one end lies in the picture or if it spans the whole width: with 100
    // columns, -20 to 150 is drawn and 120 to 150 is not.
    if (!b.visible || !(inside(b.x0) || inside(b.x1) || (b.x0 < 0 && b.x1 >= w)))
        return;
    const uint32_t keep = Clr(ClrTick);
    m_work.FillRect(b.x0, b.x1, b.bottom, b.bottom + b.height, b.colour, keep, b.weight);
    if (b.outline)
        m_work.FrameRect(b.x0, b.x1, b.bottom, b.bottom + b.height, b.colour, keep, 2);
}

void SndImgWnd::DrawBands(const SndImgSelection& sel)
{
    DrawBand(SelectionBand(sel));
    DrawBand(DetailRangeBand());
}

// ---- columns and times

int SndImgWnd::SecToX(double t) const
{
    if (m_secPerPixel == 0)
        return 0;
    // The time is rounded to a whole number of columns before the start is taken off: at 0.5
    // seconds per column and start 10, 12.3 becomes 12.5 and lands in column 5. The result can be
    // negative, or past the width on the detail strip, which is why BlendLine checks it.
    const double k = Rnd(t / m_secPerPixel);
    const int x = RndI((k * m_secPerPixel - m_start) / m_secPerPixel);
    return m_kind == Overview ? std::min(x, m_w - 1) : x;
}

double SndImgWnd::XToSec(int x, double* secPerPixel) const
{
    if (secPerPixel)
        *secPerPixel = m_secPerPixel;
    if (m_w <= 0 || m_h <= 0)
        return -1;
    // Dividing by m_w - 1 puts the full duration on the last column: with 101 columns and 200
    // seconds, column 50 is 100.
    if (m_kind == Overview)
        return x * m_duration / (m_w - 1);
    // With a known sample rate the step is at least one sample, so a deep zoom still yields times
    // on sample steps.
    const double q = m_sampleRate ? std::max(m_secPerPixel, 1.0 / m_sampleRate) : m_secPerPixel;
    return Snap(x * m_secPerPixel + m_start, q);
}

bool SndImgWnd::IsNearX(double a, double b) const
{
    return std::abs(SecToX(a) - SecToX(b)) <= 2;
}

bool SndImgWnd::IsNearSelEdge(double a, double b, double t) const
{
    const int x = SecToX(t);
    return std::abs(x - SecToX(a)) <= 2 || std::abs(x - SecToX(b)) <= 2;
}

std::string SndImgWnd::GetTipText(int x, const SndImgData& data) const
{
    if (m_duration <= 0 || m_secPerPixel == 0)
        return {};
    double spp = 0;
    const double t = XToSec(x, &spp);
    return data.GetBookTextNear(t, spp);
}
