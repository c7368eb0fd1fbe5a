/*
 * Lets the user pick a recorded day and a time of day and turns them into a position in the
 * recording. The constructor reads the days, builds the form, then restores the last day and the
 * jump history from the options. On accept, the day and time become one target, ChooseTarget finds
 * it or has the user pick a neighbour, and only then are the result and history stored. GetResult
 * is meaningful after that.
 */
#include "JumpTimeDlg.h"

#include "DpiInfo.h"
#include "JumpAltDlg.h"
#include "MainApp.h"
#include "MessError.h"
#include "OptProf.h"
#include "STLHelper.h"
#include "TimeText.h"
#include "WorkBook.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

namespace {

constexpr int kIconHistory = 411, kIconNoHistory = 412;

QString DayText(uint64_t ft)
{
    return QString::fromStdString(FileTimeToText(ft, FTT_DATE | FTT_NOLOCAL));
}

} // namespace

CJumpTimeDlg::CJumpTimeDlg(
    QWidget* parent, CWorkBook& book, CurrentTimeFn currentTime, int64_t endPos, COptProf& options)
    : CDlgExt(parent), m_book(book), m_currentTime(std::move(currentTime)), m_endPos(endPos), m_options(options)
{
    setWindowTitle("Jump to Time");
    // True only when the dialog was accepted with a time picked; ChooseTarget relies on this and
    // also copes with an empty function.
    chooseNearest = [this](uint64_t target, uint64_t previous, uint64_t next, uint64_t* chosen) {
        CJumpAltDlg dlg(this, target, previous, next);
        return dlg.DoModal() == QDialog::Accepted && dlg.GetResult(chosen);
    };
    m_book.GetRecordDays(&m_days);

    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* dayRow = new QHBoxLayout;
    m_dayList = new QComboBox(this);
    m_dayText = new QLineEdit(this);
    m_dayText->setReadOnly(true);
    dayRow->addWidget(m_dayList, 1);
    dayRow->addWidget(m_dayText, 1);
    form->addRow("Date:", dayRow);
    auto* timeRow = new QHBoxLayout;
    m_time = new QTimeEdit(this);
    m_time->setDisplayFormat("HH:mm:ss");
    m_historyButton = new QToolButton(this);
    m_historyButton->setText("History");
    timeRow->addWidget(m_time, 1);
    timeRow->addWidget(m_historyButton);
    form->addRow("Time:", timeRow);
    top->addLayout(form);
    m_setCurrent = new QPushButton("Set Current Position", this);
    top->addWidget(m_setCurrent);
    auto* buttons = new QDialogButtonBox(this);
    m_jump = buttons->addButton("Jump", QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CJumpTimeDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);
    connect(m_setCurrent, &QPushButton::clicked, this, &CJumpTimeDlg::SetCurrentPosition);
    connect(m_historyButton, &QToolButton::clicked, this, &CJumpTimeDlg::ShowHistoryMenu);
    // The days come first, because LoadHistory may call SetCurrentPosition, which selects a day in
    // the filled list.
    FillDays();
    LoadHistory();
}

void CJumpTimeDlg::FillDays()
{
    // Row i of the list stands for m_days[i]; accept uses the row as an index, so the order must
    // not change.
    for (uint64_t day : m_days)
        m_dayList->addItem(DayText(day), QVariant::fromValue<qulonglong>(day));
    // The last jump's day when it is one of the recording's, else the first.
    const std::vector<uint8_t> last = m_options.GetOptBin("JumpTimeLastDate");
    int selected = 0;
    // Remember writes the value as 8 raw bytes; a stored value of any other size is ignored and
    // the first day is taken.
    if (last.size() == 8) {
        uint64_t ft = 0;
        std::memcpy(&ft, last.data(), 8);
        // Compared by date text, because the stored value carries the time of the last jump.
        const int found = m_dayList->findText(DayText(ft));
        selected = found >= 0 ? found : 0;
    }
    m_dayList->setCurrentIndex(m_days.empty() ? -1 : selected);
    const bool several = m_days.size() > 1;
    // With a single day the list is hidden but still holds the selection, and accept goes on
    // reading it from there.
    m_dayList->setVisible(several);
    m_dayText->setVisible(!several);
    m_dayText->setText(m_days.size() == 1 ? DayText(m_days.front()) : QString());
    m_jump->setEnabled(!m_days.empty());
    m_setCurrent->setEnabled(!m_days.empty());
}

void CJumpTimeDlg::LoadHistory()
{
    const std::vector<int32_t> ints = m_options.GetOptIntArray("JumpTimeItemData");
    // Fewer than four integers cannot hold one entry, so the dialog starts from the current
    // position instead.
    if (ints.size() < size_t(CJumpHistory::kIntsPerEntry)) {
        SetCurrentPosition();
    } else {
        m_history.Load(ints);
        // Only the time of day is taken from the newest entry; the day stays as FillDays chose it.
        if (!m_history.IsEmpty())
            SetTimeOf(m_history.Entries().front());
    }
    UpdateHistoryButton();
}

void CJumpTimeDlg::UpdateHistoryButton()
{
    const bool any = !m_history.IsEmpty();
    m_historyButton->setIcon(FindIconResource(any ? kIconHistory : kIconNoHistory));
    m_historyButton->setEnabled(any);
    m_historyButton->setToolTip(
        m_options.GetOptBool("ViewShowTips") ? QString::fromStdString(LoadStr(58427)) : QString());
}

