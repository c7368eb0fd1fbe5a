// "Autopause Parameters": the durations of continuous playback, of the automatic pause and of
// the step back after it, and their on/off switch. Modal.
#pragma once
#include "SpeechValues.h"

#include <QDialog>
#include <array>

class CMainOpt;
class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

class CAPauseSetDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr unsigned IDS_TIP_PLAY = 58430;
    static constexpr unsigned IDS_TIP_SIZE = 58431;
    static constexpr unsigned IDS_TIP_STEP = 58432;
    static constexpr int kRows = 3; // play duration, pause size, step back

    CAPauseSetDlg(QWidget* parent, CMainOpt& opts);

    QLineEdit* Edit(int row) const { return m_rows[size_t(row)].edit; }
    QLabel* LastValue(int row) const { return m_rows[size_t(row)].last; }
    QCheckBox* EnableBox() const { return m_use; }
    // One up-down step of a row's edit.
    void Step(int row, bool up);
    void accept() override;

    // The values at the opening before the last change, for this run (-1: none).

private:
    struct Row {
        const char* option;
        APauseLimits limits;
        QLineEdit* edit;
        QToolButton *up, *down;
        QLabel* last;
        double opening;
    };
    void BuildRow(int row, const QString& tip, int iconId);
    void EnableEdits(bool on);

    CMainOpt& m_opts;
    QCheckBox* m_use;
    std::array<Row, kRows> m_rows;
};
