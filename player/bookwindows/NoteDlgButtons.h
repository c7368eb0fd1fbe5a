// The button row of the note dialogs: OK, Cancel and the Insert Symbol button with its icon,
// right-aligned. OK and Cancel end the dialog through its accept and reject.
#pragma once

class CButtonStyle;
class QBoxLayout;
class QDialog;

// Adds the row to layout; returns the Insert Symbol button (the caller connects it).
CButtonStyle* AddNoteDlgButtons(QDialog* dlg, QBoxLayout* layout);
