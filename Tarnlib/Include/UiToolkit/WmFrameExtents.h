// The frame a window manager will put around a top-level window, asked of it before the window
// is mapped (the extended window manager hints' frame-extents request), so that the window can
// be placed by its outer rectangle before it shows. Only an X server with a window manager
// that answers the request knows it.
#pragma once
#include <QMargins>

class QWidget;

// The caption and borders the window manager adds around the window (its native window is
// created for the question); false without an answer within timeoutMs.
bool RequestFrameExtents(QWidget* window, QMargins* out, int timeoutMs = 300);
