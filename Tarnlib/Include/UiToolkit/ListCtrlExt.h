// A list in report view whose columns stay between 6 and 10000 pixels wide, whose rows carry
// an int of data (Qt::UserRole), and that can hand its focus on to another window.
#pragma once
#include <QPointer>
#include <QTreeWidget>
#include <vector>

constexpr int kMaxColWidth = 10000;

// Widths from percentages of the usable width (list width less scroll bar less 1),
// truncated. With onlyUnset nothing changes unless some width is negative.
void CalcColumnWidths(
    const std::vector<double>& percent, std::vector<int>& widths, int listWidth, int scrollBar, bool onlyUnset);
// Icon edge of a list by its small-icon spacing height: 16, 24 above 28, 32 above 36.
int ListIconSizeForSpacing(int spacingHeight);

class CListCtrlExt : public QTreeWidget {
    Q_OBJECT
public:
    explicit CListCtrlExt(QWidget* parent = nullptr);

    void SetMinColWidth(int w);
    int MinColWidth() const { return m_minColWidth; }
    // Width clamped to [minColWidth, 10000].
    void InsertColumn(int column, const QString& heading, int width);

    int GetItemDataInt(int index) const;
    bool SetItemDataInt(int index, int value);
    void DeleteItemAndData(int index);
    void DeleteAllItemsAndData() { clear(); }
    void CalcColumnWidths(const std::vector<double>& percent, std::vector<int>& widths, bool onlyUnset) const;

    // Where the focus goes instead of the list (none: the list takes it).
    QPointer<QWidget> focusTarget;

protected:
    void focusInEvent(QFocusEvent* e) override;

private:
    int m_minColWidth = 6;
};
