// "Jump to Time": a day of the recording and a time of day give the play position of that
// moment; a moment outside the recorded periods offers the nearest recorded times. Keeps the
// last jump's day and a history of the last ten jump times in the application's options.
#pragma once
#include "DlgExt.h"
#include "JumpHistory.h"

#include <cstdint>
#include <functional>
#include <vector>

class COptProf;
class CWorkBook;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QToolButton;

class CJumpTimeDlg : public CDlgExt {
    Q_OBJECT
public:
    // The wall-clock time of the current play position; false when it has none.
    using CurrentTimeFn = std::function<bool(uint64_t* fileTime)>;
    // The choice among the nearest recorded times (0: none); false when nothing was chosen.
    using NearestFn = std::function<bool(uint64_t target, uint64_t previous, uint64_t next, uint64_t* chosen)>;

    CJumpTimeDlg(QWidget* parent, CWorkBook& book, CurrentTimeFn currentTime, int64_t endPos, COptProf& options);

    // The chosen moment and its play position; false when none was chosen.
    bool GetResult(uint64_t* fileTime, double* seconds) const;

    // Runs the nearest-position dialog unless a test puts another choice in.
    NearestFn chooseNearest;

    // What the controls hold (tests).
    int DayCount() const { return int(m_days.size()); }
    int SelectedDay() const;
    void SelectDay(int index);
    void SetTime(int hour, int minute, int second);
    bool IsDayListShown() const;
    QString SingleDayText() const;
    bool CanJump() const;
    void SetCurrentPosition();
    void ChooseHistory(int index);
    const CJumpHistory& History() const { return m_history; }

    // "Jump": finds the moment; a moment that is not found and not replaced by a nearest one
    // keeps the dialog open.
    void accept() override;

private:
    void FillDays();
    void LoadHistory();
    void UpdateHistoryButton();
    void ShowHistoryMenu();
    void SelectDayOf(uint64_t fileTime);
    void SetTimeOf(uint64_t fileTime);
    bool ChooseTarget(uint64_t target, uint64_t* time, double* seconds);
    void Remember(uint64_t time);

    CWorkBook& m_book;
    CurrentTimeFn m_currentTime;
    int64_t m_endPos;
    COptProf& m_options;
    std::vector<uint64_t> m_days;
    uint64_t m_resultTime = 0;
    double m_resultSec = 0;
    CJumpHistory m_history;
    QComboBox* m_dayList = nullptr;
    QLineEdit* m_dayText = nullptr;
    QTimeEdit* m_time = nullptr;
    QPushButton* m_setCurrent = nullptr;
    QToolButton* m_historyButton = nullptr;
    QPushButton* m_jump = nullptr;
};
