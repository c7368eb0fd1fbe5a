/*
 * Lets the user pick one function per pedal and set the step and speed values those functions use.
 * The constructor copies the values from the foot-control page, the choices live in the button
 * groups, and only accept writes back, so Cancel leaves the page as it was. Choices pass through
 * three numberings: the column on screen, the row in the column, and the function code stored by
 * the page. UpdateEdits enables the values that the chosen functions need.
 */
#include "PedalFunc.h"

#include "OptFCtrl.h"
#include "OptEditRead.h"
#include "OptHost.h"
#include "OptSpin.h"
#include "ProgramGlobals.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The order must match kRowCodes, which is not ascending: row 2, "Play while pressed / Pause when
// released", has code 6, while row 5, "Forward with", has code 4.
const char* const kRowTexts[CPedalFunc::kRows] = {"Step back by", "Rewind with",
    "Play while pressed / Pause when released", "Play while pressed / Stop when released", "Step forward by",
    "Forward with", "Switch between the playing channels "};
const char* const kColumnTitles[CPedalFunc::kColumns] = {"Left", "Middle", "Right"};
// The page's pedal-function entry of each column.
constexpr int kEntryOfColumn[CPedalFunc::kColumns] = {1, 2, 3};
constexpr double kSpeedStep = 0.1;

} // namespace

CPedalFunc::CPedalFunc(QWidget* parent, COptFCtrl& page, IOptHost& host)
    : QDialog(parent),
      m_page(page),
      m_host(host),
      m_backStep(page.m_backStep),
      m_forwStep(page.m_forwStep),
      m_stopStep(page.m_stopStep),
      m_forwBack(page.m_forwBack),
      m_backSpeed(page.m_backSpeed),
      m_forwSpeed(page.m_forwSpeed)
{
    setWindowTitle("Pedal Functions");
    auto* outer = new QVBoxLayout(this);
    auto* columns = new QGridLayout;
    for (int c = 0; c < kColumns; ++c) {
        auto* box = new QGroupBox(kColumnTitles[c], this);
        auto* bl = new QVBoxLayout(box);
        m_groups[size_t(c)] = new QButtonGroup(this);
        for (int r = 0; r < kRows; ++r) {
            auto* b = new QRadioButton(kRowTexts[r], box);
            // The row serves as the button's id, so the group's checkedId() is the row itself.
            m_groups[size_t(c)]->addButton(b, r);
            bl->addWidget(b);
        }
        // idClicked reports user clicks only; SetRow checks buttons from code and therefore
        // refreshes the edits itself.
        connect(m_groups[size_t(c)], &QButtonGroup::idClicked, this, [this] { UpdateEdits(); });
        m_columnBoxes[size_t(c)] = box;
        columns->addWidget(box, 0, c);
    }
    outer->addLayout(columns);
    auto* values = new QGridLayout;
    struct EditDef {
        const char* before;
        const char* after;
        bool spin;
    };
    // Both arrays are indexed by the value-edit enum and must keep its order. The spin entries
    // fall on kBackSpeed and kForwSpeed, the two that Spin handles.
    const EditDef defs[kEdits] = {{"Step back by", "sec.", false}, {"Rewind with", "times normal speed", true},
        {"and step back by", "sec. when released", false}, {"Step forward by", "sec.", false},
        {"Forward with", "times normal speed", true}, {"and step back by", "sec. when released", false}};
    // Ten significant digits hide binary error, so 2.3000000000000003 is shown as 2.3.
    const QString texts[kEdits]
        = {QString::number(m_backStep), QString::number(m_backSpeed, 'g', 10), QString::number(m_stopStep),
            QString::number(m_forwStep), QString::number(m_forwSpeed, 'g', 10), QString::number(m_forwBack)};
    for (int e = 0; e < kEdits; ++e) {
        values->addWidget(new QLabel(defs[e].before, this), e, 0);
        m_edits[size_t(e)] = new QLineEdit(texts[e], this);
        // The validator only limits typing to whole numbers of up to six digits. The tighter range
        // of 1 to 999 for two of the edits is applied later, in ReadValues.
        if (!defs[e].spin)
            m_edits[size_t(e)]->setValidator(new QIntValidator(0, 999999, m_edits[size_t(e)]));
        values->addWidget(m_edits[size_t(e)], e, 1);
        if (defs[e].spin)
            values->addWidget(MakeSpinButtons(this, [this, e](int d) { Spin(e == kForwSpeed, d); }), e, 2);
        values->addWidget(new QLabel(defs[e].after, this), e, 3);
    }
    outer->addLayout(values);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    outer->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &CPedalFunc::accept);
    connect(box, &QDialogButtonBox::rejected, this, &CPedalFunc::reject);
    // Has to come after the edits are created, because SetRow calls UpdateEdits, which uses all
    // six. A code without a row, such as 0, leaves its column with no choice.
    for (int c = 0; c < kColumns; ++c)
        SetRow(c, RowOfCode(page.m_pedalFunc[size_t(kEntryOfColumn[c])]));
    // With two pedals the middle one is neither shown nor changed.
    m_columnBoxes[1]->setVisible(page.m_numbPedal != 2);
    UpdateEdits();
}

