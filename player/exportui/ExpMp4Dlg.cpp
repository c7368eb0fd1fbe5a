/*
 * Connects the controls of the MPEG-4 export dialog to CExpMp4Model, which holds the state and
 * decides what is allowed. Each handler passes the user's change to the model and then refreshes
 * the controls that depend on it through the Update methods. Selections and security modes are
 * edited as local copies and handed to the model only when their dialog was confirmed. On OK the
 * model checks the folder and existing files, asking its questions through a callback, and the
 * dialog closes only if it agrees.
 */
#include "ExpMp4Dlg.h"

#include "BrowseFolder.h"
#include "EditExt.h"
#include "ExpSecurDlg.h"
#include "ExpSelDlg.h"
#include "ExpSource.h"
#include "ExpUiBox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Gives BrowseFolder the signature of ExpBrowseFn, so it can stand in when the caller passes no
// chooser.
bool BrowseFolderDefault(QWidget* owner, std::string* folder)
{
    return BrowseFolder(owner, "Select the folder:", *folder, true);
}

} // namespace

// src and err are kept as a reference and a pointer, so both must live as long as the dialog. The
// model is created before the controls, since their first contents come from it.
CExpMp4Dlg::CExpMp4Dlg(
    IExpSource& src, COptProf& opts, CMessError* err, ExpVideoSelFn selectVideo, QWidget* parent, ExpBrowseFn browse)
    : CDlgExt(parent),
      m_src(src),
      m_err(err),
      m_model(std::make_unique<CExpMp4Model>(src, opts, err)),
      m_selectVideo(std::move(selectVideo)),
      m_browse(browse ? std::move(browse) : ExpBrowseFn(BrowseFolderDefault))
{
    setWindowTitle("Export to MPEG-4");
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_folder = new CEditExt;
    m_name = new CEditExt;
    m_name->setReadOnly(true);
    m_selText = ExpReadOnlyBox();
    m_securText = ExpReadOnlyBox();
    m_btnBrowse = new QPushButton("Browse");
    m_btnBrowse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_btnSel = new QPushButton("Change Selection...");
    m_btnSecur = new QPushButton("Change Security...");
    // A row without a button has a null pointer there, and its third column stays empty.
    const struct {
        const char* label;
        QWidget* box;
        QPushButton* button;
    } rows[] = {{"Target folder:", m_folder, m_btnBrowse}, {"File name:", m_name, nullptr},
        {"Selection:", m_selText, m_btnSel}, {"Security:", m_securText, m_btnSecur}};
    int row = 0;
    for (const auto& r : rows) {
        grid->addWidget(new QLabel(r.label), row, 0);
        grid->addWidget(r.box, row, 1);
        if (r.button)
            grid->addWidget(r.button, row, 2);
        ++row;
    }
    grid->setColumnMinimumWidth(1, 320);
    top->addLayout(grid);
    // The list in brackets is only a starting text: UpdateVideoText cuts the label at the bracket
    // and puts in the model's list, or none.
    m_video = new QCheckBox("Include video  (1,2,3,4)");
    m_retain = new QCheckBox("Retain multiple independent video streams in MP4 file");
    m_btnVideo = new QPushButton("Select Video...");
    m_meta = new QCheckBox("Create separate meta-data file (recommended)");
    auto* videoRow = new QHBoxLayout;
    videoRow->addWidget(m_video);
    videoRow->addStretch(1);
    videoRow->addWidget(m_btnVideo);
    top->addLayout(videoRow);
    top->addWidget(m_retain);
    top->addWidget(m_meta);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton("Export", QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    top->addWidget(buttons);

    // Enter exports wherever the focus is.
    for (QPushButton* b : {m_btnBrowse, m_btnSel, m_btnSecur, m_btnVideo})
        b->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &CExpMp4Dlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CExpMp4Dlg::reject);
    connect(m_btnBrowse, &QPushButton::clicked, this, &CExpMp4Dlg::OnBrowse);
    connect(m_btnSel, &QPushButton::clicked, this, &CExpMp4Dlg::OnChangeSelection);
    connect(m_btnSecur, &QPushButton::clicked, this, &CExpMp4Dlg::OnChangeSecurity);
    // The check boxes use clicked, which setChecked does not emit. The Update methods can
    // therefore set marks from the model without running the handlers again.
    connect(m_video, &QCheckBox::clicked, this, &CExpMp4Dlg::OnIncludeVideo);
    connect(m_retain, &QCheckBox::clicked, this, &CExpMp4Dlg::OnRetainStreams);
    connect(m_btnVideo, &QPushButton::clicked, this, &CExpMp4Dlg::OnSelectVideo);
    connect(m_meta, &QCheckBox::clicked, this, &CExpMp4Dlg::OnMetaFile);

    m_folder->setText(QString::fromStdString(m_model->InitialFolder()));
    UpdateFileName();
    m_selText->setText(QString::fromStdString(ExpSelText(&m_src, &m_model->Selection())));
    UpdateSecurityText();
    m_video->setChecked(m_model->IncludeVideo());
    m_meta->setChecked(m_model->MetaFile());
    // The controls come before the text, because the stream list is shown only while the video box
    // is enabled.
    UpdateVideoControls();
    UpdateVideoText();
    m_folder->setFocus();
}

