// The rulers of the strips: ticks at the steps that suit the zoom, the time labels along the
// top and the level labels at the left.
#include "SndImgWnd.h"

#include "SndImgDrawMath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

using namespace SndImgDraw;

// Both step tables must ascend, with each step a whole multiple of the one before. MakeScale takes
// the first step that is wide enough, and relies on a multiple of a coarse step being one of every
// finer step too.
const double SndImgWnd::kTimeSteps[12] = {1, 5, 10, 30, 60, 300, 600, 1800, 3600, 18000, 36000, 180000};
const double SndImgWnd::kLevelSteps[16]
    = {0.000001, 0.000005, 0.00001, 0.00005, 0.0001, 0.0005, 0.001, 0.005, 0.01, 0.05, 0.1, 0.5, 1, 5, 10, 50};
// Indexed by tick level. MakeScale uses at most five steps above the finest one, so six entries
// are enough.
const int SndImgWnd::kTickLen[6] = {4, 7, 9, 9, 9, 9};

namespace {

constexpr int kTimeLabelRows = 12;
constexpr int kTimeLabelGap = 30;
constexpr int kLevelLabelLeft = 10;
constexpr int kLevelLabelWidth = 40;

int64_t Trunc64(double v)
{
    if (std::isnan(v))
        return 0;
    // Converting a double outside the int64_t range is undefined, hence the clamp.
    return int64_t(std::clamp(std::trunc(v), -9e18, 9e18));
}

// Multiplications by 10 that bring |v| to at least 0.9999999.
int DecimalsOf(double v)
{
    v = std::fabs(v);
    int n = 0;
    // 0.05 takes two rounds, to 0.5 and then 5, so n is 2. The bound sits just under 1 to absorb
    // rounding errors, and the limit of 20 ends the loop for 0.
    while (v < 0.9999999 && n < 20) {
        v *= 10;
        ++n;
    }
    return n;
}

} // namespace

void SndImgWnd::MakeScale(CBitmapFromPoints& pic, const ScaleArgs& a, std::vector<ScaleElem>& out)
{
    out.clear();
    const int w = a.sizeW < 0 ? pic.Width() : a.sizeW, h = a.sizeH < 0 ? pic.Height() : a.sizeH;
    const double* s = a.steps;
    const int n = a.count;
    // The finest step whose ticks are at least minSpacing pixels apart becomes level 0; if none
    // is, the coarsest step does. At 0.5 seconds per pixel and a spacing of 6, 1 second gives 2
    // pixels and 5 seconds give 10, so m is 1 and q is 6, the 600 second step.
    int m = n - 1;
    for (int i = 0; i < n; ++i)
        if (s[i] / a.perPixel >= a.minSpacing) {
            m = i;
            break;
        }
    const int q = std::min(m + 5, n - 1);
    const int L = kTickLen[q - m];
    // The shift keeps the quotients below positive. Truncation goes toward zero, so without it
    // -0.5 and 0.5 would both give 0 and the tick at 0 would be lost. As a whole multiple of each
    // step, it moves no tick.
    const double t0 = a.base + 100 * s[n - 1];
    const int len = a.dir == AlongColumns ? w : h;
    // Stretched so that the last pixel stands for the full len * perPixel: 101 columns of 1 second
    // give 1.01, and column 100 reads 101.
    const double D = len * a.perPixel / (len - 1);
    auto add = [&](int j, int k) {
        out.push_back({k - m, j + a.offset, Snap(j * D + a.base, s[k]), s[k], {}, 0});
        const int tick = kTickLen[k - m];
        if (a.dir == AlongColumns)
            for (int r = h - L; r < h - L + tick; ++r)
                pic.SetPixel(j, r, a.colour);
        else
            for (int c = L - tick; c < L; ++c)
                pic.SetPixel(c, j + a.offset, a.colour);
    };
    if (a.dir == AlongColumns) {
        // A column gets a tick when a multiple of a step falls between the column before it and
        // itself. The coarsest step is tried first and ends the search, so a column has one tick,
        // at its highest level.
        for (int j = a.p0 - 1; j <= a.p1 - 1; ++j)
            for (int k = q; k >= m; --k)
                if (Trunc64(((j - 1) * a.perPixel + t0) / s[k]) != Trunc64((j * a.perPixel + t0) / s[k])) {
                    add(j, k);
                    break;
                }
        return;
    }
    for (int j = a.p0; j <= a.p1 - 1; ++j) {
        const double A = j * D + t0;
        for (int k = q; k >= m; --k)
            if (Trunc64((A - D) / s[k]) != Trunc64(A / s[k])) {
                add(j, k);
                break;
            }
    }
}

