/*
 * Edits the playback settings in members that stand between the option set and the controls:
 * ReadOpt fills them, WriteControls shows them, ReadControls checks and takes back the typed
 * values, and SaveOpt writes them out. The device is held twice, as the text stored under PlayDev
 * and as the parameters in m_prm, and both have to change together. The members ending in Saved
 * keep the last read or written values, so that SaveOpt can tell which device and pause values
 * really changed. The two sub-dialogs work directly on this page, which then only has to be marked
 * modified.
 */
#include "OptPlay.h"

#include "ComboBoxExt.h"
#include "DpiInfo.h"
#include "HotKeys.h"
#include "KeyNames.h"
#include "MainOpt.h"
#include "Opt.h"
#include "OptHost.h"
#include "OptTable.h"
#include "PlayAdv.h"
#include "PlayNotify.h"
#include "STLHelper.h"
#include "StringTable.h"
#include "WDevSchemes.h"
#include "WaveDevs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr unsigned IDS_SYSTEM_DEFAULT = 60281;
constexpr unsigned IDS_HINT_KEY = 58662;
constexpr unsigned IDS_HINT_NO_KEY = 58663;

// One number edit: its label, the limits handed to ReadDouble, and the icon beside it.
struct EditRow {
    const char* label;
    double low, high;
    int icon; // 0: none
};
// The order must follow the kRow enumerators, as must the value arrays in ReadControls and
// WriteControls, because all of them are indexed by the same row number.
constexpr EditRow kRowsDef[COptPlay::kRows] = {
    {"Duration of continuous playback:", 1, 1000, 391},
    {"Size of automatic pause:", 0, 1000, 389},
    {"Size of step back after automatic pause:", 0, 1000, 390},
    {"Size of step:", 0.1, 1000, 0},
};
} // namespace

COptPlay::COptPlay(COpt* owner) : COptExt(owner, kTemplate) { }

void COptPlay::InitPage()
{
    const CWaveDevs* devs = Host().WaveDevs();
    auto* top = new QGridLayout;
    top->addWidget(new QLabel("Wave device:", this), 0, 0);
    m_combo = new CComboBoxExt(this);
    m_combo->SubclassChildren();
    QString first = QString::fromStdString(LoadStr(IDS_SYSTEM_DEFAULT));
    std::string preferredName;
    if (devs) {
        std::string display;
        devs->GetDevName(devs->FindById(devs->GetDefaultDev()), nullptr, &display);
        preferredName = display;
    }
    if (!preferredName.empty())
        first += "  /  " + QString::fromStdString(preferredName);
    // Entry 0 stands for the system default and carries a marker as its data instead of a device
    // identity. Device i therefore sits at entry i + 1.
    m_combo->addItem(first, QString(kSystemDefaultDevice));
    for (int i = 0; devs && i < devs->GetCount(); ++i) {
        std::string identity, display;
        devs->GetDevName(i, &identity, &display);
        m_combo->addItem(QString::fromStdString(display), QString::fromStdString(identity));
    }
    top->addWidget(m_combo, 0, 1, 1, 3);
    // Grid row 0 holds the device list, so edit row r goes into grid row r + 1; the step-back
    // edit, row 3, lands in grid row 4. That row has no icon, which leaves column 0 free for its
    // check box.
    for (int r = 0; r < kRows; ++r) {
        const EditRow& d = kRowsDef[r];
        if (r == kRowStepBack) {
            m_stepBack = new QCheckBox("Use step back ", this);
            top->addWidget(m_stepBack, r + 1, 0);
        }
        if (d.icon) {
            auto* icon = new QLabel(this);
            icon->setPixmap(LoadIconSmall(d.icon));
            top->addWidget(icon, r + 1, 0, Qt::AlignRight);
        }
        auto* label = new QLabel(d.label, this);
        m_edits[r] = new QLineEdit(this);
        top->addWidget(label, r + 1, 1);
        top->addWidget(m_edits[r], r + 1, 2);
        top->addWidget(new QLabel("sec.", this), r + 1, 3);
        // textEdited reports only the user's typing, so WriteControls can fill the edits without
        // marking the page modified.
        connect(m_edits[r], &QLineEdit::textEdited, this, [this] { MarkModified(); });
    }
    Body()->addLayout(top);
    m_lastPos = new QCheckBox("Retain last position", this);
    Body()->addWidget(m_lastPos);
    m_hint = new QLabel(this);
    m_hint->setWordWrap(true);
    m_hint->setStyleSheet("color: #0000FF");
    Body()->addWidget(m_hint);
    auto* notify = new QPushButton("Notification when Recording is Stopped...", this);
    auto* adv = new QPushButton("Advanced...", this);
    Body()->addWidget(notify, 0, Qt::AlignLeft);
    Body()->addWidget(adv, 0, Qt::AlignRight);
    Body()->addStretch(1);
    connect(m_stepBack, &QCheckBox::clicked, this, [this] { OnCtrlChanged(); });
    connect(m_lastPos, &QCheckBox::clicked, this, [this] { MarkModified(); });
    // activated fires only on a choice by the user, so setCurrentIndex in SelectDevice and
    // RestoreDefaults does not reach OnDeviceChosen.
    connect(m_combo, &QComboBox::activated, this, &COptPlay::OnDeviceChosen);
    connect(adv, &QPushButton::clicked, this, &COptPlay::Advanced);
    connect(notify, &QPushButton::clicked, this, &COptPlay::Notify);
}

