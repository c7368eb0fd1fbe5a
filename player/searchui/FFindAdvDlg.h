// The advanced find settings behind the find window's "Advanced..." button: whether the search
// index is used, whether words are matched phonetically, and by which code. The options take
// effect at the next search. The index check box is usable only while the index can be
// reached; then OK leaves "FFindUseIS" as it was, so the index is used again once it is back.
#pragma once
#include "DlgExt.h"

class CMainOpt;
class CMessError;
class QCheckBox;
class QRadioButton;

class CFFindAdvDlg : public CDlgExt {
    Q_OBJECT
public:
    // indexAvailable: IsWSearchAvailable() as the find window computes it each time.
    CFFindAdvDlg(int indexAvailable, CMessError* err, CMainOpt& opts, QWidget* parent = nullptr);

    void accept() override;

    QCheckBox* UseIndexBox() const { return m_useIndex; }
    QCheckBox* UsePhoneticBox() const { return m_usePhonetic; }
    QRadioButton* MetaPhoneRadio() const { return m_metaPhone; }
    QRadioButton* SoundExRadio() const { return m_soundEx; }

private:
    void OnInitDialog() override;
    void EnableIndexCheck();
    void EnablePhoneticRadios();

    CMessError* m_pErr;
    CMainOpt& m_opts;
    int m_bIndexAvailable;
    QCheckBox* m_useIndex = nullptr;
    QCheckBox* m_usePhonetic = nullptr;
    QRadioButton* m_metaPhone = nullptr;
    QRadioButton* m_soundEx = nullptr;
};