// ---- the time ruler

void SndImgWnd::DrawTimeRuler(int first, int last)
{
    if (first < 0)
        return;
    ScaleArgs a;
    a.steps = kTimeSteps;
    a.count = 12;
    a.p0 = first;
    a.p1 = last;
    a.base = m_start;
    a.perPixel = m_secPerPixel;
    a.minSpacing = 6;
    a.colour = Clr(ClrTick);
    MakeScale(m_image, a, m_timeTicks);
    if (m_duration <= 0 || m_timeTicks.empty())
        return;
    for (ScaleElem& t : m_timeTicks)
        if (!m_host->TimeText(t.value, t.text))
            return; // no sound image frame: no labels
    DrawTimeLabels();
}

// Ticks must come in ascending position, as each label is compared with the previous one only.
// Labels 40 wide on ticks 50 apart leave 10 pixels and fail; a level whose ticks are 100 apart
// leaves 60 and is taken. If no level fits, the highest is returned, so some labels are still
// drawn.
int SndImgWnd::TimeLabelThreshold(const std::vector<ScaleElem>& ticks)
{
    if (ticks.empty())
        return 0;
    int lo = INT_MAX, hi = INT_MIN;
    for (const ScaleElem& t : ticks) {
        lo = std::min(lo, t.level);
        hi = std::max(hi, t.level);
    }
    for (int j = lo; j <= hi; ++j) {
        bool fits = true, any = false;
        int prevRight = 0;
        for (const ScaleElem& t : ticks) {
            if (t.level < j)
                continue;
            const int left = t.position - t.textWidth / 2;
            if (any && left < prevRight + kTimeLabelGap) {
                fits = false;
                break;
            }
            prevRight = t.position + t.textWidth / 2;
            any = true;
        }
        if (fits)
            return j;
    }
    return hi;
}

void SndImgWnd::DrawTimeLabels()
{
    if (!m_timeLabels)
        m_timeLabels = m_host->NewLabelStrip();
    if (!m_timeLabels)
        return;
    if (m_timeLabels->Width() != m_w || m_timeLabels->Height() != kTimeLabelRows)
        m_timeLabels->Create(m_w, kTimeLabelRows, Clr(ClrKey), Clr(ClrLabelBack), Clr(ClrLabelText));
    // The font has to be chosen before measuring, and the widths have to be stored before
    // TimeLabelThreshold reads them.
    m_timeLabels->SelectFont(CLabelStrip::TimeFont);
    for (ScaleElem& t : m_timeTicks)
        t.textWidth = m_timeLabels->Measure(t.text).w;
    const int threshold = TimeLabelThreshold(m_timeTicks);
    m_timeLabels->Clear();
    for (const ScaleElem& t : m_timeTicks)
        if (t.level >= threshold)
            m_timeLabels->DrawText(t.position - t.textWidth / 2, 0, t.text);
    // The strip's top line 7 pixels below the picture's top edge.
    m_timeLabels->CopyTo(m_image, 0, m_h - 7 - kTimeLabelRows, 0, 0);
}

// ---- the level ruler