// Identity of the device that is the default at the moment of the call; empty when there is no
// device list.
std::string COptPlay::PreferredIdentity() const
{
    const CWaveDevs* devs = Host().WaveDevs();
    std::string identity;
    if (devs)
        devs->GetDevName(devs->FindById(devs->GetDefaultDev()), &identity, nullptr);
    return identity;
}

// Rebuilds the parameters from the name alone, so whatever prm held before is lost. IsDefault
// passes store as false because it only needs a temporary to compare with; the other callers pass
// true.
void COptPlay::ChoiceFromText(CWDevPrm& prm, const std::string& waveName, bool store)
{
    prm.Reset();
    prm.m_wDevName = waveName;
    Opt().GetDevSchemes()->CheckPrm(prm, store);
}

void COptPlay::ReadOpt()
{
    CMainOpt& o = Opt();
    ChoiceFromText(m_prm, o.GetOptStr("PlayDev"), true);
    m_prmSaved = m_prm;
    // The owner's m_strPlayDev mirrors m_devText; OnDeviceChosen and RestoreDefaults set the two
    // together as well.
    m_devText = m_devTextSaved = Owner()->m_strPlayDev = o.GetOptStr("PlayDev");
    m_aPlay = m_aPlaySaved = o.GetOptDouble("PlayAPausePlay");
    m_aSize = m_aSizeSaved = o.GetOptDouble("PlayAPauseSize");
    m_aStep = m_aStepSaved = o.GetOptDouble("PlayAPauseStep");
    m_stepBackUse = o.GetOptBool("PlayStepBackUse");
    m_stepBackSize = o.GetOptDouble("PlayStepBackSize");
    m_lastPosUse = o.GetOptBool("PlayLastPosUse");
    m_methMix = o.GetOptInt("PlayMethMix");
    m_vadUse = o.GetOptBool("SpeechVadUse");
    m_beep = o.GetOptBool("PlayNotifyBeep");
    m_beepFreq = o.GetOptInt("PlayNotifyBeepFreq");
    m_beepAmpl = o.GetOptInt("PlayNotifyBeepAmpl");
    m_beepLen = o.GetOptInt("PlayNotifyBeepLen");
    // Has to come after m_devText is set, since the entry is looked up by that text.
    SelectDevice();
}

