// "Advanced Playback Settings": the mixer that goes with the playback device, the mixing
// method and voice-activity detection. Edits the playback page's members.
#pragma once
#include <QDialog>

class CComboBoxExt;
class CMixerDevs;
class COptPlay;
class QCheckBox;
class QRadioButton;

class CPlayAdv : public QDialog {
    Q_OBJECT
public:
    static constexpr unsigned IDS_NO_DEVICES = 60705;
    CPlayAdv(QWidget* parent, COptPlay& page, const CMixerDevs* mixers);

    void accept() override;
    QCheckBox* UseMixerBox() const { return m_useMixer; }
    CComboBoxExt* MixerCombo() const { return m_combo; }
    QRadioButton* EnhancedRadio() const { return m_enhanced; }
    QCheckBox* VadBox() const { return m_vad; }

private:
    void UpdateCombo();

    COptPlay& m_page;
    const CMixerDevs* m_mixers;
    int m_methMix;
    int m_vadUse;
    QCheckBox* m_useMixer;
    CComboBoxExt* m_combo;
    QRadioButton* m_simple;
    QRadioButton* m_enhanced;
    QCheckBox* m_vad;
};
