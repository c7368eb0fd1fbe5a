/*
 * Edits the foot-control options in members that ReadOpt fills from the working copy and SaveOpt
 * writes back. The device and pedal handlers update the members at once, so ReadControls has just
 * the check box to read. SelectDevice and SelectPedalCount bring members and combo boxes into
 * line, taking the first entry when nothing matches; ReadOpt, RestoreDefaults and the wizard rely
 * on them. With no device found and pedal events redirected, the page runs in virtual mode, with a
 * placeholder device and the enable switch locked.
 */
#include "OptFCtrl.h"

#include "FootMap.h"
#include "MainOpt.h"
#include "Opt.h"
#include "OptHost.h"
#include "PedalFunc.h"
#include "STLHelper.h"
#include "StringTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

COptFCtrl::COptFCtrl(COpt* owner) : COptExt(owner, kTemplate) { }

void COptFCtrl::InitPage()
{
    const std::vector<FCtrlList>& found = Owner()->m_FCtrlList;
    // Decided before ReadOpt depends on it: a real device in the list rules virtual mode out, even
    // when pedals are redirected.
    m_virtual = found.empty() && Host().PedalRedirect();
    m_enable = new QCheckBox("Enable Foot Control", this);
    Body()->addWidget(m_enable);
    auto* grid = new QGridLayout;
    m_devices = new QComboBox(this);
    m_pedals = new QComboBox(this);
    grid->addWidget(new QLabel("Device:", this), 0, 0);
    grid->addWidget(m_devices, 0, 1);
    grid->addWidget(new QLabel("Number of pedals:", this), 1, 0);
    grid->addWidget(m_pedals, 1, 1);
    Body()->addLayout(grid);
    m_func = new QPushButton("Set Pedal Functions...", this);
    m_wizard = new QPushButton("Foot Control Wizard...", this);
    Body()->addWidget(m_func, 0, Qt::AlignLeft);
    Body()->addWidget(m_wizard, 0, Qt::AlignLeft);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_status->setStyleSheet("color: #0000FF");
    Body()->addWidget(m_status);
    Body()->addStretch(1);
    if (m_virtual)
        m_devices->addItem(kVirtualName, 0);
    for (const FCtrlList& d : found)
        m_devices->addItem(QString::fromStdString(d.name), d.devCode);
    m_pedals->addItem(" 2", 2);
    m_pedals->addItem(" 3", 3);
    // clicked and activated fire on user action and not on setChecked or setCurrentIndex, so
    // loading values does not mark the page as modified.
    connect(m_enable, &QCheckBox::clicked, this, &COptFCtrl::OnEnable);
    connect(m_devices, &QComboBox::activated, this, &COptFCtrl::OnDeviceChosen);
    connect(m_pedals, &QComboBox::activated, this, &COptFCtrl::OnPedalCount);
    connect(m_func, &QPushButton::clicked, this, &COptFCtrl::PedalFunctions);
    connect(m_wizard, &QPushButton::clicked, this, &COptFCtrl::Wizard);
}

void COptFCtrl::ReadOpt()
{
    CMainOpt& o = Opt();
    m_fcEnable = o.GetOptBool("FCEnable");
    if (m_virtual) {
        m_fcEnable = 0;
        m_devName = kVirtualName;
        m_devCode = 0;
    } else {
        m_devName = o.GetOptStr("FCDevName");
        m_devCode = o.GetOptInt("FCDevMainID");
    }
    m_numbPedal = o.GetOptInt("FCNumbPedal");
    m_backStep = o.GetOptInt("FCBackStep");
    m_forwStep = o.GetOptInt("FCForwStep");
    m_backSpeed = o.GetOptDouble("FCBackSpeed");
    m_forwSpeed = o.GetOptDouble("FCForwSpeed");
    m_stopStep = o.GetOptInt("FCStopStep");
    m_forwBack = o.GetOptInt("FCForwBack");
    // Cleared first, so no old entry remains if an option supplies fewer than five values.
    m_pedalFunc.fill(0);
    m_pedalEvent.fill(0);
    o.GetOptIntArray("FCPedalFunc", m_pedalFunc.data(), 5);
    o.GetOptIntArray("FCPedalEvent", m_pedalEvent.data(), 5);
    SelectDevice();
    SelectPedalCount();
    SetStatus();
    if (m_enable)
        m_enable->setChecked(m_fcEnable);
}

