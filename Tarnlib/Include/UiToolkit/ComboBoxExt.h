// A combo box whose drop-down list is as wide as its longest item (never narrower than the
// combo, never wider than the screen) and stays on screen; it can stand in as a static text.
#pragma once
#include <QComboBox>

class QLabel;

// The drop width: the widest item text plus an average character, two edges and the scroll
// bar; at least the combo's width; at most the screen's width less 4.
int ComboDropWidth(int widestText, int avgChar, int edge, int scrollBar, int comboWidth, int screenWidth);
// The left edge that keeps a list of that width ending at least 2 pixels inside the screen.
int KeepDropOnScreen(int left, int width, int screenRight);

class CComboBoxExt : public QComboBox {
    Q_OBJECT
public:
    explicit CComboBoxExt(QWidget* parent = nullptr);

    // An editable combo gets our edit (caret at the click, selection memory).
    void SubclassChildren();
    int AdjustDropWidth();
    // Hides the combo and shows the text (trimmed, one leading blank) in a sunken label in its
    // place; later calls show the label again.
    void ShowAsStatic(const QString& text);
    QLabel* StaticLabel() const { return m_static; }
    // Sets the edit text; a new text resets the edit's saved selection.
    void SetEditText(const QString& text);

    void showPopup() override;

private:
    QLabel* m_static = nullptr;
};
