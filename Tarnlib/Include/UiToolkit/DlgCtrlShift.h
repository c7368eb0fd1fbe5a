// Moving groups of controls of a dialog laid out by absolute positions, to expand or collapse
// a part of it. Coordinates y, x1 and x2 are global (screen) coordinates.
#pragma once
#include <vector>

class QWidget;

struct ShiftDecision {
    bool hide = false;
    bool move = false;
};
// What ShiftDlgCtrls does with a child whose global top and bottom edges are given.
ShiftDecision ShiftDecisionFor(int top, int bottom, int y, int dy, bool hide, int mode);

// Children not excluded at or below y move down by dy (negative: up); mode 0 hides, with
// hide, children lying wholly in the band from y + dy to y; mode 1 hides those whose top lies
// in it. resizeDialog grows the dialog by dy first. Nothing happens for dy 0 or when the
// dialog would lose its height.
void ShiftDlgCtrls(
    QWidget* dialog, int y, int dy, const std::vector<QWidget*>& excluded, bool hide, bool resizeDialog, int mode);
// Children not excluded lying between x1 and x2 move right by dx.
void ShiftDlgCtrlsHorz(QWidget* dialog, int x1, int x2, int dx, const std::vector<QWidget*>& excluded);
