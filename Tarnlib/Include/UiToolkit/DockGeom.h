// The docking tables: dock codes, relative and docked rectangles, and the conversion between
// window rectangles and visible bounds. Pure functions.
#pragma once
#include "DockRect.h"

#include <cstdint>

class IDockWnd;

// Dock code: kind in the high 16 bits, alignment bits in the low 16 bits.
enum DockKind : uint32_t {
    kDockNone = 0,
    kDockAreaLeft = 1,
    kDockAreaRight = 2,
    kDockAreaTop = 3,
    kDockAreaBottom = 4,
    kDockRightOf = 5,
    kDockLeftOf = 6,
    kDockBelow = 7,
    kDockAbove = 8,
};

constexpr uint32_t MakeDockCode(uint32_t kind, uint32_t bits)
{
    return (kind << 16) | (bits & 0xFFFF);
}
constexpr uint32_t DockKindOf(uint32_t code)
{
    return code >> 16;
}
constexpr uint32_t DockBitsOf(uint32_t code)
{
    return code & 0xFFFF;
}
constexpr bool IsFrameDockCode(uint32_t code)
{
    return DockKindOf(code) >= kDockRightOf && DockKindOf(code) <= kDockAbove;
}

// The code of a frame F against the work area A (kinds 1-4, first match wins) and against a
// frame R (kinds 5-8).
uint32_t ScreenDockCode(const DockRect& f, const DockRect& area);
uint32_t FrameDockCode(const DockRect& f, const DockRect& r);

// The frame's place relative to its reference, and back. ref may be null (kinds 5-8 then keep
// the rectangle as it is). Without margins f and ref are alike (both visible bounds). With
// margins (when a state is saved) f is the frame's window rectangle and ref the reference's
// visible bounds, and the result makes CalcDockedRectOf give the window rectangle whose visible
// bounds meet the reference's, whatever the frame's border margins on every side.
DockRect CalcRelRectOf(uint32_t code, const DockRect& f, const DockRect* ref, const DockRect* margins);
DockRect CalcDockedRectOf(uint32_t code, const DockRect& rel, const DockRect* ref, const DockRect& area);

// Window rectangle <-> visible bounds with border margins (left, top, right, bottom).
DockRect ConvertFrameRect(const DockRect& r, const DockRect& margins, bool toBounds);
// Visible bounds of a window: the reported bounds unless it is minimised or reports none (or
// empty ones), then its normal rectangle; empty for a window that does not exist.
DockRect GetWndFrameRect(const IDockWnd* w);
// Border margins of a window; all 0 when it reports no visible bounds.
DockRect GetBorderMargins(const IDockWnd* w);
