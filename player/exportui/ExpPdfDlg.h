// The PDF export dialog: the program's Save dialog with rows added under its file name and
// type: "Media format:", "Selection:", "Security:" and "Include data:" each with its button,
// then "Media file:" with the choice between embedding the media into the PDF and a separate
// Windows Media file, the address prefix of that file and an example of one. The rules are
// CExpPdfModel's; the dialog shows them, opens the sub-dialogs and stays open while closing is
// refused.
#pragma once
#include "ExpPdfModel.h"
#include "FileDlgExt.h"

#include <memory>

class CComboBoxExt;
class CEditLink;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CExpPdfDlg : public CFileDlgExt {
    Q_OBJECT
public:
    static constexpr int kMsgExample = 1031;

    CExpPdfDlg(IExpSource& src, COptProf& opts, CMessError* err, QWidget* parent = nullptr,
        CExpWmProfile::CodecSource codecs = CExpWmProfile::FfmpegCodecs);
    ~CExpPdfDlg() override;

    CExpPdfModel& Model() { return *m_model; }

    // The widgets of the added rows, for the tests.
    QLabel* FormatText() const { return m_formatText; }
    QLineEdit* SelectionText() const { return m_selText; }
    QLineEdit* SecurityText() const { return m_securText; }
    CComboBoxExt* IncludeList() const { return m_include; }
    CComboBoxExt* PrefixList() const { return m_prefix; }
    QRadioButton* EmbedButton() const { return m_embed; }
    QRadioButton* SeparateButton() const { return m_separate; }
    QPushButton* ChangeFormat() const { return m_btnFormat; }
    QPushButton* ChangeSecurity() const { return m_btnSecur; }
    CEditLink* ExampleLink() const { return m_example; }

    void OnChangeFormat();
    void OnChangeSelection();
    void OnChangeSecurity();
    void OnChangeIncluding();
    void OnSelchangeInclude(int index);
    void OnMediaFileRadio();
    void OnExample();

    void accept() override;

private:
    void AddRows();
    void FillIncludeCombo();
    void FillPrefixList();
    void UpdateFormatText();
    void UpdateSecurityText();
    void UpdateMediaFileCtrls();
    void UpdateFileName();
    void CheckVideoStreamsOrReport();

    IExpSource& m_src;
    CMessError* m_err;
    std::unique_ptr<CExpPdfModel> m_model;
    QLabel* m_formatText = nullptr;
    QLineEdit* m_selText = nullptr;
    QLineEdit* m_securText = nullptr;
    CComboBoxExt* m_include = nullptr;
    CComboBoxExt* m_prefix = nullptr;
    QRadioButton* m_embed = nullptr;
    QRadioButton* m_separate = nullptr;
    CEditLink* m_example = nullptr;
    QPushButton* m_btnFormat = nullptr;
    QPushButton* m_btnSel = nullptr;
    QPushButton* m_btnSecur = nullptr;
    QPushButton* m_btnInclude = nullptr;
};
