// "Export to MPEG-4": the target folder with its folder chooser, the proposed file name (read
// only), the range and the sealed segments through their dialogs, whether video goes with the
// audio, which streams and how they are combined, and the separate meta-data file. The rules
// are CExpMp4Model's; the dialog shows them and stays open while OK is refused.
#pragma once
#include "DlgExt.h"
#include "ExpMp4Model.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CEditExt;
class QCheckBox;
class QLineEdit;
class QPushButton;

// "Select Video...": the streams as independent tracks (retain), otherwise one picture with
// insets. Edits sel and answers true on OK.
using ExpVideoSelFn
    = std::function<bool(QWidget* owner, bool retain, CVStrmSelPrm* sel, const std::vector<std::string>& names)>;
// The folder chooser: folder in and out, true when one was chosen.
using ExpBrowseFn = std::function<bool(QWidget* owner, std::string* folder)>;

class CExpMp4Dlg : public CDlgExt {
    Q_OBJECT
public:
    static constexpr int kDialogId = 203;

    CExpMp4Dlg(IExpSource& src, COptProf& opts, CMessError* err, ExpVideoSelFn selectVideo, QWidget* parent = nullptr,
        ExpBrowseFn browse = nullptr);
    ~CExpMp4Dlg() override;

    CExpMp4Model& Model() { return *m_model; }

    // The controls, for the tests.
    QLineEdit* FolderBox() const;
    QLineEdit* FileNameBox() const;
    QLineEdit* SelectionText() const { return m_selText; }
    QLineEdit* SecurityText() const { return m_securText; }
    QCheckBox* IncludeVideoBox() const { return m_video; }
    QCheckBox* RetainBox() const { return m_retain; }
    QCheckBox* MetaFileBox() const { return m_meta; }
    QPushButton* SelectVideoButton() const { return m_btnVideo; }
    QPushButton* ChangeSecurityButton() const { return m_btnSecur; }

    void OnBrowse();
    void OnChangeSelection();
    void OnChangeSecurity();
    void OnIncludeVideo();
    void OnRetainStreams();
    void OnSelectVideo();
    void OnMetaFile();

    void accept() override;

private:
    void UpdateFileName();
    void UpdateSecurityText();
    void UpdateVideoControls();
    void UpdateVideoText();

    IExpSource& m_src;
    CMessError* m_err;
    std::unique_ptr<CExpMp4Model> m_model;
    ExpVideoSelFn m_selectVideo;
    ExpBrowseFn m_browse;
    CEditExt* m_folder = nullptr;
    CEditExt* m_name = nullptr;
    QLineEdit* m_selText = nullptr;
    QLineEdit* m_securText = nullptr;
    QCheckBox* m_video = nullptr;
    QCheckBox* m_retain = nullptr;
    QCheckBox* m_meta = nullptr;
    QPushButton* m_btnBrowse = nullptr;
    QPushButton* m_btnSel = nullptr;
    QPushButton* m_btnSecur = nullptr;
    QPushButton* m_btnVideo = nullptr;
};
