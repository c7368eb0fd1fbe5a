// The wizard's device page: the device and its number of pedals; Next connects the device.
#pragma once
#include <QWizardPage>

class CFCWizController;
class QComboBox;

class CFCWizDevPage : public QWizardPage {
    Q_OBJECT
public:
    CFCWizDevPage(CFCWizController& ctrl, QWidget* parent = nullptr);

    void initializePage() override;
    bool validatePage() override;

    QComboBox* Devices() const { return m_devices; }
    QComboBox* Pedals() const { return m_pedals; }

private:
    CFCWizController& m_ctrl;
    QComboBox* m_devices;
    QComboBox* m_pedals;
};