// Finds the entry for m_devCode and m_devName, then copies the chosen entry back into both.
// Without a match entry 0 is taken, so a stored device that is not in the list gives way to the
// first listed one in the members; an empty list leaves them alone.
void COptFCtrl::SelectDevice()
{
    if (!m_devices || m_devices->count() == 0)
        return;
    int found = 0;
    for (int i = 0; i < m_devices->count(); ++i) {
        if (IsSameFCtrl(m_devices->itemData(i).toInt(), m_devices->itemText(i).toStdString(), m_devCode, m_devName)) {
            found = i;
            break;
        }
    }
    m_devices->setCurrentIndex(found);
    m_devCode = m_devices->itemData(found).toInt();
    m_devName = m_devices->itemText(found).toStdString();
}

void COptFCtrl::SelectPedalCount()
{
    if (!m_pedals)
        return;
    // findData gives -1 for a count that is not offered: a stored 4 becomes index 0, and
    // m_numbPedal becomes 2.
    const int found = std::max(0, m_pedals->findData(m_numbPedal));
    m_pedals->setCurrentIndex(found);
    m_numbPedal = m_pedals->itemData(found).toInt();
}

void COptFCtrl::SetStatus()
{
    if (!m_status)
        return;
    IFootMap* map = Host().FootMap();
    const bool held = m_fcEnable && map && map->IsHeldElsewhere(m_devCode, m_devName);
    m_status->setText(held ? QString::fromStdString(LoadStr(IDS_HELD_ELSEWHERE)) : QString());
}

bool COptFCtrl::ReadControls()
{
    if (m_enable)
        m_fcEnable = m_enable->isChecked();
    return true;
}

void COptFCtrl::WriteControls()
{
    if (m_enable)
        m_enable->setChecked(m_fcEnable);
}

void COptFCtrl::OnEnable()
{
    m_fcEnable = m_enable->isChecked();
    SetStatus();
    MarkModified();
    UpdateCtrls();
    // Switching foot control on while the working copy has no FCEnable entry leads straight into
    // the wizard. m_wizardOpened keeps later clicks from opening it again.
    if (m_fcEnable && !Opt().HasOpt("FCEnable") && !m_wizardOpened)
        Wizard();
}

void COptFCtrl::OnDeviceChosen(int entry)
{
    m_devCode = m_devices->itemData(entry).toInt();
    m_devName = m_devices->itemText(entry).toStdString();
    SetStatus();
    MarkModified();
}

void COptFCtrl::OnPedalCount(int entry)
{
    const int count = m_pedals->itemData(entry).toInt();
    // Compares with the old count, so m_numbPedal is set afterwards. Going from 2 to 3 loads the
    // default functions; going from 3 to 2 copies entry 2 over entry 3, so {1,2,3,4,5} becomes
    // {1,2,3,3,5}. Choosing the same count again leaves the functions as they are.
    if (count == 3 && m_numbPedal == 2)
        Opt().DefOptIntArray("FCPedalFunc", m_pedalFunc.data(), 5);
    else if (count == 2 && m_numbPedal == 3)
        m_pedalFunc[3] = m_pedalFunc[2];
    m_numbPedal = count;
    MarkModified();
}

void COptFCtrl::PedalFunctions()
{
    CPedalFunc dlg(this, *this, Host());
    if (dlg.exec() == QDialog::Accepted)
        MarkModified();
}

