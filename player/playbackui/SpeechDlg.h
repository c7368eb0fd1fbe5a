// "Speech Enhancements": AGC, low-cut filter, noise suppression with its reduction, tone
// control with its level. Modeless and one at a time; applying tells the player view, so
// that playback takes the options at once.
#pragma once
#include "DlgExt.h"

#include <cstdint>

class CMainOpt;
class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

class CSpeechDlg : public CDlgExt {
    Q_OBJECT
public:
    struct Values {
        bool noiseUse, toneUse, agcUse, lowCutUse;
        int reduction; // thousandths
        int toneLevel; // dB, -12..12
        // Reductions compare in steps of ten thousandths, as the slider sets them.
        bool operator==(const Values& o) const
        {
            return noiseUse == o.noiseUse && toneUse == o.toneUse && agcUse == o.agcUse && lowCutUse == o.lowCutUse
                && toneLevel == o.toneLevel && reduction / 10 == o.reduction / 10;
        }
    };

    // Opens the dialog in holder, or brings the open one to the front.
    static CSpeechDlg* Open(CSpeechDlg*& holder, QWidget* parent, CMainOpt& opts, QObject* notify, uint32_t notifyMsg);

    const Values& Current() const { return m_values; }
    Values Stored() const;
    Values Defaults() const;
    bool DiffersFromOptions() const { return !(m_values == Stored()); }
    bool DiffersFromDefaults() const { return !(m_values == Defaults()); }

    QCheckBox* AgcBox() const { return m_agc; }
    QCheckBox* LowCutBox() const { return m_lowCut; }
    QCheckBox* NoiseBox() const { return m_noise; }
    QCheckBox* ToneBox() const { return m_tone; }
    QSlider* ReductionSlider() const { return m_reducSlider; }
    QLabel* ReductionLabel() const { return m_reducText; }
    QSlider* ToneSlider() const { return m_toneSlider; }
    QPushButton* RestoreButton() const { return m_restore; }
    QPushButton* ApplyButton() const { return m_apply; }

    void OnApply();
    void OnRestoreDefaults();
    void accept() override;

private:
    CSpeechDlg(CSpeechDlg** holder, QWidget* parent, CMainOpt& opts, QObject* notify, uint32_t notifyMsg);
    void BuildControls();
    void ShowValues();
    void UpdateControls();
    void OnReductionMoved(int pos);
    void OnToneMoved(int pos);
    void Save();

    CMainOpt& m_opts;
    QObject* m_notify;
    uint32_t m_notifyMsg;
    Values m_values;
    int m_prevToneLevel = 0;
    QCheckBox *m_agc, *m_lowCut, *m_noise, *m_tone;
    QLabel *m_reducLabel, *m_reducText, *m_bass, *m_treble;
    QSlider *m_reducSlider, *m_toneSlider;
    QPushButton *m_restore, *m_apply;
};
