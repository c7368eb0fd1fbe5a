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
    // Applies the font; with adjustHeight the edit grows or shrinks by the change of the text
    // height, never below its height before the first change.
    void SetLogFont(const QFont& f, bool adjustHeight);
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
    int m_baseHeight = 0;
    bool m_clickPending = false;
    QPoint m_click;
};

// Global rectangle of the characters first..last (the one at first when equal); empty for a
// missing or hidden edit or a bad range.
QRect GetEditCharRect(const QLineEdit* edit, int first, int last);

// The edit of a combo box: caret at the click, no select-all on focus.
class CEditCBExt : public CEditExt {
    Q_OBJECT
public:
    explicit CEditCBExt(QWidget* parent = nullptr);
};