int CPedalFunc::RowOfCode(int code)
{
    for (int r = 0; r < kRows; ++r)
        if (kRowCodes[size_t(r)] == code)
            return r;
    return -1;
}

// Goes by the pedal count and not by the box's visible state, which in Qt is false until the
// dialog itself is shown.
bool CPedalFunc::ColumnShown(int column) const
{
    return !(column == 1 && m_page.m_numbPedal == 2);
}

void CPedalFunc::SetRow(int column, int row)
{
    QButtonGroup* g = m_groups[size_t(column)];
    if (row < 0) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted while the column is cleared.
        g->setExclusive(false);
        for (QAbstractButton* b : g->buttons())
            b->setChecked(false);
        g->setExclusive(true);
    } else {
        g->button(row)->setChecked(true);
    }
    UpdateEdits();
}

// Returns -1 when no button of the column is checked.
int CPedalFunc::Row(int column) const
{
    return m_groups[size_t(column)]->checkedId();
}

// Gives 0 for a hidden column or one without a choice. No row has that code, so such a column
// enables no edit in UpdateEdits.
int CPedalFunc::CodeOf(int column) const
{
    if (!ColumnShown(column))
        return 0;
    const int row = Row(column);
    return row < 0 ? 0 : kRowCodes[size_t(row)];
}

// An edit is enabled if any shown pedal has a function that uses it. Codes 3 and 6 share the step
// back on release, code 4 needs both a speed and a step back, and code 7 needs no value.
void CPedalFunc::UpdateEdits()
{
    auto any = [this](std::initializer_list<int> codes) {
        for (int c = 0; c < kColumns; ++c)
            for (int code : codes)
                if (CodeOf(c) == code)
                    return true;
        return false;
    };
    m_edits[kBackStep]->setEnabled(any({1}));
    m_edits[kBackSpeed]->setEnabled(any({2}));
    m_edits[kStopStep]->setEnabled(any({3, 6}));
    m_edits[kForwStep]->setEnabled(any({5}));
    m_edits[kForwSpeed]->setEnabled(any({4}));
    m_edits[kForwBack]->setEnabled(any({4}));
}

// Reads the edits in order and stops at the first failure. Values read before it are already in
// the dialog's members, but the page is untouched until accept.
bool CPedalFunc::ReadValues()
{
    return ReadEditInt(m_host, m_edits[kBackStep], 1, 999, m_backStep)
        && ReadEditDouble(m_host, m_edits[kBackSpeed], g_FCBackSpeedMin, g_FCBackSpeedMax, m_backSpeed)
        && ReadEditInt(m_host, m_edits[kStopStep], m_stopStep)
        && ReadEditInt(m_host, m_edits[kForwStep], 1, 999, m_forwStep)
        && ReadEditDouble(m_host, m_edits[kForwSpeed], g_FCForwSpeedMin, g_FCForwSpeedMax, m_forwSpeed)
        && ReadEditInt(m_host, m_edits[kForwBack], m_forwBack);
}

void CPedalFunc::Spin(bool forward, int delta)
{
    QLineEdit* edit = m_edits[forward ? kForwSpeed : kBackSpeed];
    if (!ReadValues() || !edit->isEnabled())
        return;
    double& v = forward ? m_forwSpeed : m_backSpeed;
    const double low = forward ? g_FCForwSpeedMin : g_FCBackSpeedMin;
    const double high = forward ? g_FCForwSpeedMax : g_FCBackSpeedMax;
    // Not snapped to a grid: 1.25 up gives 1.35, provided that lies within the limits.
    v = SpinStepPlain(v, kSpeedStep, delta, low, high);
    SetEditDouble(edit, v);
}

void CPedalFunc::accept()
{
    // Nothing is copied until all six values have been read, so the page does not end up with half
    // of a change.
    if (!ReadValues())
        return;
    m_page.m_backStep = m_backStep;
    m_page.m_forwStep = m_forwStep;
    m_page.m_stopStep = m_stopStep;
    m_page.m_forwBack = m_forwBack;
    m_page.m_backSpeed = m_backSpeed;
    m_page.m_forwSpeed = m_forwSpeed;
    m_page.m_pedalFunc[1] = CodeOf(0);
    m_page.m_pedalFunc[3] = CodeOf(2);
    // With two pedals CodeOf(1) would return 0 and erase the middle pedal's function, so the
    // stored entry is kept.
    if (m_page.m_numbPedal != 2)
        m_page.m_pedalFunc[2] = CodeOf(1);
    QDialog::accept();
}
