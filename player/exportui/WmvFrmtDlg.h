// "Windows Media Format": the audio codec and format, and with video the video codec and its
// constant-bit-rate quality, of a Windows Media export.
#pragma once
#include "DlgExt.h"

class CExpWmProfile;
class QComboBox;
class QSpinBox;

class CWmvFrmtDlg : public CDlgExt {
    Q_OBJECT
public:
    CWmvFrmtDlg(QWidget* parent, CExpWmProfile& profile, int wmaCodec, int wmaFrmt, int wmvCodec, int quality,
        int defQuality, bool video);

    int wmaCodec, wmaFrmt, wmvCodec, quality;

    void accept() override;

private:
    void FillFormats();

    CExpWmProfile& m_profile;
    QComboBox* m_wma = nullptr;
    QComboBox* m_frmt = nullptr;
    QComboBox* m_wmv = nullptr;
    QSpinBox* m_quality = nullptr;
};
