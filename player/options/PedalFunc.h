// "Pedal Functions": the function of each pedal (one column of choices per pedal) and the
// values those functions use. Edits the foot-control page's members.
#pragma once
#include <QDialog>
#include <array>

class COptFCtrl;
class IOptHost;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QWidget;

class CPedalFunc : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRows = 7;
    static constexpr int kColumns = 3; // left, middle, right
    // Function code of each row.
    static constexpr std::array<int, kRows> kRowCodes {1, 2, 6, 3, 5, 4, 7};
    // Value edits.
    enum { kBackStep, kBackSpeed, kStopStep, kForwStep, kForwSpeed, kForwBack, kEdits };

    CPedalFunc(QWidget* parent, COptFCtrl& page, IOptHost& host);

    static int RowOfCode(int code);
    // Picks the row of a column (-1: none) and refreshes the edits' states.
    void SetRow(int column, int row);
    int Row(int column) const;
    void Spin(bool forward, int delta);
    void accept() override;

    QLineEdit* Edit(int which) const { return m_edits[which]; }
    bool ColumnShown(int column) const;

private:
    int CodeOf(int column) const;
    void UpdateEdits();
    bool ReadValues();

    COptFCtrl& m_page;
    IOptHost& m_host;
    std::array<QButtonGroup*, kColumns> m_groups {};
    std::array<QWidget*, kColumns> m_columnBoxes {};
    std::array<QLineEdit*, kEdits> m_edits {};
    int m_backStep, m_forwStep, m_stopStep, m_forwBack;
    double m_backSpeed, m_forwSpeed;
};
