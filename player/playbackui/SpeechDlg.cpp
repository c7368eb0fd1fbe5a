/*
 * Edits the speech enhancement options in a modeless dialog that works on a copy, m_values. Stored
 * fills the copy, ShowValues puts it into the widgets, and the slots write user changes back into
 * it; UpdateControls then derives which controls are enabled. The options change only in Save,
 * reached from Apply and OK, which also posts the notification; Cancel drops what was not applied.
 */
#include "SpeechDlg.h"

#include "MainOpt.h"
#include "SpeechValues.h"
#include "WorkMsg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

// A null holder means no dialog is open; its address goes to the new dialog as well. While one is
// open, a further call just brings it to the front and the other arguments are ignored.
CSpeechDlg* CSpeechDlg::Open(CSpeechDlg*& holder, QWidget* parent, CMainOpt& opts, QObject* notify, uint32_t notifyMsg)
{
    if (!holder) {
        holder = new CSpeechDlg(&holder, parent, opts, notify, notifyMsg);
        holder->show();
    }
    holder->raise();
    holder->activateWindow();
    return holder;
}

CSpeechDlg::CSpeechDlg(CSpeechDlg** holder, QWidget* parent, CMainOpt& opts, QObject* notify, uint32_t notifyMsg)
    : CDlgExt(holder, parent), m_opts(opts), m_notify(notify), m_notifyMsg(notifyMsg)
{
    placementSection = "ListWnd\\Speech";
    restorePos = 1;
    setWindowTitle("Speech Enhancements");
    BuildControls();
    // Read before ShowValues, which needs both the values and the widgets. m_prevToneLevel starts
    // at the same level, so that OnToneMoved can tell a move to 0 from a start at 0.
    m_values = Stored();
    m_prevToneLevel = m_values.toneLevel;
    ShowValues();
}

void CSpeechDlg::BuildControls()
{
    auto* grid = new QGridLayout(this);
    m_agc = new QCheckBox("Use Automatic Gain Control (AGC)", this);
    m_lowCut = new QCheckBox("Use low-cut filter", this);
    m_noise = new QCheckBox("Use noise suppression", this);
    m_reducLabel = new QLabel("Reduction:", this);
    m_reducSlider = new QSlider(Qt::Horizontal, this);
    m_reducSlider->setRange(0, 100);
    m_reducSlider->setPageStep(10);
    m_reducSlider->setTickInterval(10);
    m_reducSlider->setTickPosition(QSlider::TicksBelow);
    m_reducText = new QLabel("0 %", this);
    m_tone = new QCheckBox("Use tone control", this);
    m_bass = new QLabel("Bass", this);
    m_treble = new QLabel("Treble", this);
    m_toneSlider = new QSlider(Qt::Horizontal, this);
    m_toneSlider->setRange(-10, 10);
    m_toneSlider->setSingleStep(1);
    m_toneSlider->setPageStep(5);
    m_toneSlider->setTickInterval(5);
    m_toneSlider->setTickPosition(QSlider::TicksBelow);
    m_restore = new QPushButton("Restore Defaults", this);
    m_apply = new QPushButton("Apply", this);
    grid->addWidget(m_agc, 0, 0, 1, 3);
    grid->addWidget(m_lowCut, 1, 0, 1, 3);
    grid->addWidget(m_noise, 2, 0, 1, 3);
    grid->addWidget(m_reducLabel, 3, 0);
    grid->addWidget(m_reducSlider, 3, 1);
    grid->addWidget(m_reducText, 3, 2);
    grid->addWidget(m_tone, 4, 0, 1, 3);
    grid->addWidget(m_bass, 5, 0);
    grid->addWidget(m_toneSlider, 5, 1);
    grid->addWidget(m_treble, 5, 2);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->addButton(m_apply, QDialogButtonBox::ApplyRole);
    box->addButton(m_restore, QDialogButtonBox::ResetRole);
    grid->addWidget(box, 6, 0, 1, 3);
    connect(box, &QDialogButtonBox::accepted, this, &CSpeechDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &CSpeechDlg::reject);
    connect(m_apply, &QPushButton::clicked, this, &CSpeechDlg::OnApply);
    connect(m_restore, &QPushButton::clicked, this, &CSpeechDlg::OnRestoreDefaults);
    // Binds a box to its bool in m_values through a pointer to member. field is captured by copy
    // because the slot outlives this call.
    auto check = [this](QCheckBox* b, bool Values::*field) {
        connect(b, &QCheckBox::toggled, this, [this, field](bool on) {
            m_values.*field = on;
            UpdateControls();
        });
    };
    check(m_agc, &Values::agcUse);
    check(m_lowCut, &Values::lowCutUse);
    check(m_noise, &Values::noiseUse);
    check(m_tone, &Values::toneUse);
    connect(m_reducSlider, &QSlider::valueChanged, this, &CSpeechDlg::OnReductionMoved);
    connect(m_reducSlider, &QSlider::sliderReleased, this, &CSpeechDlg::UpdateControls);
    connect(m_toneSlider, &QSlider::valueChanged, this, &CSpeechDlg::OnToneMoved);
    connect(m_toneSlider, &QSlider::sliderReleased, this, &CSpeechDlg::UpdateControls);
}

