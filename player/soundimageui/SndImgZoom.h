// The arithmetic of the sound image view: the time zoom (seconds per pixel on the 0.1 * 2^k
// grid), the level zoom, the zoom limits, the scroll bar's mapping of the detail start, where
// the detail is placed and how often it is redrawn while playing, and the enable rules of the
// view's eight zoom commands. Pure functions, so that the view only applies their results.
#pragma once
#include "CommandIds.h"

#include <cstdint>

namespace SndImgZoom {

// The view's commands.
enum Cmd {
    kShowCurPos = ::Cmd::kSndImgCurPos,
    kTimeDefault = ::Cmd::kZoomTimeDefault,
    kTimeIn = ::Cmd::kZoomTimeIn,
    kTimeOut = ::Cmd::kZoomTimeOut,
    kTimeOutFull = ::Cmd::kZoomTimeFull,
    kLevelIn = ::Cmd::kZoomLevelIn,
    kLevelOut = ::Cmd::kZoomLevelOut,
    kLevelOutFull = ::Cmd::kZoomLevelFull,
    kSetNewPos = ::Cmd::kSndImgSetPos,
    kShowLevel = 60009,
    kShowWave = 60010,
};

constexpr double kDefaultStep = 0.2;
constexpr double kMinStep = 0.1;
constexpr double kLevelMax = 671088.6;
constexpr double kEqualEps = 0.00001;
// The detail is never narrower than this for the zoom arithmetic: the fit step divides by
// W - 20 and the zoom-out limit searches for (W - 20) / 2 columns.
constexpr int kMinDetailWidth = 21;
// No step grows past 0.1 * 2^40 s (or 0.2 * 2^40 s) in a search.
constexpr int kMaxDoublings = 40;

int ZoomWidth(int w);

// The smallest 0.1 * 2^k at least (or, strictly, more than) s, rounded to 0.00001.
double GridStepAtLeast(double s);
double GridStepAbove(double s);
double ZoomInStep(double s);
double ZoomOutStep(double s);
// The whole recording of length L in a detail of width w.
double FitStep(double L, int w);
// The step at which the recording fills the detail (its usable width, as FitStep), at a
// finer step than FitStep allows when the recording is short, never finer than kFillMinStep.
constexpr double kFillMinStep = 0.001;
double FillStep(double L, int w);
// The largest step worth zooming out to: the smallest 0.2 * 2^k at which the recording takes
// at most half of the detail's usable width.
double ZoomOutLimit(double L, int w);

// Detail starts that keep the column at a quarter of the width where it was.
double DefaultStart(int w, double s, double b);
double RezoomStart(int w, double oldStep, double b, double newStep);
double FullStart(double L, int w, double s);

double LevelIn(double z);
double LevelOut(double z);
// The level zoom that lets the loudest peak fill the height (peak <= 0: none, 1).
double LevelFull(double peak);

// The step and level zoom read from the options: too small values give the defaults, and with
// a recording they are kept within the limits.
void LimitStored(double L, int w, double* s, double* z);

// The scroll bar: units of step seconds over 0 .. L + W * s.
struct ScrollMap {
    double step = 0.1;
    int minimum = 0, maximum = 0, page = 1;
};
ScrollMap MakeScroll(double L, int w, double s);
// The detail start placed: following the play position at a quarter of the width, or kept
// inside the recording's reach; always on a whole column.
double PlaceStart(bool follow, double position, double b, double L, int w, double s);
int ScrollPosOf(const ScrollMap& m, double b, int w, double s);
// Scroll codes: line and page steps left or right, the ends, a thumb position.
enum ScrollAct { kLineLeft, kLineRight, kPageLeft, kPageRight, kLeftEnd, kRightEnd, kThumb, kEndScroll };
int ScrollTarget(const ScrollMap& m, ScrollAct act, int p, int thumb, int w, double s);
// The detail start after the scroll position moved from p to n.
double ScrolledStart(const ScrollMap& m, int p, int n, double b, double L, int w, double s);

// The redraw throttle while playing: the tick (ms) of the next redraw after one that took
// durationMs, and whether a redraw is due now.
int64_t NextRedrawTick(int64_t now, int64_t durationMs);
bool RedrawDue(bool playing, int64_t now, int64_t nextTick);

// What the enable rules read.
struct State {
    double length = 0; // L
    int width = 0;     // W
    double step = 0.2; // s
    double level = 1;  // z
    double peak = 0;   // <= 0: none
};
bool IsEnabled(int cmd, const State& st);

} // namespace SndImgZoom
