// The "Export to Audio CD" dialog: burn an audio CD or write WAV or MP3 track files, with the
// range, the sealed segments, the track lengths and the split at bookmarks. The rules are
// CExpCDDAModel's; the dialog shows them and stays open while "Export" refuses.
#pragma once
#include "DlgExt.h"
#include "ExpCDDAModel.h"

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CExpCDDADlg : public CDlgExt {
    Q_OBJECT
public:
    // listDrives: the drives the burn target can name (the browse list in burn mode).
    CExpCDDADlg(QWidget* parent, IExpSource& src, COptProf& opts, CMessError* err, CExpCDDAModel::DriveCheck checkDrive,
        std::function<std::vector<std::string>()> listDrives = {});

    CExpCDDAModel& Model() { return m_model; }

    QRadioButton* BurnButton() const { return m_burn; }
    QRadioButton* FilesButton() const { return m_files; }
    QRadioButton* WavButton() const { return m_wav; }
    QRadioButton* Mp3Button() const { return m_mp3; }
    QLineEdit* TargetField() const { return m_target; }
    QLabel* TargetLabel() const { return m_targetLabel; }
    QLineEdit* MinField() const { return m_min; }
    QLineEdit* MaxField() const { return m_max; }
    QLineEdit* FileNames() const { return m_names; }
    QLineEdit* SecurityText() const { return m_securText; }
    QPushButton* ChangeSecurity() const { return m_btnSecur; }
    QCheckBox* SplitBox() const { return m_split; }
    // The field that had the focus put on it by the last refusal (null: none).
    QWidget* FocusedByRefusal() const { return m_refusalFocus; }

    void OnTargetKind();
    void OnFileType();
    void OnSplit();
    void OnChangeSelection();
    void OnChangeSecurity();
    void OnBrowse();
    void accept() override;

private:
    void BuildControls();
    bool TakeData();
    void UpdateTargetMode();
    void UpdateFileNames();
    void ShowSecurityMode();
    void EnableSplitKind();
    bool ShowBox(const CExpCDDAModel::Box& box);

    IExpSource& m_src;
    CMessError* m_err;
    CExpCDDAModel m_model;
    CExpCDDAModel::DriveCheck m_check;
    std::function<std::vector<std::string>()> m_listDrives;
    QRadioButton *m_burn = nullptr, *m_files = nullptr, *m_wav = nullptr, *m_mp3 = nullptr;
    QRadioButton *m_docketOnly = nullptr, *m_anyBook = nullptr;
    QLineEdit *m_target = nullptr, *m_min = nullptr, *m_max = nullptr;
    QLineEdit *m_names = nullptr, *m_selText = nullptr, *m_securText = nullptr;
    QLabel* m_targetLabel = nullptr;
    QPushButton *m_btnBrowse = nullptr, *m_btnSel = nullptr, *m_btnSecur = nullptr;
    QCheckBox* m_split = nullptr;
    QWidget* m_refusalFocus = nullptr;
};