void SndImgWnd::DrawLevelRuler()
{
    ScaleArgs a;
    a.steps = kLevelSteps;
    a.count = 16;
    a.minSpacing = 5;
    a.colour = Clr(ClrTick);
    a.dir = AlongRows;
    const bool wavePcm = m_drawType == TypeWave && m_channels > 0;
    // The wave scale has 0 near the middle row and runs both ways, about -100 to 100 at zoom 1.
    // The other types start with 0 at the bottom row and reach 100 at the top; zoom 2 halves
    // either range.
    if (wavePcm) {
        a.sizeW = m_w;
        a.sizeH = m_h;
        a.perPixel = 201 / m_levelZoom / (m_h - 1);
        a.p0 = 5;
        // The odd case evens out the rounding of m_h / 2: 100 and 101 rows both try rows 5 to 94
        // around middle row 50.
        a.p1 = m_h % 2 ? m_h - 6 : m_h - 5;
        a.base = -(m_h / 2) * a.perPixel;
    } else {
        a.p0 = 3;
        a.p1 = m_h - 2;
        a.perPixel = 100 / Rnd(m_h * m_levelZoom);
    }
    MakeScale(m_image, a, m_levelTicks);
    m_levelLabels = LevelLabelsOf(m_levelTicks, m_drawType == TypeWave, m_levelZoom, m_h);
    // Each entry gets a guide line, even one whose text is later skipped for lack of room.
    // Positions count from the top here, so m_h - position gives the row back.
    for (const ScaleElem& l : m_levelLabels)
        for (int x = 0; x < m_w; ++x)
            m_image.BlendPixel(x, m_h - l.position, Clr(ClrGuide), 1, 1);
    PlaceLevelLabels(kLevelLabelLeft);
}

std::vector<SndImgWnd::ScaleElem> SndImgWnd::LevelLabelsOf(
    const std::vector<ScaleElem>& ticks, bool wave, double levelZoom, int h)
{
    if (ticks.empty())
        return {};
    int top = INT_MIN;
    for (const ScaleElem& t : ticks)
        top = std::max(top, t.level);
    std::vector<bool> labelled(ticks.size(), false);
    const auto nTop = std::count_if(ticks.begin(), ticks.end(), [&](const ScaleElem& t) { return t.level == top; });
    // A lone top tick would leave the wave scale with a single number, so the outermost ticks of
    // the next level join it. With 101 rows at zoom 2 the ticks run from -40 to 40 in tens, 0 is
    // the only top one, and -40 and 40 are labelled too.
    if (nTop == 1 && wave) {
        int second = INT_MIN;
        for (const ScaleElem& t : ticks)
            if (t.level < top)
                second = std::max(second, t.level);
        int firstAt = -1, lastAt = -1;
        for (size_t i = 0; i < ticks.size(); ++i)
            if (ticks[i].level == second) {
                lastAt = int(i);
                if (firstAt < 0)
                    firstAt = int(i);
            }
        if (firstAt >= 0)
            labelled[size_t(firstAt)] = labelled[size_t(lastAt)] = true;
    }
    // The smallest distance between neighbours in the two highest levels. The second level is
    // labelled as a whole only from 24 rows upward; 10000 means there was no pair to measure.
    int gap = 10000, prev = INT_MIN;
    for (const ScaleElem& t : ticks)
        if (t.level >= top - 1) {
            if (prev != INT_MIN)
                gap = std::min(gap, std::abs(t.position - prev));
            prev = t.position;
        }
    for (size_t i = 0; i < ticks.size(); ++i)
        if (ticks[i].level == top || (gap != 10000 && gap >= 24 && ticks[i].level >= top - 1))
            labelled[i] = true;
    int n = 0;
    // The labels share one number of decimals, the largest needed. Zero is left out because
    // DecimalsOf would return 20 for it.
    for (size_t i = 0; i < ticks.size(); ++i)
        if (labelled[i] && ticks[i].value != 0)
            n = std::max(n, DecimalsOf(ticks[i].value));
    if (wave && n == 0) {
        const double u = 100 / levelZoom;
        if (u != 0 && std::fabs(u) < 0.9999999)
            n = DecimalsOf(u);
    }
    std::vector<ScaleElem> out;
    // Ticks run from the bottom up, so walking backwards yields labels from the top down, the
    // order LayOutLevelLabels needs for its overlap test.
    for (size_t i = ticks.size(); i-- > 0;) {
        if (!labelled[i])
            continue;
        ScaleElem l = ticks[i];
        l.position = h - ticks[i].position;
        char buf[64];
        if (n > 0)
            std::snprintf(buf, sizeof buf, "%*.*f", n + 4, n, Snap(l.value, std::pow(0.1, n)));
        else
            std::snprintf(buf, sizeof buf, "%i", RndI(l.value));
        l.text = buf;
        out.push_back(l);
    }
    return out;
}