void CJumpTimeDlg::ShowHistoryMenu()
{
    QMenu menu(this);
    const auto& entries = m_history.Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        QAction* a = menu.addAction(QString::fromStdString(FileTimeToText(entries[i], FTT_TIME | FTT_NOLOCAL)));
        // The index travels with the menu item, so the choice does not depend on the item's text.
        a->setData(int(i));
    }
    // Null when the menu is dismissed, and then nothing changes.
    if (QAction* chosen = menu.exec(m_historyButton->mapToGlobal(QPoint(0, 0))))
        ChooseHistory(chosen->data().toInt());
}

void CJumpTimeDlg::ChooseHistory(int index)
{
    // Picking an entry sets the time only and leaves the selected day alone.
    if (index >= 0 && size_t(index) < m_history.Entries().size())
        SetTimeOf(m_history.Entries()[size_t(index)]);
}

void CJumpTimeDlg::SetCurrentPosition()
{
    uint64_t now = 0;
    // Without a position source the button does nothing and reports no error.
    if (!m_currentTime)
        return;
    // This can also run from the constructor, so the message may appear before the dialog does.
    // Without an application instance the error is only recorded.
    if (!m_currentTime(&now)) {
        g_MessErr.SetError("N3U6P55WHHU8DJD", 13);
        if (CMainApp* app = CMainApp::Instance())
            app->MessErrBox();
        return;
    }
    // A day that is not in the list leaves the selection as it was, while the time is still set.
    SelectDayOf(now);
    SetTimeOf(now);
}

void CJumpTimeDlg::SelectDayOf(uint64_t fileTime)
{
    const int found = m_dayList->findText(DayText(fileTime));
    if (found >= 0)
        m_dayList->setCurrentIndex(found);
}

void CJumpTimeDlg::SetTimeOf(uint64_t fileTime)
{
    int h = 0, m = 0, s = 0;
    if (TimeOfDay(fileTime, &h, &m, &s))
        SetTime(h, m, s);
}

void CJumpTimeDlg::SetTime(int hour, int minute, int second)
{
    m_time->setTime(QTime(hour, minute, second));
}

int CJumpTimeDlg::SelectedDay() const
{
    return m_dayList->currentIndex();
}
void CJumpTimeDlg::SelectDay(int index)
{
    m_dayList->setCurrentIndex(index);
}
bool CJumpTimeDlg::IsDayListShown() const
{
    // Tests the explicit hidden state, because isVisible would be false for as long as the dialog
    // itself is not shown.
    return !m_dayList->isHidden();
}
QString CJumpTimeDlg::SingleDayText() const
{
    return m_dayText->text();
}
bool CJumpTimeDlg::CanJump() const
{
    return m_jump->isEnabled();
}

bool CJumpTimeDlg::ChooseTarget(uint64_t target, uint64_t* time, double* seconds)
{
    BookClockPos found, previous, next;
    m_book.ClockTimeToPos(target, &found, &previous, &next, m_endPos);
    if (found.Found) {
        *time = found.ClockTime;
        *seconds = found.Seconds;
        return true;
    }
    // 0 stands for a missing neighbour, which the nearest-position dialog shows as a disabled
    // button.
    const uint64_t prevTime = previous.Found ? previous.ClockTime : 0;
    const uint64_t nextTime = next.Found ? next.ClockTime : 0;
    uint64_t chosen = 0;
    // A chosen time of 0 counts as a cancel. The seconds are then found by comparing the chosen
    // time with the two offered, the previous one first; a time matching neither gets 0.
    if (!chooseNearest || !chooseNearest(target, prevTime, nextTime, &chosen) || chosen == 0)
        return false;
    *time = chosen;
    *seconds = chosen == prevTime ? previous.Seconds : chosen == nextTime ? next.Seconds : 0;
    return true;
}

void CJumpTimeDlg::accept()
{
    const int day = m_dayList->currentIndex();
    // Covers a recording without days, where the row is -1.
    if (day < 0 || size_t(day) >= m_days.size())
        return;
    const QTime t = m_time->time();
    const uint64_t target = DayWithTime(m_days[size_t(day)], t.hour(), t.minute(), t.second());
    uint64_t time = 0;
    double seconds = 0;
    if (!ChooseTarget(target, &time, &seconds))
        return; // the jump dialog stays open
    m_resultTime = time;
    m_resultSec = seconds;
    // The time jumped to is remembered, not the one typed: if 14:30:00 was entered and 14:29:50
    // chosen, the history gets 14:29:50.
    Remember(time);
    CDlgExt::accept();
}

void CJumpTimeDlg::Remember(uint64_t time)
{
    uint8_t bytes[8];
    // Copied in the machine's own byte order, the same way FillDays reads it back.
    std::memcpy(bytes, &time, 8);
    m_options.SetOptBin("JumpTimeLastDate", bytes, 8);
    m_history.Add(time);
    // The whole list is rewritten, since adding may have removed or moved other entries.
    const std::vector<int32_t> ints = m_history.Save();
    m_options.SetOptIntArray("JumpTimeItemData", ints.data(), int(ints.size()));
}

bool CJumpTimeDlg::GetResult(uint64_t* fileTime, double* seconds) const
{
    // 0 means that no jump was confirmed, and both outputs stay untouched.
    if (m_resultTime == 0)
        return false;
    *fileTime = m_resultTime;
    *seconds = m_resultSec;
    return true;
}
