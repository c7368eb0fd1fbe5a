// A frame's accelerator keys come before its controls: the table is translated before any
// control sees a key, so Ctrl+Left steps the playback from a text field or a list as well
// (where the control would have moved its caret or its current row), and F5 plays from
// every window that carries the table.
#pragma once
#include "AccelTable.h"

#include <QKeySequence>
#include <functional>

class QWidget;

namespace AccelKeys {

// Every key of the table runs its command while the focus is anywhere in the frame; the
// keys are claimed for the frame (below). The shortcuts live as children of the frame.
void Install(QWidget* frame, const CAccelTable& table, const std::function<void(int cmd)>& run);

// No control of the frame may keep these keys from the frame's shortcuts (its menu items'
// keys). The claim ends with the frame.
void Claim(QWidget* frame, const QList<QKeySequence>& keys);

} // namespace AccelKeys
