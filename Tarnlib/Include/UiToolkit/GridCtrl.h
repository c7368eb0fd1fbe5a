// A table of cells with one current cell that the user moves with the keyboard and the
// mouse; the insert-symbol tables use it. Every key press is announced, so that the owner can
// follow the cursor.
#pragma once
#include <QTableWidget>

class CGridCtrl : public QTableWidget {
    Q_OBJECT
public:
    explicit CGridCtrl(QWidget* parent = nullptr);

    // Switches the current cell's highlight on or off.
    void ShowCellFocus(bool on);
    bool CellFocusShown() const { return m_showFocus; }

    int CurrentRow() const { return m_row; }
    int CurrentColumn() const { return m_col; }

    // The first cell, row by row, whose text equals text exactly; false when none.
    bool FindCell(const QString& text, int& row, int& col) const;
    // Makes the cell current and scrolls it into view; false when it already is or it lies
    // outside the table.
    bool SetCell(int row, int col);
    // No current cell.
    void ClearCell();
    // Scrolls horizontally until the column is in view; a column wider than the view is
    // shown from its left edge.
    void EnsureColumnVisible(int col);
    // The horizontal scroll (in pixels) that brings a column spanning x .. x + w into the
    // client area left .. right; 0 when it is in view.
    static int ColumnScrollDelta(int x, int w, int left, int right);

signals:
    // After every key press, with the key's code.
    void KeyNotify(int key);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    bool StepColumn(int delta);
    void SyncSelection();
    void TakeFocusedRow();

    int m_row = -1;
    int m_col = -1;
    bool m_showFocus = true;
};
