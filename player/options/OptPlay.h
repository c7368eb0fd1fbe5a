// The "Playback" page: the wave output device, the automatic-pause values, the step back after
// a manual pause and the last-position switch; "Advanced..." and the notification tone open
// dialogs of their own that edit this page's members.
#pragma once
#include "OptExt.h"
#include "WDevPrm.h"

#include <string>

class CComboBoxExt;
class QCheckBox;
class QLabel;
class QLineEdit;

class COptPlay : public COptExt {
    Q_OBJECT
public:
    static constexpr int kTemplate = 132;
    static constexpr int kAPauseHotKeyId = 12;
    explicit COptPlay(COpt* owner);

    void RestoreDefaults() override;
    bool IsDefault() override;
    void UpdateCtrls() override;
    bool LeavePage(int apply) override;
    bool SaveOpt() override;
    void AfterApply() override;
    void InitPage() override;
    void ReadOpt() override;
    void OnShowPage(bool show) override;
    bool ReadControls() override;
    void WriteControls() override;

    void OnDeviceChosen(int entry);
    void Advanced();
    void Notify();

    CComboBoxExt* DeviceCombo() const { return m_combo; }
    QLabel* HintLabel() const { return m_hint; }
    QLineEdit* Edit(int row) const { return m_edits[row]; }

    std::string m_devText, m_devTextSaved;
    CWDevPrm m_prm, m_prmSaved;
    double m_aPlay = 0, m_aPlaySaved = 0, m_aSize = 0, m_aSizeSaved = 0, m_aStep = 0, m_aStepSaved = 0;
    int m_stepBackUse = 0;
    double m_stepBackSize = 0;
    int m_lastPosUse = 0;
    int m_methMix = 0, m_vadUse = 0, m_beep = 0, m_beepFreq = 0, m_beepAmpl = 0, m_beepLen = 0;

    // Rows of the number edits.
    enum { kRowPlay, kRowSize, kRowStep, kRowStepBack, kRows };

private:
    void SelectDevice();
    void ChoiceFromText(CWDevPrm& prm, const std::string& waveName, bool store);
    std::string PreferredIdentity() const;
    void SetHint();

    CComboBoxExt* m_combo = nullptr;
    QLineEdit* m_edits[kRows] {};
    QCheckBox* m_stepBack = nullptr;
    QCheckBox* m_lastPos = nullptr;
    QLabel* m_hint = nullptr;
};
