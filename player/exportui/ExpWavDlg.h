// The audio and video file export dialog: the program's Save dialog with four rows added
// under its file name and type ("Media format:", "Selection:", "Security:", "Include data:"),
// each with its button. The rules are CExpWavModel's; the dialog shows them, opens the
// sub-dialogs and stays open while closing is refused.
#pragma once
#include "ExpWavModel.h"
#include "FileDlgExt.h"

#include <memory>

class CComboBoxExt;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CExpWavDlg : public CFileDlgExt {
    Q_OBJECT
public:
    CExpWavDlg(IExpSource& src, COptProf& opts, CMessError* err, QWidget* parent = nullptr,
        CExpWmProfile::CodecSource codecs = CExpWmProfile::FfmpegCodecs, CReleaseModeDebug* log = nullptr);
    ~CExpWavDlg() override;

    CExpWavModel& Model() { return *m_model; }

    // The widgets of the added rows, for the tests.
    QLabel* FormatText() const { return m_formatText; }
    QComboBox* FormatList() const { return m_formatList; }
    QLineEdit* SelectionText() const { return m_selText; }
    QLineEdit* SecurityText() const { return m_securText; }
    CComboBoxExt* IncludeList() const { return m_include; }
    QPushButton* ChangeFormat() const { return m_btnFormat; }
    QPushButton* ChangeSecurity() const { return m_btnSecur; }
    QPushButton* OkButton() const;

    // The type list's entry (0-based) changed.
    void OnTypeChange(int index);
    void OnChangeFormat();
    void OnChangeSelection();
    void OnChangeSecurity();
    void OnChangeIncluding();
    void OnSelchangeInclude(int index);

    void accept() override;
    void done(int result) override;

private:
    void AddRows();
    void FillIncludeCombo();
    void FillFormatList(int select);
    void UpdateFormatText();
    void UpdateSecurityText();
    void UpdateFileName();
    void ShowFormatControls();
    void CheckVideoStreamsOrReport();
    bool ShowBox(const CExpWavModel::Box& box);

    IExpSource& m_src;
    CMessError* m_err;
    std::unique_ptr<CExpWavModel> m_model;
    QStringList m_filters;
    QLabel* m_formatText = nullptr;
    QComboBox* m_formatList = nullptr;
    QLineEdit* m_selText = nullptr;
    QLineEdit* m_securText = nullptr;
    CComboBoxExt* m_include = nullptr;
    QPushButton* m_btnFormat = nullptr;
    QPushButton* m_btnSel = nullptr;
    QPushButton* m_btnSecur = nullptr;
    QPushButton* m_btnInclude = nullptr;
    bool m_typeAllowed = true;
};
