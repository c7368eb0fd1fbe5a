// The foot-control settings page: the enable switch, the device, the number of pedals, the
// pedal functions and the wizard. In virtual mode (no device, pedal events redirected from
// elsewhere) only the pedal settings can be changed.
#pragma once
#include "OptExt.h"

#include <array>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class COptFCtrl : public COptExt {
    Q_OBJECT
public:
    static constexpr int kTemplate = 136;
    static constexpr unsigned IDS_HELD_ELSEWHERE = 58659;
    // Shown as the single device in virtual mode, with code 0; SaveOpt does not store it as the
    // device name.
    static constexpr const char* kVirtualName = "VirtualFC";
    explicit COptFCtrl(COpt* owner);

    void RestoreDefaults() override;
    bool IsDefault() override;
    void UpdateCtrls() override;
    bool SaveOpt() override;
    void InitPage() override;
    void ReadOpt() override;
    void OnShowPage(bool show) override;
    bool ReadControls() override;
    void WriteControls() override;

    void OnEnable();
    void OnDeviceChosen(int entry);
    void OnPedalCount(int entry);
    void PedalFunctions();
    void Wizard();

    bool IsVirtual() const { return m_virtual; }
    QCheckBox* EnableBox() const { return m_enable; }
    QComboBox* DeviceCombo() const { return m_devices; }
    QComboBox* PedalCombo() const { return m_pedals; }
    QLabel* StatusLabel() const { return m_status; }
    QPushButton* FuncButton() const { return m_func; }
    QPushButton* WizardButton() const { return m_wizard; }

    // Holds 0 or 1; virtual mode loads it as 0 whatever the option says.
    int m_fcEnable = 0;
    std::string m_devName;
    // Code and name identify a device together, as IsSameFCtrl is given both; SelectDevice sets
    // them to the chosen combo entry.
    int m_devCode = -1;
    int m_numbPedal = 3;
    int m_backStep = 0, m_forwStep = 0, m_stopStep = 0, m_forwBack = 0;
    double m_backSpeed = 0, m_forwSpeed = 0;
    // Five entries each, the length passed to the option calls; the size and those calls have to
    // change together.
    std::array<int32_t, 5> m_pedalFunc {}, m_pedalEvent {};

private:
    void SelectDevice();
    void SelectPedalCount();
    void SetStatus();

    // Set in InitPage and fixed from then on; ReadOpt, UpdateCtrls and SaveOpt branch on it.
    bool m_virtual = false;
    bool m_wizardOpened = false;
    // The controls are null until InitPage has run, which is why several methods test them first.
    QCheckBox* m_enable = nullptr;
    QComboBox* m_devices = nullptr;
    QComboBox* m_pedals = nullptr;
    QPushButton* m_func = nullptr;
    QPushButton* m_wizard = nullptr;
    QLabel* m_status = nullptr;
};
