/*
 * Lays out the three ways to give an export range and passes the input to CExpSelModel. Offset
 * fields and mode buttons update the model as the user works, and UpdateControls then refreshes
 * the widgets from it. Clock times are different: they stay in the day lists and time controls
 * until accept reads them. The model checks the range at OK, and a refusal keeps the dialog open
 * with the focus on the control to correct.
 */
#include "ExpSelDlg.h"

#include "DateTimeCtrlExt.h"
#include "DayTime.h"
#include "ExpUiBox.h"
#include "TimeText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The constructor also uses this text to find a range's day in the lists, so lists and look-up
// must format dates alike.
QString DateText(uint64_t ft)
{
    return QString::fromStdString(FileTimeToText(ft, FTT_DATE | FTT_NOLOCAL));
}

// A time that cannot be split into fields shows as midnight.
QTime TimeOf(uint64_t ft)
{
    FileTimeFields f;
    return FileTimeToFields(ft, f) ? QTime(f.hour, f.minute, f.second) : QTime(0, 0);
}

} // namespace

bool CExpSelDlg::Choose(QWidget* parent, IExpSource& src, structExpSel* sel)
{
    CExpSelDlg dlg(parent, src, *sel);
    // On Cancel *sel keeps the range it came with.
    if (dlg.DoModal() != QDialog::Accepted)
        return false;
    dlg.GetSelection(sel);
    return true;
}

CExpSelDlg::CExpSelDlg(QWidget* parent, IExpSource& src, const structExpSel& sel) : CDlgExt(parent), m_model(src, sel)
{
    setWindowTitle("Change Selection");
    auto* grid = new QGridLayout;
    m_modes[0] = new QRadioButton("Entire file");
    m_modes[1] = new QRadioButton("Selection of displacement");
    m_modes[2] = new QRadioButton("Selection based on absolute times");
    m_entireLen = new QLabel(QString::fromStdString(m_model.EntireLengthText()));
    m_offsetLen = new QLabel;
    grid->addWidget(m_modes[0], 0, 0, 1, 4);
    grid->addWidget(m_entireLen, 0, 4, 1, 3);
    grid->addWidget(m_modes[1], 1, 0, 1, 4);
    grid->addWidget(m_offsetLen, 1, 4, 1, 3);
    for (int row = 0; row < 2; ++row) {
        grid->addWidget(new QLabel(row == 0 ? "start:" : "stop:"), 2 + row, 0);
        for (int k = 0; k < 3; ++k) {
            // The index follows CExpSelModel::Field: row 1 with k = 2 gives 5, the stop seconds.
            const int i = row * 3 + k;
            auto* e = new QLineEdit;
            // The validator only keeps the text an integer; negative values and minutes or seconds
            // above 59 are corrected in OnFieldEdited.
            e->setValidator(new QIntValidator(-99999, 99999, e));
            e->setMaxLength(k == 0 ? 6 : 2);
            e->setText(QString::number(m_model.fields[size_t(i)]));
            // textEdited reports only the user's typing, so the setText in OnFieldEdited does not
            // call the handler again.
            connect(e, &QLineEdit::textEdited, this, [this, i] { OnFieldEdited(i); });
            m_fields[size_t(i)] = e;
            grid->addWidget(e, 2 + row, 1 + k);
        }
        grid->addWidget(new QLabel("[h:m:s]"), 2 + row, 4);
    }
    grid->addWidget(m_modes[2], 4, 0, 1, 7);
    m_startDays = new QComboBox, m_stopDays = new QComboBox;
    m_startDayBox = new QLabel, m_stopDayBox = new QLabel;
    for (QLabel* box : {m_startDayBox, m_stopDayBox})
        box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_startTime = new CDateTimeCtrlExt, m_stopTime = new CDateTimeCtrlExt;
    for (CDateTimeCtrlExt* t : {m_startTime, m_stopTime})
        t->setDisplayFormat("HH:mm:ss");
    const auto& days = m_model.Days();
    for (uint64_t d : days) {
        // The item carries the day's stored clock time, from which ReadAbsolute builds the result;
        // the text alone would not be enough.
        m_startDays->addItem(DateText(d), QVariant::fromValue<qulonglong>(d));
        m_stopDays->addItem(DateText(d), QVariant::fromValue<qulonglong>(d));
    }
    // The days are matched by date text because the range's time of day usually differs from the
    // stored one. When no day matches, the start falls back to the first day and the stop to the
    // last.
    const int s = m_startDays->findText(DateText(m_model.absStart));
    m_startDays->setCurrentIndex(s >= 0 ? s : 0);
    const int e = m_stopDays->findText(DateText(m_model.absStop));
    m_stopDays->setCurrentIndex(e >= 0 ? e : m_stopDays->count() - 1);
    // One day: read-only boxes stand in the lists' places.
    const bool lists = days.size() > 1;
    grid->addWidget(new QLabel("start:"), 5, 0);
    // Only one widget of each pair enters the grid; the other is hidden below.
    grid->addWidget(lists ? static_cast<QWidget*>(m_startDays) : m_startDayBox, 5, 1, 1, 3);
    grid->addWidget(m_startTime, 5, 4, 1, 3);
    grid->addWidget(new QLabel("stop:"), 6, 0);
    grid->addWidget(lists ? static_cast<QWidget*>(m_stopDays) : m_stopDayBox, 6, 1, 1, 3);
    grid->addWidget(m_stopTime, 6, 4, 1, 3);
    (lists ? static_cast<QWidget*>(m_startDayBox) : m_startDays)->hide();
    (lists ? static_cast<QWidget*>(m_stopDayBox) : m_stopDays)->hide();
    // With no recording days the boxes stay blank, and UpdateControls disables the clock-time
    // mode.
    if (days.size() == 1)
        m_startDayBox->setText(DateText(days[0])), m_stopDayBox->setText(DateText(days[0]));
    m_startTime->setTime(TimeOf(m_model.absStart));
    m_stopTime->setTime(TimeOf(m_model.absStop));
    for (int mode = 0; mode < 3; ++mode)
        connect(m_modes[size_t(mode)], &QRadioButton::clicked, this, [this, mode] {
            m_model.mode = mode;
            UpdateControls();
        });
    // setChecked does not emit clicked, so the model keeps its mode here and the first refresh
    // needs the explicit UpdateControls at the end.
    m_modes[size_t(m_model.mode)]->setChecked(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CExpSelDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CExpSelDlg::reject);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addWidget(buttons);
    UpdateControls();
}