void COptFCtrl::Wizard()
{
    m_wizardOpened = true;
    IFootMap* map = Host().FootMap();
    if (!map)
        return;
    FootWizValues v;
    v.devCode = m_devCode;
    v.devName = m_devName;
    v.numbPedal = m_numbPedal;
    std::copy(m_pedalEvent.begin(), m_pedalEvent.end(), v.pedalEvent.begin());
    v.found = Owner()->m_FCtrlList;
    v.virtualFC = m_virtual;
    // The wizard works on a copy, so leaving it without finishing changes none of the page's
    // settings.
    if (map->RunWizard(this, v) != IFootMap::kWizardFinish)
        return;
    m_devCode = v.devCode;
    m_devName = v.devName;
    m_numbPedal = v.numbPedal;
    std::copy(v.pedalEvent.begin(), v.pedalEvent.end(), m_pedalEvent.begin());
    SelectDevice();
    SelectPedalCount();
    SetStatus();
    MarkModified();
}

void COptFCtrl::UpdateCtrls()
{
    if (!m_enable)
        return;
    m_enable->setEnabled(!m_virtual);
    m_devices->setEnabled(m_fcEnable && !m_virtual);
    // Virtual mode leaves the pedal settings open although the enable switch is locked.
    const bool pedals = m_fcEnable || m_virtual;
    m_pedals->setEnabled(pedals);
    m_func->setEnabled(pedals);
    m_wizard->setEnabled(pedals);
}

bool COptFCtrl::IsDefault()
{
    return bool(m_fcEnable) == Opt().DefOptBool("FCEnable");
}

void COptFCtrl::RestoreDefaults()
{
    CMainOpt& o = Opt();
    m_fcEnable = o.DefOptBool("FCEnable");
    m_numbPedal = o.DefOptInt("FCNumbPedal");
    m_backStep = o.DefOptInt("FCBackStep");
    m_forwStep = o.DefOptInt("FCForwStep");
    m_stopStep = o.DefOptInt("FCStopStep");
    m_forwBack = o.DefOptInt("FCForwBack");
    m_backSpeed = o.DefOptDouble("FCBackSpeed");
    m_forwSpeed = o.DefOptDouble("FCForwSpeed");
    m_pedalFunc.fill(0);
    o.DefOptIntArray("FCPedalFunc", m_pedalFunc.data(), 5);
    m_pedalEvent.fill(0);
    // SelectDevice replaces this blank device with a listed entry, if the list has one.
    m_devCode = 0;
    m_devName.clear();
    SelectDevice();
    SelectPedalCount();
    SetStatus();
    WriteControls();
    UpdateCtrls();
    COptExt::RestoreDefaults();
}

bool COptFCtrl::SaveOpt()
{
    // A device substituted by SelectDevice is therefore not stored while the page is unmodified.
    if (!IsModified())
        return true;
    CMainOpt& o = Opt();
    o.SetOptBool("FCEnable", m_fcEnable);
    // The placeholder must not replace the stored name and code of a real device.
    if (!m_virtual) {
        o.SetOptStr("FCDevName", m_devName);
        o.SetOptInt("FCDevMainID", m_devCode);
    }
    o.SetOptInt("FCNumbPedal", m_numbPedal);
    o.SetOptInt("FCBackStep", m_backStep);
    o.SetOptInt("FCForwStep", m_forwStep);
    o.SetOptDouble("FCBackSpeed", m_backSpeed);
    o.SetOptDouble("FCForwSpeed", m_forwSpeed);
    o.SetOptInt("FCStopStep", m_stopStep);
    o.SetOptInt("FCForwBack", m_forwBack);
    o.SetOptIntArray("FCPedalFunc", m_pedalFunc.data(), 5);
    o.SetOptIntArray("FCPedalEvent", m_pedalEvent.data(), 5);
    ClearModified();
    return true;
}

void COptFCtrl::OnShowPage(bool show)
{
    if (!show)
        return;
    SetStatus();
    // The owner's flag is used up by the first showing; marking the page makes Apply available and
    // lets SaveOpt write the page's values.
    if (Owner()->m_bFCtrlPageNew) {
        Owner()->m_bFCtrlPageNew = false;
        MarkModified();
    }
}