CExpMp4Dlg::~CExpMp4Dlg() = default;

// Defined here and not in the header, where CEditExt is only declared and its pointer could not be
// converted to a QLineEdit pointer.
QLineEdit* CExpMp4Dlg::FolderBox() const
{
    return m_folder;
}

QLineEdit* CExpMp4Dlg::FileNameBox() const
{
    return m_name;
}

void CExpMp4Dlg::UpdateFileName()
{
    m_name->setText(QString::fromStdString(m_model->FileNameText()));
}

// The button is refreshed with the text, since both depend on the security mode, which a new
// selection can change.
void CExpMp4Dlg::UpdateSecurityText()
{
    m_securText->setText(QString::fromStdString(m_model->SecurityText()));
    m_btnSecur->setEnabled(m_model->CanChangeSecurity());
}

void CExpMp4Dlg::UpdateVideoControls()
{
    m_video->setEnabled(m_model->IncludeVideoEnabled());
    m_retain->setChecked(m_model->RetainChecked());
    m_btnVideo->setVisible(m_model->SelectVideoShown());
    m_btnVideo->setEnabled(m_model->SelectVideoEnabled());
    m_retain->setEnabled(m_model->RetainEnabled());
}

// The box's own label goes in and comes back with a new list, so the wording before the bracket is
// kept.
void CExpMp4Dlg::UpdateVideoText()
{
    m_video->setText(
        QString::fromStdString(m_model->IncludeVideoText(m_video->text().toStdString(), m_video->isEnabled())));
}

// The chooser starts from the text in the box, and cancelling leaves that text alone.
void CExpMp4Dlg::OnBrowse()
{
    std::string folder = m_folder->text().toStdString();
    if (m_browse(this, &folder))
        m_folder->setText(QString::fromStdString(folder));
}

void CExpMp4Dlg::OnChangeSelection()
{
    structExpSel sel = m_model->Selection();
    if (!CExpSelDlg::Choose(this, m_src, &sel))
        return;
    // The model rebuilds the file name and the security default from the new range, so both are
    // refreshed after this call.
    m_model->SetSelection(sel);
    m_selText->setText(QString::fromStdString(ExpSelText(&m_src, &m_model->Selection())));
    UpdateFileName();
    UpdateSecurityText();
}

// The condition is tested here as well as on the button, because the method is public and can be
// called directly.
void CExpMp4Dlg::OnChangeSecurity()
{
    if (!m_model->CanChangeSecurity())
        return;
    int mode = m_model->SecurMode();
    if (!CExpSecurDlg::Choose(&mode, nullptr, false, m_src.IsUnlocked(), this))
        return;
    m_model->SetSecurity(mode);
    UpdateSecurityText();
}

// Switching video changes the stream settings and the file name, so all three displays are
// refreshed. An unchanged state returns early, which keeps the current stream selection from being
// reset.
void CExpMp4Dlg::OnIncludeVideo()
{
    const bool on = m_video->isChecked();
    if (on == m_model->IncludeVideo())
        return;
    m_model->OnIncludeVideo(on);
    UpdateVideoControls();
    UpdateFileName();
    UpdateVideoText();
}

void CExpMp4Dlg::OnRetainStreams()
{
    m_model->OnRetainStreams(m_retain->isChecked());
}

// The stream dialog works on a copy. If no existing stream remains selected, the model switches
// video off by itself; comparing the state before and after detects this, and the box and the file
// name then follow. Without a selectVideo function only the label is refreshed.
void CExpMp4Dlg::OnSelectVideo()
{
    CVStrmSelPrm sel = m_model->VideoSel();
    if (m_selectVideo && m_selectVideo(this, m_model->Retain(), &sel, m_model->StreamNames())) {
        const bool before = m_model->IncludeVideo();
        m_model->TakeVideoSel(sel);
        if (before && !m_model->IncludeVideo()) {
            m_video->setChecked(false);
            UpdateVideoControls();
            UpdateFileName();
        }
    }
    UpdateVideoText();
}

// The file name changes too, because the meta-data layout shows a sub-folder in front of it.
void CExpMp4Dlg::OnMetaFile()
{
    m_model->OnMetaFile(m_meta->isChecked());
    UpdateFileName();
}

// OnOK answers true to stay open. The box then holds the reason, or is empty if the user declined
// a question. The focus moves to the folder only after the message, and only if the refusal came
// at the folder or file steps.
void CExpMp4Dlg::accept()
{
    CExpMp4Model::Box box;
    bool focusFolder = false;
    const bool stay = m_model->OnOK(
        m_folder->text().toStdString(), [this](const ExpMsg& q) { return ExpShowMsg(this, q, m_err); }, &box,
        &focusFolder);
    if (!stay) {
        CDlgExt::accept();
        return;
    }
    ExpShowMsg(this, box, m_err);
    if (focusFolder)
        m_folder->setFocus();
}