// Keeps the model in step with every keystroke. Typing 75 as minutes stores 59 and rewrites the
// field; an emptied field counts as 0 but stays blank so that typing can go on.
void CExpSelDlg::OnFieldEdited(int i)
{
    QLineEdit* e = m_fields[size_t(i)];
    const int typed = e->text().toInt();
    const int kept = CExpSelModel::CorrectField(i, typed);
    m_model.fields[size_t(i)] = kept;
    if (kept != typed && !e->text().isEmpty())
        e->setText(QString::number(kept));
    UpdateControls();
}

// Must follow each change of mode or offset field, since the offset length text is recomputed only
// here.
void CExpSelDlg::UpdateControls()
{
    m_modes[2]->setEnabled(m_model.CanAbsolute());
    m_entireLen->setEnabled(m_model.mode == CExpSelModel::kEntire);
    const bool offsets = m_model.mode == CExpSelModel::kOffsets;
    m_offsetLen->setEnabled(offsets);
    m_offsetLen->setText(QString::fromStdString(m_model.OffsetLengthText()));
    for (QLineEdit* e : m_fields)
        e->setEnabled(offsets);
    const bool abs = m_model.mode == CExpSelModel::kAbsolute;
    for (QWidget* w :
        std::initializer_list<QWidget*> {m_startDays, m_stopDays, m_startDayBox, m_stopDayBox, m_startTime, m_stopTime})
        w->setEnabled(abs);
}

// Joins the chosen day with the hour, minute and second of the time control, once for each end.
void CExpSelDlg::ReadAbsolute()
{
    const auto day = [](QComboBox* c) { return c->currentData().toULongLong(); };
    const QTime s = m_startTime->time(), e = m_stopTime->time();
    m_model.absStart = DayWithTime(day(m_startDays), s.hour(), s.minute(), s.second());
    m_model.absStop = DayWithTime(day(m_stopDays), e.hour(), e.minute(), e.second());
}

void CExpSelDlg::accept()
{
    // Check looks at the model and not the widgets, so the clock times have to be read first.
    if (m_model.mode == CExpSelModel::kAbsolute)
        ReadAbsolute();
    std::string warning;
    int focus = 0;
    if (m_model.Check(&warning, &focus)) {
        CDlgExt::accept();
        return;
    }
    ExpBox(this, ExpBoxKind::Warning, warning);
    // The casts give the branches one pointer type. The start time control serves for any focus
    // value not named here.
    QWidget* target = focus == CExpSelModel::kFocusStartFields ? static_cast<QWidget*>(m_fields[0])
        : focus == CExpSelModel::kFocusStopTime                ? static_cast<QWidget*>(m_stopTime)
                                                               : static_cast<QWidget*>(m_startTime);
    target->setFocus();
    // The cast gives null for the time controls, so only an offset field gets its text selected
    // for overtyping.
    if (auto* e = qobject_cast<QLineEdit*>(target))
        e->selectAll();
}
