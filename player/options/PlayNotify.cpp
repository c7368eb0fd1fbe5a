/*
 * Builds the dialog that switches a notification tone on or off and sets its frequency, amplitude
 * and duration. The fields are filled from the playback page once, in the constructor, and stay
 * text until ReadValues turns them into numbers. Spinning, the test button and OK all go through
 * that check, so a value it refuses stops each of them. The page is written only by accept.
 */
#include "PlayNotify.h"

#include "DpiInfo.h"
#include "MainOpt.h"
#include "MessError.h"
#include "OptEditRead.h"
#include "OptHost.h"
#include "OptPlay.h"
#include "OptSpin.h"
#include "STLHelper.h"
#include "SineTone.h"
#include "StringTable.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {
struct Row {
    const char* label;
    const char* unit;
    int low, high, step;
};
// The order must match kFreq, kAmpl and kLen, because the same index picks the limits here, the
// edit field and the number in ReadValues.
constexpr Row kRowDefs[CPlayNotify::kRows] = {
    {"Frequency:", "Hz", 100, 5000, 100},
    {"Amplitude:", "%", 10, 100, 10},
    {"Duration:", "msec", 10, 500, 10},
};
constexpr int kIconPlay = 379;
constexpr int kIconPlayDis = 380;
constexpr int kToneRate = 11025;
} // namespace

CPlayNotify::CPlayNotify(QWidget* parent, COptPlay& page, IOptHost& host) : QDialog(parent), m_page(page), m_host(host)
{
    setWindowTitle("Notification when Recording is Stopped");
    auto* grid = new QGridLayout(this);
    m_beep = new QCheckBox("Generate a simple tone during playback", this);
    grid->addWidget(m_beep, 0, 0, 1, 4);
    const int values[kRows] = {page.m_beepFreq, page.m_beepAmpl, page.m_beepLen};
    for (int r = 0; r < kRows; ++r) {
        grid->addWidget(new QLabel(kRowDefs[r].label, this), r + 1, 0);
        m_edits[r] = new QLineEdit(QString::number(values[r]), this);
        grid->addWidget(m_edits[r], r + 1, 1);
        grid->addWidget(MakeSpinButtons(this, [this, r](int d) { Spin(r, d); }), r + 1, 2);
        grid->addWidget(new QLabel(kRowDefs[r].unit, this), r + 1, 3);
    }
    m_play = new QToolButton(this);
    if (host.AppOptions().GetOptBool("ViewShowTips"))
        m_play->setToolTip(QString::fromStdString(LoadStr(58369)));
    grid->addWidget(m_play, 1, 4);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(box, kRows + 1, 0, 1, 5);
    connect(box, &QDialogButtonBox::accepted, this, &CPlayNotify::accept);
    connect(box, &QDialogButtonBox::rejected, this, &CPlayNotify::reject);
    connect(m_beep, &QCheckBox::clicked, this, &CPlayNotify::UpdateEnabled);
    connect(m_play, &QToolButton::clicked, this, &CPlayNotify::PlayTone);
    // setChecked does not emit clicked, so UpdateEnabled has to be called once by hand to match
    // the stored state.
    m_beep->setChecked(page.m_beep);
    UpdateEnabled();
}

void CPlayNotify::UpdateEnabled()
{
    const bool on = m_beep->isChecked();
    for (QLineEdit* e : m_edits)
        e->setEnabled(on);
    for (QWidget* w : findChildren<QToolButton*>())
        w->setEnabled(on);
    m_play->setIcon(LoadIconSmall(on ? kIconPlay : kIconPlayDis));
}

bool CPlayNotify::ReadValues(int values[kRows])
{
    // The first refused row ends the read and leaves the later numbers unset, so callers may use
    // the array only after true.
    for (int r = 0; r < kRows; ++r)
        if (!ReadEditInt(m_host, m_edits[r], kRowDefs[r].low, kRowDefs[r].high, values[r]))
            return false;
    return true;
}

void CPlayNotify::Spin(int row, int delta)
{
    int values[kRows];
    // A refused value in any row blocks the step, not just one in the row being spun.
    if (!ReadValues(values) || !m_edits[row]->isEnabled())
        return;
    const Row& d = kRowDefs[row];
    m_edits[row]->setText(QString::number(SpinStepInt(values[row], d.step, delta, d.low, d.high)));
}

void CPlayNotify::PlayTone()
{
    int values[kRows];
    if (!ReadValues(values))
        return;
    CSineTone tone;
    tone.Set(1, values[kFreq], values[kAmpl], values[kLen], kToneRate, 8, 1, 1);
    // The host is asked to play only when the image could be made; either failure ends in the same
    // warning.
    if (!tone.GetImage() || !m_host.PlayTone(tone)) {
        g_MessErr.SetError(kSiteCannotPlay, 0, LoadStr(IDS_CANNOT_PLAY), {}, kMbIconWarning);
        m_host.MessErrBox();
    }
}

// The numbers are read even with the box off, and a refused one keeps the dialog open with the
// page untouched.
void CPlayNotify::accept()
{
    int values[kRows];
    if (!ReadValues(values))
        return;
    m_page.m_beepFreq = values[kFreq];
    m_page.m_beepAmpl = values[kAmpl];
    m_page.m_beepLen = values[kLen];
    m_page.m_beep = m_beep->isChecked();
    QDialog::accept();
}
