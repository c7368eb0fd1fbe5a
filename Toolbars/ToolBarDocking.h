// Keeping a companion bar at the right end of its toolbar's row in a frame.
#pragma once

class QMainWindow;
class QToolBar;

// Puts second in first's area, on first's row, after it.
void DockBarRightOf(QMainWindow* frame, QToolBar* first, QToolBar* second);
// Whether second (docked at the top like first) hangs over the frame's right edge or has
// wrapped to the start of a row below first.
bool IsBarWrapped(QMainWindow* frame, QToolBar* first, QToolBar* second);
void RedockBarIfWrapped(QMainWindow* frame, QToolBar* first, QToolBar* second);
