/*
 * Offers the devices known to the controller and a pedal count of two or three, and lets Next pass
 * only when DeviceNext accepts the choice. The selection is set afresh from the controller when
 * the page is entered.
 */
#include "FCWizDevPage.h"

#include "FCWizController.h"
#include "STLHelper.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

CFCWizDevPage::CFCWizDevPage(CFCWizController& ctrl, QWidget* parent)
    : QWizardPage(parent), m_ctrl(ctrl), m_devices(new QComboBox(this)), m_pedals(new QComboBox(this))
{
    setTitle(QString::fromStdString(LoadStr(58660)));
    auto* box = new QVBoxLayout(this);
    box->addWidget(new QLabel("The wizard will use the following device for foot control.", this));
    auto* form = new QFormLayout;
    form->addRow("Device:", m_devices);
    form->addRow("Number of pedals:", m_pedals);
    box->addLayout(form);
    box->addStretch(1);
    for (const FCtrlList& d : m_ctrl.DeviceEntries())
        m_devices->addItem(QString::fromStdString(d.name), d.devCode);
    m_pedals->addItem(" 2", 2);
    m_pedals->addItem(" 3", 3);
}

void CFCWizDevPage::initializePage()
{
    // With an empty list this is min(0, -1) = -1, which selects nothing.
    m_devices->setCurrentIndex(std::min(m_ctrl.DeviceToSelect(), m_devices->count() - 1));
    // findData gives -1 for a count other than 2 or 3; the first entry, 2, is used then.
    m_pedals->setCurrentIndex(std::max(0, m_pedals->findData(m_ctrl.PedalsToShow())));
    m_devices->setEnabled(!m_ctrl.IsVirtual());
    m_pedals->setEnabled(!m_ctrl.IsVirtual());
}

bool CFCWizDevPage::validatePage()
{
    if (m_devices->count() == 0)
        return false;
    return m_ctrl.DeviceNext(
        m_devices->currentData().toInt(), m_devices->currentText().toStdString(), m_pedals->currentData().toInt());
}