// The values go in by position, so this list, the one in Defaults and the member order of Values
// must agree. "SpeechUse" is the noise suppression switch, as in Save.
CSpeechDlg::Values CSpeechDlg::Stored() const
{
    return {m_opts.GetOptBool("SpeechUse"), m_opts.GetOptBool("ToneUse"), m_opts.GetOptBool("SpeechAgcUse"),
        m_opts.GetOptBool("LowCutUse"), m_opts.GetOptInt("SpeechReduc"), m_opts.GetOptInt("ToneLevel")};
}

CSpeechDlg::Values CSpeechDlg::Defaults() const
{
    return {m_opts.DefOptBool("SpeechUse"), m_opts.DefOptBool("ToneUse"), m_opts.DefOptBool("SpeechAgcUse"),
        m_opts.DefOptBool("LowCutUse"), m_opts.DefOptInt("SpeechReduc"), m_opts.DefOptInt("ToneLevel")};
}

void CSpeechDlg::ShowValues()
{
    {
        // Without the blocked signals the slots would write the widgets' values back into
        // m_values, the reduction by way of its slider position. As they do not run, the text and
        // the controls are refreshed by hand below.
        const QSignalBlocker b1(m_agc), b2(m_lowCut), b3(m_noise), b4(m_tone), b5(m_reducSlider), b6(m_toneSlider);
        m_agc->setChecked(m_values.agcUse);
        m_lowCut->setChecked(m_values.lowCutUse);
        m_noise->setChecked(m_values.noiseUse);
        m_tone->setChecked(m_values.toneUse);
        m_reducSlider->setValue(
            ReductionPosFromValue(m_values.reduction, m_reducSlider->minimum(), m_reducSlider->maximum()));
        m_toneSlider->setValue(TonePosFromLevel(m_values.toneLevel));
    }
    m_reducText->setText(ReductionText(m_values.reduction));
    UpdateControls();
}

void CSpeechDlg::UpdateControls()
{
    for (QWidget* w :
        {static_cast<QWidget*>(m_reducLabel), static_cast<QWidget*>(m_reducSlider), static_cast<QWidget*>(m_reducText)})
        w->setEnabled(m_values.noiseUse);
    for (QWidget* w :
        {static_cast<QWidget*>(m_toneSlider), static_cast<QWidget*>(m_bass), static_cast<QWidget*>(m_treble)})
        w->setEnabled(m_values.toneUse);
    m_restore->setEnabled(DiffersFromDefaults());
    m_apply->setEnabled(DiffersFromOptions());
}

void CSpeechDlg::OnReductionMoved(int pos)
{
    m_values.reduction = ReductionFromPos(pos, m_reducSlider->minimum(), m_reducSlider->maximum());
    m_reducText->setText(ReductionText(m_values.reduction));
    // During a drag only the text follows; sliderReleased runs UpdateControls at the end. Keyboard
    // steps have no release and update here.
    if (!m_reducSlider->isSliderDown())
        UpdateControls();
}

// Makes a drag catch at level 0. From 3 to 0 the previous level is nonzero, so the drag is ended;
// the next drag starts with a previous level of 0 and moves freely. A fast jump from 3 to -2 does
// not meet 0 and is not stopped.
void CSpeechDlg::OnToneMoved(int pos)
{
    m_values.toneLevel = ToneLevelFromPos(pos, m_toneSlider->minimum(), m_toneSlider->maximum());
    bool finished = !m_toneSlider->isSliderDown();
    if (m_values.toneLevel == 0 && m_prevToneLevel != 0 && m_toneSlider->isSliderDown()) {
        // A drag stops at 0 dB: the slider lets go of the mouse as if it had been released.
        QPointF at = m_toneSlider->rect().center();
        QMouseEvent release(QEvent::MouseButtonRelease, at, m_toneSlider->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
            Qt::NoModifier);
        QApplication::sendEvent(m_toneSlider, &release);
        // Covers the case that the event did not release the slider; otherwise it changes nothing.
        m_toneSlider->setSliderDown(false);
        finished = true;
    }
    m_prevToneLevel = m_values.toneLevel;
    if (finished)
        UpdateControls();
}

void CSpeechDlg::OnRestoreDefaults()
{
    if (!DiffersFromDefaults())
        return;
    m_values = Defaults();
    // ShowValues blocks the slider's signal, so OnToneMoved does not update this.
    m_prevToneLevel = m_values.toneLevel;
    ShowValues();
}

void CSpeechDlg::Save()
{
    if (!DiffersFromOptions())
        return;
    m_opts.SetOptBool("SpeechUse", m_values.noiseUse);
    m_opts.SetOptInt("SpeechReduc", m_values.reduction);
    m_opts.SetOptBool("SpeechAgcUse", m_values.agcUse);
    m_opts.SetOptBool("LowCutUse", m_values.lowCutUse);
    m_opts.SetOptBool("ToneUse", m_values.toneUse);
    m_opts.SetOptInt("ToneLevel", m_values.toneLevel);
    // Posted once, after all six options are stored, so that the receiver finds a complete set.
    // Nothing is sent when the values equal the options, as with OK right after Apply.
    if (m_notify && m_notifyMsg)
        PostWorkMsg(m_notify, m_notifyMsg, 0, 0);
}

void CSpeechDlg::OnApply()
{
    Save();
    UpdateControls();
}

void CSpeechDlg::accept()
{
    Save();
    CDlgExt::accept();
}
