/*
 * Edits two step sizes and two switches that are kept as members between the options and the
 * controls. ReadOpt fills the members, WriteControls shows them, ReadControls takes them back with
 * a range check, and SaveOpt stores them. SaveOpt writes the members and not the edits, so typed
 * text reaches the options only if ReadControls ran first, which LeavePage does for a modified
 * page.
 */
#include "OptSpeed.h"

#include "MainOpt.h"
#include "OptSpin.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// Step of one arrow click and the limits of each edit. The upper limits are multiples of their
// steps but kLow is not, so clicking down can end on 0.01, off the grid.
constexpr double kStepPlus = 0.1;
constexpr double kStepMinus = 0.05;
constexpr double kLow = 0.01;
constexpr double kPlusHigh = 1.0;
constexpr double kMinusHigh = 0.5;
} // namespace

COptSpeed::COptSpeed(COpt* owner) : COptExt(owner, kTemplate) { }

void COptSpeed::InitPage()
{
    m_tone = new QCheckBox("Preserve tone automatically during high-speed playback", this);
    m_keep = new QCheckBox("Retain altered playback speed", this);
    Body()->addWidget(m_tone);
    Body()->addWidget(m_keep);
    auto* grid = new QGridLayout;
    m_plusEdit = new QLineEdit(this);
    m_minusEdit = new QLineEdit(this);
    grid->addWidget(
        new QLabel("Step for altering playback speeds, when\nthey are beyond the normal playback speed", this), 0, 0);
    grid->addWidget(m_plusEdit, 0, 1);
    grid->addWidget(MakeSpinButtons(this, [this](int d) { Spin(true, d); }), 0, 2);
    grid->addWidget(
        new QLabel("Step for altering playback speeds, when\nthey are less than the normal playback speed", this), 1,
        0);
    grid->addWidget(m_minusEdit, 1, 1);
    grid->addWidget(MakeSpinButtons(this, [this](int d) { Spin(false, d); }), 1, 2);
    Body()->addLayout(grid);
    Body()->addStretch(1);
    // clicked and textEdited fire for user actions only, so filling the controls from
    // WriteControls does not mark the page modified.
    for (QCheckBox* c : {m_tone, m_keep})
        connect(c, &QCheckBox::clicked, this, [this] { MarkModified(); });
    for (QLineEdit* e : {m_plusEdit, m_minusEdit})
        connect(e, &QLineEdit::textEdited, this, [this] { MarkModified(); });
}

void COptSpeed::ReadOpt()
{
    m_plus = Opt().GetOptDouble("PlaySpeedPlus");
    m_minus = Opt().GetOptDouble("PlaySpeedMinus");
    m_keepSpeed = Opt().GetOptBool("PlayKeepSpeed");
    m_speedTone = Opt().GetOptBool("PlaySpeedTone");
}

// Before InitPage there is nothing to read and the members stand as they are. The switches are
// taken first, then the edits in order; if the first edit fails, the second is not read.
bool COptSpeed::ReadControls()
{
    if (!m_plusEdit)
        return true;
    m_speedTone = m_tone->isChecked();
    m_keepSpeed = m_keep->isChecked();
    return ReadDouble(m_plusEdit, kLow, kPlusHigh, m_plus) && ReadDouble(m_minusEdit, kLow, kMinusHigh, m_minus);
}

void COptSpeed::WriteControls()
{
    if (!m_plusEdit)
        return;
    m_tone->setChecked(m_speedTone);
    m_keep->setChecked(m_keepSpeed);
    SetDouble(m_plusEdit, m_plus);
    SetDouble(m_minusEdit, m_minus);
}

// Reads the controls first, so that the click starts from what the user has typed and not from an
// older member value. If any edit fails its check, the click does nothing.
void COptSpeed::Spin(bool plus, int delta)
{
    QLineEdit* edit = plus ? m_plusEdit : m_minusEdit;
    if (!ReadControls() || !edit->isEnabled())
        return;
    double& v = plus ? m_plus : m_minus;
    // Snaps to the step's grid: 0.25 up gives 0.35, which is 3.5 steps, and the 0.49 bias cuts
    // that to 3, so 0.3. For the slower step, 0.05 down gives 0 and is raised to 0.01.
    v = SpinStepRounded(v, plus ? kStepPlus : kStepMinus, delta, kLow, plus ? kPlusHigh : kMinusHigh);
    SetDouble(edit, v);
    // Text set from code emits no textEdited signal, so the change has to be marked here.
    MarkModified();
}

// An untouched page is not checked, so a stored value outside the ranges does not keep the user
// from leaving.
bool COptSpeed::LeavePage(int)
{
    return !IsModified() || ReadControls();
}

bool COptSpeed::SaveOpt()
{
    if (!IsModified())
        return true;
    Opt().SetOptDouble("PlaySpeedPlus", m_plus);
    Opt().SetOptDouble("PlaySpeedMinus", m_minus);
    Opt().SetOptBool("PlayKeepSpeed", m_keepSpeed);
    Opt().SetOptBool("PlaySpeedTone", m_speedTone);
    ClearModified();
    return true;
}

// Compares the members, not the edits. Exact comparison of doubles works after RestoreDefaults,
// because the members are then plain copies of the same defaults.
bool COptSpeed::IsDefault()
{
    CMainOpt& o = Opt();
    return m_plus == o.DefOptDouble("PlaySpeedPlus") && m_minus == o.DefOptDouble("PlaySpeedMinus")
        && bool(m_keepSpeed) == o.DefOptBool("PlayKeepSpeed") && bool(m_speedTone) == o.DefOptBool("PlaySpeedTone");
}

void COptSpeed::RestoreDefaults()
{
    CMainOpt& o = Opt();
    m_plus = o.DefOptDouble("PlaySpeedPlus");
    m_minus = o.DefOptDouble("PlaySpeedMinus");
    m_keepSpeed = o.DefOptBool("PlayKeepSpeed");
    m_speedTone = o.DefOptBool("PlaySpeedTone");
    COptExt::RestoreDefaults();
}
