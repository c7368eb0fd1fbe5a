// "Windows Media Format" (dialog 929): the audio codec and format, and with video the video
// codec and its constant-bit-rate quality, of a Windows Media export, with the bit rate the
// choice gives for the export's frame size. The rules are CWmvFrmtModel's; the caller reads
// the four choices after OK.
#pragma once
#include "DlgExt.h"
#include "WmvFrmtModel.h"

class CExpWmProfile;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

class CWmvFrmtDlg : public CDlgExt {
    Q_OBJECT
public:
    static constexpr int kDialogId = 929;

    CWmvFrmtDlg(QWidget* parent, CExpWmProfile& profile, int wmaCodec, int wmaFrmt, int wmvCodec, int quality,
        int defQuality, bool video, bool bitRate = true);

    int wmaCodec, wmaFrmt, wmvCodec, quality;

    void accept() override;

    // The controls, for tests.
    QComboBox* AudioCodecs() const { return m_wma; }
    QComboBox* AudioFormats() const { return m_frmt; }
    QComboBox* VideoCodecs() const { return m_wmv; }
    QSlider* Slider() const { return m_slider; }
    QLineEdit* QualityEdit() const { return m_qualityEdit; }
    QLineEdit* BitRateEdit() const { return m_bitRate; }
    QPushButton* DefaultsButton() const { return m_defaults; }

private:
    void FillFormats();
    static void SelectData(QComboBox* box, int data);
    void ShowVideo();
    void OnAudioCodec();
    void OnAudioFormat();
    void OnVideoCodec();
    void OnQualityText();
    void OnSlider(int value);
    void OnRestoreDefaults();
    void UpdateDefaultsBtn();

    CExpWmProfile& m_profile;
    CWmvFrmtModel m_model;
    bool m_bitRateShown;
    bool m_updating = false;
    QComboBox* m_wma = nullptr;
    QComboBox* m_frmt = nullptr;
    QComboBox* m_wmv = nullptr;
    QSlider* m_slider = nullptr;
    QLineEdit* m_qualityEdit = nullptr;
    QLineEdit* m_bitRate = nullptr;
    QLabel* m_bitRateNote = nullptr;
    QPushButton* m_defaults = nullptr;
};