void COptPlay::SelectDevice()
{
    if (!m_combo)
        return;
    const int found
        = m_combo->findData(QString::fromStdString(m_devText), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A stored device that is not in the list is shown as entry 0, but m_devText keeps its name.
    // Saving other changes therefore does not overwrite the stored device.
    m_combo->setCurrentIndex(found < 0 ? 0 : found);
}

// Stops at the first edit that ReadDouble refuses and returns false; the rows before it have
// already been taken over. m_combo also serves as the sign that InitPage has built the controls.
bool COptPlay::ReadControls()
{
    if (!m_combo)
        return true;
    m_stepBackUse = m_stepBack->isChecked();
    m_lastPosUse = m_lastPos->isChecked();
    double* values[kRows] = {&m_aPlay, &m_aSize, &m_aStep, &m_stepBackSize};
    for (int r = 0; r < kRows; ++r) {
        // Text left in the disabled edit is not checked either, so it cannot keep the user from
        // leaving the page.
        if (r == kRowStepBack && !m_stepBackUse)
            continue; // a disabled edit keeps its value
        if (!ReadDouble(m_edits[r], kRowsDef[r].low, kRowsDef[r].high, *values[r]))
            return false;
    }
    return true;
}

void COptPlay::WriteControls()
{
    if (!m_combo)
        return;
    const double values[kRows] = {m_aPlay, m_aSize, m_aStep, m_stepBackSize};
    for (int r = 0; r < kRows; ++r)
        SetDouble(m_edits[r], values[r]);
    m_stepBack->setChecked(m_stepBackUse);
    m_lastPos->setChecked(m_lastPosUse);
}

void COptPlay::OnDeviceChosen(int entry)
{
    const std::string text
        = entry <= 0 ? std::string(kSystemDefaultDevice) : m_combo->itemData(entry).toString().toStdString();
    // Choosing the current device again must not go on: ChoiceFromText would reset the parameters,
    // including those set in the advanced dialog.
    if (text == m_devText)
        return;
    m_devText = Owner()->m_strPlayDev = text;
    // For entry 0 the stored text stays the marker, while the parameters are built for the device
    // that is the default right now.
    ChoiceFromText(m_prm, entry <= 0 ? PreferredIdentity() : text, true);
    MarkModified();
}

void COptPlay::UpdateCtrls()
{
    if (m_edits[kRowStepBack])
        m_edits[kRowStepBack]->setEnabled(m_stepBackUse);
}

// Compares the members, not the controls, so text typed since the last ReadControls is not seen
// here.
bool COptPlay::IsDefault()
{
    CMainOpt& o = Opt();
    const std::string defText = o.DefOptStr("PlayDev");
    CWDevPrm def;
    ChoiceFromText(def, defText, false);
    return m_devText == defText && m_prm.IsEqual(&def, false) && m_aPlay == o.DefOptDouble("PlayAPausePlay")
        && m_aSize == o.DefOptDouble("PlayAPauseSize") && m_aStep == o.DefOptDouble("PlayAPauseStep")
        && bool(m_stepBackUse) == o.DefOptBool("PlayStepBackUse")
        && m_stepBackSize == o.DefOptDouble("PlayStepBackSize") && bool(m_lastPosUse) == o.DefOptBool("PlayLastPosUse")
        && m_methMix == o.DefOptInt("PlayMethMix") && bool(m_vadUse) == o.DefOptBool("SpeechVadUse")
        && bool(m_beep) == o.DefOptBool("PlayNotifyBeep") && m_beepFreq == o.DefOptInt("PlayNotifyBeepFreq")
        && m_beepAmpl == o.DefOptInt("PlayNotifyBeepAmpl") && m_beepLen == o.DefOptInt("PlayNotifyBeepLen");
}

void COptPlay::RestoreDefaults()
{
    CMainOpt& o = Opt();
    m_devText = Owner()->m_strPlayDev = o.DefOptStr("PlayDev");
    if (m_combo)
        m_combo->setCurrentIndex(0);
    // The schemes are emptied before the default device's parameters are checked and stored, so
    // none kept from earlier device choices remains.
    o.GetDevSchemes()->RemoveAll();
    ChoiceFromText(m_prm, m_devText, true);
    m_aPlay = o.DefOptDouble("PlayAPausePlay");
    m_aSize = o.DefOptDouble("PlayAPauseSize");
    m_aStep = o.DefOptDouble("PlayAPauseStep");
    m_stepBackUse = o.DefOptBool("PlayStepBackUse");
    m_stepBackSize = o.DefOptDouble("PlayStepBackSize");
    m_lastPosUse = o.DefOptBool("PlayLastPosUse");
    m_methMix = o.DefOptInt("PlayMethMix");
    m_vadUse = o.DefOptBool("SpeechVadUse");
    m_beep = o.DefOptBool("PlayNotifyBeep");
    m_beepFreq = o.DefOptInt("PlayNotifyBeepFreq");
    m_beepAmpl = o.DefOptInt("PlayNotifyBeepAmpl");
    m_beepLen = o.DefOptInt("PlayNotifyBeepLen");
    COptExt::RestoreDefaults();
}

// An unmodified page is left without checking its edits, so a stored value outside the limits does
// not hold the user there.
bool COptPlay::LeavePage(int)
{
    return !IsModified() || ReadControls();
}

bool COptPlay::SaveOpt()
{
    if (!IsModified())
        return true;
    CMainOpt& o = Opt();
    // Both parts are compared, because the advanced dialog can change the parameters while the
    // device text stays the same.
    if (m_devText != m_devTextSaved || !m_prm.IsEqual(&m_prmSaved, true)) {
        o.SetOptStr("PlayDev", m_devText);
        m_devTextSaved = m_devText;
        m_prmSaved = m_prm;
    }
    o.SetOptBool("PlayStepBackUse", m_stepBackUse);
    o.SetOptDouble("PlayStepBackSize", m_stepBackSize);
    if (m_aPlay != m_aPlaySaved || m_aSize != m_aSizeSaved || m_aStep != m_aStepSaved) {
        // The pause dialog's memo of earlier values no longer fits the new ones.
        AppOpt().APauseLastValues() = {-1.0, -1.0, -1.0};
        // Each row's saved is a reference to the member, so updating it below moves the comparison
        // base for the next save. If only m_aPlay went from 5 to 8, only PlayAPausePlay is
        // written, and a second save without changes writes none of the three.
        struct {
            const char* name;
            double value;
            double& saved;
        } rows[] = {{"PlayAPausePlay", m_aPlay, m_aPlaySaved}, {"PlayAPauseSize", m_aSize, m_aSizeSaved},
            {"PlayAPauseStep", m_aStep, m_aStepSaved}};
        for (auto& r : rows) {
            if (r.value != r.saved) {
                o.SetOptDouble(r.name, r.value);
                r.saved = r.value;
            }
        }
    }
    o.SetOptInt("PlayMethMix", m_methMix);
    o.SetOptBool("PlayLastPosUse", m_lastPosUse);
    o.SetOptBool("SpeechVadUse", m_vadUse);
    o.SetOptBool("PlayNotifyBeep", m_beep);
    o.SetOptInt("PlayNotifyBeepFreq", m_beepFreq);
    o.SetOptInt("PlayNotifyBeepAmpl", m_beepAmpl);
    o.SetOptInt("PlayNotifyBeepLen", m_beepLen);
    ClearModified();
    return true;
}

// The hint names the key only when its registration state is 1; a key that is set but not
// registered gets the same text as no key at all.
void COptPlay::SetHint()
{
    if (!m_hint)
        return;
    const CHotKeys* keys = Host().HotKeys();
    if (keys && keys->GetRegStateOfId(kAPauseHotKeyId) == 1)
        m_hint->setText(
            QString::fromStdString(LoadStr(IDS_HINT_KEY, HotKeyToText(keys->GetKeyOfId(kAPauseHotKeyId)).c_str())));
    else
        m_hint->setText(QString::fromStdString(LoadStr(IDS_HINT_NO_KEY)));
}

// The registration state may differ after an apply while this page stays visible, so the hint is
// not left to OnShowPage alone.
void COptPlay::AfterApply()
{
    SetHint();
}

void COptPlay::OnShowPage(bool show)
{
    if (show)
        SetHint();
}

void COptPlay::Advanced()
{
    CPlayAdv dlg(this, *this, Host().MixerDevs());
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Hands the edited parameters to the device schemes of the option set; PlayDev itself waits
    // for SaveOpt, which notices the difference from m_prmSaved.
    Opt().GetDevSchemes()->Store(m_prm);
    MarkModified();
}

// The tone settings are plain members that SaveOpt writes on every save of a modified page, so
// marking the page is enough here.
void COptPlay::Notify()
{
    CPlayNotify dlg(this, *this, Host());
    if (dlg.exec() == QDialog::Accepted)
        MarkModified();
}
