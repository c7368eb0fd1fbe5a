// Texts the dialogs copy to the clipboard, framed by two lines of 30 dashes so a pasted copy
// shows where it begins and ends.
#pragma once
#include <QString>

QString FramedCopy(const QString& text);
// Puts the framed text on the clipboard; without a clipboard nothing happens.
void CopyFramed(const QString& text);
