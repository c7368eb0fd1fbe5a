/*
 * Turns a recording length, a detail width and a step into zoom steps, detail starts and scroll
 * positions. A step comes from the grid, fit or limit functions; MakeScroll builds the scroll map
 * from it, PlaceStart fixes the start and ScrollPosOf finds the thumb for that start. Scrolling
 * runs the other way, from ScrollTarget to ScrolledStart. Nothing is kept between calls, so a map
 * must be rebuilt when step, width or length changes.
 */
#include "SndImgZoom.h"

#include "SndImgDrawMath.h"

#include <algorithm>
#include <cmath>

using SndImgDraw::Rnd;
using SndImgDraw::RndI;
using SndImgDraw::Snap;

namespace SndImgZoom {

int ZoomWidth(int w)
{
    return std::max(w, kMinDetailWidth);
}

namespace {

// The first base * 2^k (k = 0 .. kMaxDoublings) that passes.
template<class Pass> double FirstDoubling(double base, Pass pass)
{
    // If nothing passes, the fortieth doubling comes back untested, so the search ends for any
    // input.
    double d = base;
    for (int k = 0; k < kMaxDoublings && !pass(d); ++k)
        d *= 2;
    return d;
}

} // namespace

double GridStepAtLeast(double s)
{
    const double t = Snap(s, kEqualEps);
    return FirstDoubling(kMinStep, [t](double d) { return d >= t; });
}

double GridStepAbove(double s)
{
    const double t = Snap(s, kEqualEps);
    return FirstDoubling(kMinStep, [t](double d) { return d > t; });
}

double ZoomInStep(double s)
{
    // Halving the grid step at or above s gives the next finer one: 0.3 becomes 0.4 / 2 = 0.2.
    return std::max(GridStepAtLeast(s) / 2, kMinStep);
}

double ZoomOutStep(double s)
{
    return GridStepAbove(s);
}

double FitStep(double L, int w)
{
    return std::max(kMinStep, Snap(L / (ZoomWidth(w) - 20), 0.001));
}

// The 1e-9 absorbs division noise: 10 s over 1000 usable columns is ten units of 0.001, and a hair
// above ten would otherwise become eleven.
double FillStep(double L, int w)
{
    // Rounded up, so that the whole recording stays inside.
    const double s = std::ceil(L / (ZoomWidth(w) - 20) / kFillMinStep - 1e-9) * kFillMinStep;
    return std::max(kFillMinStep, s);
}

double ZoomOutLimit(double L, int w)
{
    const int half = (ZoomWidth(w) - 20) / 2;
    // For L = 3600 and w = 1020, half is 500 columns; 6.4 still needs about 563, so 12.8 is
    // returned.
    return FirstDoubling(kDefaultStep, [L, half](double d) { return Rnd(L / d) <= half; });
}

double DefaultStart(int w, double s, double b)
{
    const double a = w * s * 0.25 + b;
    return Snap(Snap(a, kDefaultStep) - (w / 4) * kDefaultStep, kDefaultStep);
}

double RezoomStart(int w, double oldStep, double b, double newStep)
{
    return Snap((w / 4) * oldStep + b - (w / 4) * newStep, newStep);
}

double FullStart(double L, int w, double s)
{
    // A recording shorter than the detail gets a negative start, with a quarter of the spare room
    // before it.
    return Snap((L - w * s) * 0.25, s);
}

double LevelIn(double z)
{
    return Snap(2 * z, 0.01);
}

double LevelOut(double z)
{
    return Snap(std::max(z / 2, 1.0), 0.01);
}

double LevelFull(double peak)
{
    return peak > 0 ? 1 / peak : 1;
}

void LimitStored(double L, int w, double* s, double* z)
{
    // The negated test also catches NaN, which a plain "less than" would let through.
    if (!(*s >= kMinStep))
        *s = kDefaultStep;
    if (!(*z >= 1))
        *z = 1;
    if (L > 0) {
        *s = std::min(*s, ZoomOutLimit(L, w));
        *z = std::min(*z, kLevelMax);
    }
}

ScrollMap MakeScroll(double L, int w, double s)
{
    ScrollMap m;
    m.step = s;
    const double range = L + w * s;
    m.maximum = s > 0 ? RndI(range / s) : 0;
    if (L != 0 && range > 0)
        m.page = int((m.maximum - m.minimum) * (w * s / range));
    else
        m.page = m.maximum - m.minimum + 1;
    return m;
}

double PlaceStart(bool follow, double position, double b, double L, int w, double s)
{
    // With w = 1000 and s = 0.2, following position 60 gives 10; otherwise b stays within -50.2
    // and L - 49.8, so either end of the recording can reach the quarter column.
    if (follow)
        b = Snap(position, s) - (w / 4) * s;
    else
        b = std::clamp(b, -w * s / 4 - s, std::max(-w * s / 4 - s, L - w * s / 4 + s));
    return s > 0 ? Rnd(b / s) * s : b;
}

int ScrollPosOf(const ScrollMap& m, double b, int w, double s)
{
    // Position 0 stands for a start a quarter width before the recording.
    const int p = m.step > 0 ? m.minimum + RndI((w * s / 4 + b) / m.step) : m.minimum;
    return std::clamp(p, m.minimum, std::max(m.minimum, m.maximum));
}

int ScrollTarget(const ScrollMap& m, ScrollAct act, int p, int thumb, int w, double s)
{
    const double span = w * s;
    const int line = m.step > 0 ? RndI(0.2 * span / m.step) : 0;
    const int page = m.step > 0 ? RndI(0.5 * span / m.step) : 0;
    int n = p;
    switch (act) {
    case kLineLeft: n = p - line; break;
    case kLineRight: n = p + line; break;
    case kPageLeft: n = p - page; break;
    case kPageRight: n = p + page; break;
    case kLeftEnd: n = m.minimum; break;
    case kRightEnd: n = m.maximum; break;
    case kThumb: n = thumb; break;
    case kEndScroll: break;
    }
    return std::clamp(n, m.minimum, std::max(m.minimum, m.maximum));
}

double ScrolledStart(const ScrollMap& m, int p, int n, double b, double L, int w, double s)
{
    const double span = w * s;
    // Only the difference n - p moves the start, so the rounding in ScrollPosOf is not carried
    // into it. The limits let either end of the recording reach the middle.
    b = std::clamp(b + (n - p) * m.step, -span / 2, std::max(-span / 2, L - span / 2 + s));
    return Snap(b, s);
}

int64_t NextRedrawTick(int64_t now, int64_t durationMs)
{
    // Integer division leaves no pause after a redraw under 100 ms; one of 250 ms waits 2 * 200 =
    // 400 ms.
    return now + (durationMs / 100) * 200;
}

bool RedrawDue(bool playing, int64_t now, int64_t nextTick)
{
    return !playing || now >= nextTick;
}

namespace {

bool Differs(double a, double b)
{
    return std::fabs(a - b) >= kEqualEps;
}

} // namespace

bool IsEnabled(int cmd, const State& st)
{
    if (st.length <= 0)
        return false;
    switch (cmd) {
    case kShowCurPos:
    case kSetNewPos:
    case kShowLevel:
    case kShowWave: return true;
    case kTimeDefault: return Differs(st.step, kDefaultStep);
    case kTimeIn: return st.step > kMinStep;
    case kTimeOut: return ZoomOutLimit(st.length, st.width) > st.step;
    case kTimeOutFull: return Differs(FitStep(st.length, st.width), st.step);
    case kLevelIn: return st.level < kLevelMax;
    case kLevelOut: return LevelOut(st.level) != st.level;
    case kLevelOutFull: return Differs(LevelFull(st.peak), st.level);
    default: return false;
    }
}

} // namespace SndImgZoom
