// Puts a plain edit in the place of a combo box: a field that keeps no history needs no list.
#pragma once
#include <QString>

class CComboBoxExt;
class CEditExt;
class QWidget;

// Creates an edit (child of the combo's parent, named name) where the combo is: in its layout
// cell when it sits in a layout, else at its geometry; with its font, its visibility, and
// right after it in the tab order (hidden when the combo was hidden). The combo is hidden.
// Returns the edit.
CEditExt* ReplaceComboByEdit(CComboBoxExt* combo, const QString& name);
