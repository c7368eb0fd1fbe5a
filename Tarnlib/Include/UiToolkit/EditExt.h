// A line edit that keeps its selection across focus changes (unless it selects all on
// focus), can put the caret at the click that gave it the focus or at the end, and can refuse
// undo.
#pragma once
#include <QLineEdit>

class CEditExt : public QLineEdit {
    Q_OBJECT
public:
    explicit CEditExt(QWidget* parent = nullptr);

    bool caretAtClick = false;
    bool selectAllOnFocus = true;
    bool allowUndo = true;
    bool caretAtEnd = false;

    int SavedSelStart() const { return m_savedSelStart; }
    int SavedSelEnd() const { return m_savedSelEnd; }
    void ResetSavedSel() { m_savedSelStart = m_savedSelEnd = 0; }
    // The character index at a point of the widget.
    int CharFromPos(const QPoint& pt) { return cursorPositionAt(pt); }

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    int m_savedSelStart = 0, m_savedSelEnd = 0;
    bool m_clickPending = false;
    QPoint m_click;
};

// The edit of a combo box: caret at the click, no select-all on focus.
class CEditCBExt : public CEditExt {
    Q_OBJECT
public:
    explicit CEditCBExt(QWidget* parent = nullptr);
};
