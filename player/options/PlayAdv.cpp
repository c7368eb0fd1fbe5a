/*
 * Edits the mixer device, the mixing method and the voice-detector switch of the playback page.
 * The constructor shows the page's current values and accept writes them back from the controls,
 * so Cancel changes nothing. The mixer list may be null, which is treated like a list without
 * devices.
 */
#include "PlayAdv.h"

#include "ComboBoxExt.h"
#include "MixerDevs.h"
#include "OptPlay.h"
#include "STLHelper.h"
#include "StringTable.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

CPlayAdv::CPlayAdv(QWidget* parent, COptPlay& page, const CMixerDevs* mixers)
    : QDialog(parent), m_page(page), m_mixers(mixers), m_methMix(page.m_methMix), m_vadUse(page.m_vadUse)
{
    setWindowTitle("Advanced Playback Settings");
    auto* l = new QVBoxLayout(this);
    m_useMixer = new QCheckBox("Use an associated mixer device", this);
    l->addWidget(m_useMixer);
    m_combo = new CComboBoxExt(this);
    l->addWidget(m_combo);
    const int count = mixers ? mixers->GetCount() : 0;
    for (int i = 0; i < count; ++i)
        m_combo->addItem(QString::fromStdString(mixers->GetName(i)));
    const int found
        = m_combo->findText(QString::fromStdString(page.m_prm.m_mDevName), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A stored device that is no longer listed falls back to the first entry. On an empty combo
    // box Qt keeps the index at -1, which accept tests for.
    m_combo->setCurrentIndex(found < 0 ? 0 : found);
    if (count == 0)
        m_combo->ShowAsStatic(QString::fromStdString(LoadStr(IDS_NO_DEVICES)));
    m_useMixer->setChecked(page.m_prm.m_useMDev != 0);
    // Without devices the box is disabled but keeps its check mark, so OK writes the same choice
    // back.
    m_useMixer->setEnabled(count > 0);
    auto* group = new QGroupBox("Mixing method", this);
    auto* gl = new QVBoxLayout(group);
    m_simple = new QRadioButton("Simple", group);
    m_enhanced = new QRadioButton("Enhanced with limiter", group);
    gl->addWidget(m_simple);
    gl->addWidget(m_enhanced);
    l->addWidget(group);
    (m_methMix == 1 ? m_enhanced : m_simple)->setChecked(true);
    m_vad = new QCheckBox("Use Voice Activity Detector (VAD) for AGC", this);
    m_vad->setChecked(m_vadUse);
    l->addWidget(m_vad);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    l->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &CPlayAdv::accept);
    connect(box, &QDialogButtonBox::rejected, this, &CPlayAdv::reject);
    connect(m_useMixer, &QCheckBox::clicked, this, &CPlayAdv::UpdateCombo);
    connect(m_vad, &QCheckBox::clicked, this, [this] { m_vadUse = m_vad->isChecked(); });
    // setChecked emits no clicked signal, so the combo's first state has to be set here.
    UpdateCombo();
}

void CPlayAdv::UpdateCombo()
{
    m_combo->setEnabled(m_useMixer->isEnabled() && m_useMixer->isChecked());
}

void CPlayAdv::accept()
{
    CWDevPrm& prm = m_page.m_prm;
    const bool any = m_mixers && m_mixers->GetCount() > 0 && m_combo->currentIndex() >= 0;
    // The name is stored even if the mixer box is off; m_useMDev alone carries that choice. The id
    // is looked up from the name just stored, and is -1 without a mixer list.
    prm.m_mDevName = any ? m_combo->currentText().toStdString() : std::string();
    prm.m_mDevId = m_mixers ? m_mixers->FindByName(prm.m_mDevName) : -1;
    prm.m_useMDev = m_useMixer->isChecked() ? 1 : 0;
    // Only 1 means the enhanced method; the constructor shows any other value as "Simple", and OK
    // then stores it as 0.
    m_page.m_methMix = m_enhanced->isChecked() ? 1 : 0;
    m_page.m_vadUse = m_vad->isChecked() ? 1 : 0;
    QDialog::accept();
}