void SndImgWnd::PlaceLevelLabels(int left)
{
    if (!m_levelLabelStrip)
        m_levelLabelStrip = m_host->NewLabelStrip();
    if (!m_levelLabelStrip || m_levelLabels.empty())
        return;
    CLabelStrip& strip = *m_levelLabelStrip;
    if (strip.Width() != kLevelLabelWidth || strip.Height() != m_h)
        strip.Create(kLevelLabelWidth, m_h, Clr(ClrKey), Clr(ClrLabelBack), Clr(ClrLabelText));
    strip.SelectFont(CLabelStrip::LevelFont);
    int widest = 0;
    // Has to run before the copy, since it both draws the texts and sets widest.
    LayOutLevelLabels(strip, m_levelLabels, widest);
    strip.CopyTo(m_image, left, 0, widest, 0);
}

std::vector<int> SndImgWnd::LayOutLevelLabels(CLabelStrip& strip, const std::vector<ScaleElem>& labels, int& widest)
{
    const int n = int(labels.size());
    std::vector<CLabelStrip::Extent> ext(static_cast<size_t>(n));
    int zero = -1;
    widest = 0;
    // Measuring pass: labels that would overlap the last accepted one are skipped, and every
    // skip makes the walk's stride longer.
    for (int i = 0, stride = 1, lastBottom = INT_MIN; i < n; i += stride) {
        ext[size_t(i)] = strip.Measure(labels[size_t(i)].text);
        widest = std::max(widest, ext[size_t(i)].w);
        if (labels[size_t(i)].value == 0)
            zero = i;
        const int pos = labels[size_t(i)].position, half = ext[size_t(i)].h / 2;
        // With labels 12 high and 10 rows apart, index 1 overlaps index 0, the stride grows to 2
        // and the walk goes on at 3, 5 and 7.
        if (pos - half < lastBottom) {
            ++stride;
            continue;
        }
        lastBottom = pos + half;
    }
    strip.Clear();
    std::vector<int> drawn;
    auto draw = [&](int from, int to, int stopBelow) {
        for (int i = from, stride = 1, lastBottom = INT_MIN; i < to; i += stride) {
            const CLabelStrip::Extent e = strip.Measure(labels[size_t(i)].text);
            const int pos = labels[size_t(i)].position;
            // The pass ends at the first label that would reach below the limit, which keeps the
            // upper pass clear of the zero label.
            if (pos + e.h / 2 > stopBelow)
                return;
            if (pos - e.h / 2 < lastBottom) {
                ++stride;
                continue;
            }
            lastBottom = pos + e.h / 2;
            strip.DrawTextRight(widest, pos - e.h / 2, labels[size_t(i)].text);
            drawn.push_back(i);
        }
    };
    // From the zero label down, then from the top toward it, so that 0 is always labelled.
    draw(zero >= 0 ? zero : 0, n, INT_MAX);
    // Needed only if labels lie above zero. Their indices are appended after the lower ones, so
    // the returned list need not ascend.
    if (zero > 0)
        draw(0, zero, labels[size_t(zero)].position - ext[size_t(zero)].h / 2);
    return drawn;
}
