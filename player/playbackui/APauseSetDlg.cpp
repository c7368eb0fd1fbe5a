/*
 * Lets the user switch automatic pauses on and edit their three values, each shown beside its last
 * value. The constructor fills one row per value from the options, and the arrow buttons change
 * only the text in a row. Options are written when the dialog is accepted with every value in
 * range, so Cancel leaves them as they were. The row table ties each option name to its limits,
 * its widgets and the value found on opening.
 */
#include "APauseSetDlg.h"

#include "DpiInfo.h"
#include "MainOpt.h"
#include "STLHelper.h"
#include "StringTable.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <iterator>

namespace {
// The literals are split after \xA9 because a hex escape takes in every hex digit that follows,
// and the next letter, e, is one.
const StrTableEntry kStrings[] = {
    {CAPauseSetDlg::IDS_TIP_PLAY, "Duration of Continuous Playback",
        "Dur\xC3\xA9"
        "e de lecture continue"},
    {CAPauseSetDlg::IDS_TIP_SIZE, "Size of Automatic Pause",
        "Dur\xC3\xA9"
        "e de la pause automatique"},
    {CAPauseSetDlg::IDS_TIP_STEP, "Size of Step Back after Automatic Pause",
        "Retour en arri\xC3\xA8re apr\xC3\xA8s la pause automatique"},
};
// Runs during static initialisation, so the texts are registered before a dialog asks for them.
const bool kRegistered = RegisterStringTable(kStrings, std::size(kStrings));

// Up to 12 significant digits without trailing zeros: 2.50 shows as 2.5, and 0.1 + 0.2 as 0.3.
QString ValueText(double v)
{
    return QString::number(v, 'g', 12);
}
} // namespace

CAPauseSetDlg::CAPauseSetDlg(QWidget* parent, CMainOpt& opts) : QDialog(parent), m_opts(opts)
{
    (void)kRegistered;
    setWindowTitle("Autopause Parameters");
    m_rows[0] = {"PlayAPausePlay", kAPausePlayLimits, nullptr, nullptr, nullptr, nullptr, 0};
    m_rows[1] = {"PlayAPauseSize", kAPauseOtherLimits, nullptr, nullptr, nullptr, nullptr, 0};
    m_rows[2] = {"PlayAPauseStep", kAPauseOtherLimits, nullptr, nullptr, nullptr, nullptr, 0};
    auto* grid = new QGridLayout(this);
    m_use = new QCheckBox("Enable automatic pauses", this);
    grid->addWidget(m_use, 0, 0, 1, 4);
    const bool tips = m_opts.GetOptBool("ViewShowTips");
    const unsigned tipIds[kRows] = {IDS_TIP_PLAY, IDS_TIP_SIZE, IDS_TIP_STEP};
    for (int r = 0; r < kRows; ++r)
        BuildRow(r, tips ? QString::fromStdString(LoadStr(tipIds[r])) : QString(), 389 + r);
    auto* group = new QGroupBox(" Last value ", this);
    auto* gl = new QVBoxLayout(group);
    for (Row& row : m_rows) {
        row.last = new QLabel(group);
        gl->addWidget(row.last);
    }
    grid->addWidget(group, 1, 4, kRows, 1);
    for (int r = 0; r < kRows; ++r) {
        Row& row = m_rows[size_t(r)];
        // Kept unchanged while the user edits, so that accept can tell what changed and store the
        // old values.
        row.opening = m_opts.GetOptDouble(row.option);
        row.edit->setText(ValueText(row.opening));
        row.last->setText(LastValueText(m_opts.APauseLastValues()[size_t(r)]));
    }
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(box, kRows + 1, 0, 1, 5);
    connect(box, &QDialogButtonBox::accepted, this, &CAPauseSetDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &CAPauseSetDlg::reject);
    m_use->setChecked(m_opts.GetOptBool("PlayAPauseUse"));
    connect(m_use, &QCheckBox::toggled, this, &CAPauseSetDlg::EnableEdits);
    // The state is applied by hand, because the box was set before its signal was connected.
    EnableEdits(m_use->isChecked());
}

void CAPauseSetDlg::BuildRow(int r, const QString& tip, int iconId)
{
    Row& row = m_rows[size_t(r)];
    // The cast is unchecked: the constructor must have made the grid first. Row 0 holds the check
    // box, hence r + 1 below.
    auto* grid = static_cast<QGridLayout*>(layout());
    auto* icon = new QLabel(this);
    icon->setPixmap(LoadIconSmall(iconId));
    if (!tip.isEmpty())
        icon->setToolTip(tip);
    row.edit = new QLineEdit(this);
    row.up = new QToolButton(this);
    row.up->setArrowType(Qt::UpArrow);
    row.down = new QToolButton(this);
    row.down->setArrowType(Qt::DownArrow);
    connect(row.up, &QToolButton::clicked, this, [this, r] { Step(r, true); });
    connect(row.down, &QToolButton::clicked, this, [this, r] { Step(r, false); });
    grid->addWidget(icon, r + 1, 0);
    grid->addWidget(row.edit, r + 1, 1);
    grid->addWidget(row.up, r + 1, 2);
    grid->addWidget(row.down, r + 1, 3);
}

void CAPauseSetDlg::EnableEdits(bool on)
{
    for (Row& row : m_rows)
        for (QWidget* w :
            {static_cast<QWidget*>(row.edit), static_cast<QWidget*>(row.up), static_cast<QWidget*>(row.down)})
            w->setEnabled(on);
}

// Works from the text as it stands and leaves it alone if it is not a number.
void CAPauseSetDlg::Step(int r, bool up)
{
    Row& row = m_rows[size_t(r)];
    bool ok = false;
    double v = row.edit->text().toDouble(&ok);
    if (!row.edit->isEnabled() || !ok)
        return;
    row.edit->setText(ValueText(APauseStep(v, up, row.limits)));
}

// Checks all the rows before storing any.
void CAPauseSetDlg::accept()
{
    std::array<double, kRows> values {};
    bool corrected = false;
    for (int r = 0; r < kRows; ++r) {
        Row& row = m_rows[size_t(r)];
        bool ok = false;
        double v = row.edit->text().toDouble(&ok);
        // A text that is no number counts as out of range: it becomes the lower limit.
        values[size_t(r)] = ok ? APauseClamp(v, row.limits) : row.limits.low;
        if (!ok || values[size_t(r)] != v) {
            corrected = true;
            row.edit->setText(ValueText(values[size_t(r)]));
        }
    }
    // The dialog stays open with the corrected texts, so the user sees them; another OK stores
    // them.
    if (corrected)
        return;
    m_opts.SetOptBool("PlayAPauseUse", m_use->isChecked());
    bool changed = false;
    for (int r = 0; r < kRows; ++r)
        changed |= values[size_t(r)] != m_rows[size_t(r)].opening;
    // One change replaces all three last values, so they stay a set: opening with 10, 5, 2 and
    // leaving with 10, 7, 2 stores 10, 5, 2. Without a change the older set remains.
    if (changed)
        for (int r = 0; r < kRows; ++r)
            m_opts.APauseLastValues()[size_t(r)] = m_rows[size_t(r)].opening;
    for (int r = 0; r < kRows; ++r)
        m_opts.SetOptDouble(m_rows[size_t(r)].option, values[size_t(r)]);
    QDialog::accept();
}
