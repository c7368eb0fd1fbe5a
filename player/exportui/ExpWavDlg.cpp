/*
 * Shows an export model's state in a file dialog and feeds the user's choices back to it. The
 * constructor builds the model, sets up the file dialog from it, creates the extra rows and then
 * fills them. Each change handler follows one path: open a sub-dialog on a copy of the model's
 * values, hand the result back if accepted, then refresh the widgets that depend on it. Closing
 * runs through accept, which lets the model check the path and keeps the dialog open while the
 * model refuses. The widgets hold no rules, so a change to the model must be followed by the
 * matching update call.
 */
#include "ExpWavDlg.h"

#include "ComboBoxExt.h"
#include "ExpDataDlg.h"
#include "ExpSecurDlg.h"
#include "ExpSelDlg.h"
#include "ExpSource.h"
#include "ExpUiBox.h"
#include "OptProf.h"
#include "WFmtChooseDlg.h"
#include "WmvFrmtDlg.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CExpWavDlg::CExpWavDlg(IExpSource& src, COptProf& opts, CMessError* err, QWidget* parent,
    CExpWmProfile::CodecSource codecs, CReleaseModeDebug* log)
    : CFileDlgExt(false, QString(), QString(), QString(), parent),
      m_src(src),
      m_err(err),
      m_model(std::make_unique<CExpWavModel>(src, opts, err, std::move(codecs), log))
{
    setWindowTitle(QString::fromStdString(m_model->Title()));
    // The model asks about replacing an existing file in OnFileNameOK; with Qt's own question on,
    // the user could be asked twice.
    setOption(QFileDialog::DontConfirmOverwrite, true);
    setOption(QFileDialog::HideNameFilterDetails, false);
    // Kept as a member because the filterSelected handler turns the chosen text back into a
    // position in this list.
    m_filters = ExpFilterEntries(m_model->FilterText());
    setNameFilters(m_filters);
    const std::string folder = m_model->InitialFolder();
    if (!folder.empty())
        setDirectory(QString::fromStdString(folder));
    // FilterIndex counts from 1 and can pass the list's end: a listen-only recording gives 2 with
    // a single entry, so min(2, 1) - 1 selects entry 0.
    const int index = std::min<int>(m_model->FilterIndex(), int(m_filters.size())) - 1;
    selectNameFilter(m_filters.value(index));
    selectFile(QString::fromStdString(m_model->ProposedName()));
    // Creates the row widgets; the fill and update calls below write into them and must come after
    // it.
    AddRows();
    connect(this, &QFileDialog::filterSelected, this,
        [this](const QString& f) { OnTypeChange(int(m_filters.indexOf(f))); });
    FillIncludeCombo();
    FillFormatList(m_model->InitialFormatSel());
    UpdateFormatText();
    m_selText->setText(QString::fromStdString(ExpSelText(&m_src, &m_model->Selection())));
    UpdateSecurityText();
    ShowFormatControls();
}

CExpWavDlg::~CExpWavDlg() = default;

void CExpWavDlg::AddRows()
{
    auto* grid = qobject_cast<QGridLayout*>(layout());
    m_formatText = new QLabel;
    m_formatText->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_formatText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_formatList = new QComboBox;
    m_selText = ExpReadOnlyBox();
    m_securText = ExpReadOnlyBox();
    m_include = new CComboBoxExt;
    m_btnFormat = new QPushButton("Change Format...");
    m_btnSel = new QPushButton("Change Selection...");
    m_btnSecur = new QPushButton("Change Security...");
    m_btnInclude = new QPushButton("Change Including...");
    // The label and the list share one cell, and ShowFormatControls makes one of them visible at a
    // time.
    auto* formatCell = new QWidget;
    auto* fl = new QHBoxLayout(formatCell);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->addWidget(m_formatText);
    fl->addWidget(m_formatList);
    const struct {
        const char* label;
        QWidget* box;
        QPushButton* button;
    } rows[] = {{"Media format:", formatCell, m_btnFormat}, {"Selection:", m_selText, m_btnSel},
        {"Security:", m_securText, m_btnSecur}, {"Include data:", m_include, m_btnInclude}};
    // Under the type row, in its columns: labels under its label, boxes under the name box,
    // buttons under Cancel.
    int row = grid ? grid->rowCount() : 0;
    for (const auto& r : rows) {
        if (grid) {
            grid->addWidget(new QLabel(r.label), row, 0);
            grid->addWidget(r.box, row, 1);
            grid->addWidget(r.button, row, 2);
        }
        ++row;
    }
    connect(m_btnFormat, &QPushButton::clicked, this, &CExpWavDlg::OnChangeFormat);
    connect(m_btnSel, &QPushButton::clicked, this, &CExpWavDlg::OnChangeSelection);
    connect(m_btnSecur, &QPushButton::clicked, this, &CExpWavDlg::OnChangeSecurity);
    connect(m_btnInclude, &QPushButton::clicked, this, &CExpWavDlg::OnChangeIncluding);
    // The activated signal comes from the user's choice and not from setCurrentIndex, so refilling
    // the list in FillIncludeCombo does not call back into OnSelchangeInclude.
    connect(m_include, &QComboBox::activated, this, &CExpWavDlg::OnSelchangeInclude);
    connect(m_formatList, &QComboBox::currentIndexChanged, this, [this](int i) { m_model->SetFormatSel(i); });
}

// Finds the Save button through the object name of the dialog's button box. The result is null
// when there is no such box, so callers test it.
QPushButton* CExpWavDlg::OkButton() const
{
    auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    return box ? box->button(QDialogButtonBox::Save) : nullptr;
}

bool CExpWavDlg::ShowBox(const CExpWavModel::Box& box)
{
    return ExpShowMsg(this, box, m_err);
}

void CExpWavDlg::FillIncludeCombo()
{
    int select = 0;
    // The current row is read before the list is cleared, so the model can keep the user's choice.
    // On the first fill it is -1 and the model decides by its video flag.
    const auto items = m_model->IncludeItems(m_include->currentIndex(), &select);
    m_include->clear();
    for (const auto& t : items)
        m_include->addItem(QString::fromStdString(t));
    m_include->setCurrentIndex(select);
}

void CExpWavDlg::FillFormatList(int select)
{
    // Clearing and adding items move the current index, and those signals would overwrite the
    // model's selection with passing values. They are blocked here, and the final index is passed
    // on by hand below.
    const QSignalBlocker block(m_formatList);
    m_formatList->clear();
    for (const auto& t : m_model->FormatListTexts())
        m_formatList->addItem(QString::fromStdString(t));
    m_formatList->setCurrentIndex(select);
    m_model->SetFormatSel(select);
}

void CExpWavDlg::UpdateFormatText()
{
    if (m_model->FormatListShown())
        return;
    // The model separates its audio and video lines with CR LF; the label gets plain line feeds.
    m_formatText->setText(QString::fromStdString(m_model->FormatText()).replace("\r\n", "\n"));
}

void CExpWavDlg::UpdateSecurityText()
{
    m_securText->setText(QString::fromStdString(m_model->SecurityText()));
    m_btnSecur->setEnabled(m_model->CanChangeSecurity());
}

void CExpWavDlg::UpdateFileName()
{
    // With false, the model rebuilds just the names that contain "__"; a name the user typed
    // without that mark stays as it is.
    if (QLineEdit* name = NameBox())
        name->setText(QString::fromStdString(m_model->MakeExpName(name->text().toStdString(), false)));
}

void CExpWavDlg::ShowFormatControls()
{
    m_btnFormat->setEnabled(m_model->CanChangeFormat());
    m_formatList->setVisible(m_model->FormatListShown());
    m_formatText->setVisible(!m_model->FormatListShown());
}

// The model counts types from 1, hence index + 1. It switches type even when it refuses, so the
// rows below are refreshed in both cases, and the refusal shows as a box and a disabled Save
// button.
void CExpWavDlg::OnTypeChange(int index)
{
    std::string name = NameBox() ? NameBox()->text().toStdString() : std::string();
    CExpWavModel::Box refusal;
    m_typeAllowed = m_model->OnTypeChange(index + 1, &name, &refusal);
    if (!m_typeAllowed)
        ShowBox(refusal);
    if (NameBox() && !name.empty())
        NameBox()->setText(QString::fromStdString(name));
    if (QPushButton* ok = OkButton())
        ok->setEnabled(m_typeAllowed);
    UpdateSecurityText();
    UpdateFormatText();
    FillIncludeCombo();
    ShowFormatControls();
}

// Warns early when the selected video streams cannot be exported together. The mask found here is
// dropped; OnFileNameOK repeats the check on closing and stores its result.
void CExpWavDlg::CheckVideoStreamsOrReport()
{
    if (!m_model->HasVideo() || !m_model->VideoIncluded())
        return;
    int mask = 0;
    if (!m_model->CheckVideoStreams(&mask)) {
        m_err->AddPoint("UE2M7VQ0BJX4SAK");
        ExpBox(this, ExpBoxKind::Error, m_err->GetText(), m_err);
    }
    // The check can change the frame size the profile works with, and the shown bit rate comes
    // from the profile.
    UpdateFormatText();
}

void CExpWavDlg::OnChangeFormat()
{
    const int type = m_model->Type();
    if (type == CExpWavModel::kTypeWav || type == CExpWavModel::kTypeAvi) {
        const int count = m_formatList->count();
        int i = m_formatList->currentIndex();
        // With no valid selection the last entry is used, which is the recording's own format and
        // is always in the list.
        if (i < 0 || i >= count)
            i = count - 1;
        std::unique_ptr<WAVEFORMATEX> chosen;
        const int r = WFmtChoose(this, chosen, m_model->Formats()[size_t(i)].get(), m_err);
        if (r == 1) {
            // The texts go over as displayed, so the model can recognise a format that is already
            // listed and replace it instead of adding a second one.
            std::vector<std::string> texts;
            for (int k = 0; k < m_formatList->count(); ++k)
                texts.push_back(m_formatList->itemText(k).toStdString());
            FillFormatList(m_model->InsertChosenFormat(std::move(chosen), texts));
        } else if (r < 0) {
            m_err->AddPoint("X0FJ8KQM3RDW6ZT");
            ExpBox(this, ExpBoxKind::Error, m_err->GetText(), m_err);
        }
        return;
    }
    if (type != CExpWavModel::kTypeWm)
        return;
    // Without a codec list there is nothing to choose from, so the error kept from start-up is
    // shown in place of the dialog.
    if (m_model->OwnError().IsError()) {
        ExpBox(this, ExpBoxKind::Error, m_model->OwnError().GetText());
        return;
    }
    int wma = -1, frmt = -1, wmv = -1;
    uint32_t quality = 0;
    m_model->GetWmChoice(&wma, &frmt, &wmv, &quality);
    CWmvFrmtDlg dlg(this, m_model->Profile(), wma, frmt, wmv, int(quality), 15, m_model->VideoIncluded());
    if (dlg.DoModal() != QDialog::Accepted)
        return;
    m_model->SetWmChoice(dlg.wmaCodec, dlg.wmaFrmt, dlg.wmvCodec, uint32_t(dlg.quality));
    UpdateFormatText();
}

void CExpWavDlg::OnChangeSelection()
{
    // The sub-dialog edits a copy, so cancelling leaves the model as it was.
    structExpSel sel = m_model->Selection();
    if (!CExpSelDlg::Choose(this, m_src, &sel))
        return;
    m_model->SetSelection(sel);
    m_selText->setText(QString::fromStdString(ExpSelText(&m_src, &m_model->Selection())));
    // The name and the default security both depend on the range, so they are worked out after
    // SetSelection, and the security text after DefaultSecurity.
    UpdateFileName();
    m_model->DefaultSecurity();
    UpdateSecurityText();
    CheckVideoStreamsOrReport();
}

void CExpWavDlg::OnChangeIncluding()
{
    structExpDataPrm prm = m_model->DataPrm();
    CExpDataDlg dlg(&prm, m_src.ChnlList(), m_src.AllChnlMask(), this);
    if (dlg.DoModal() != QDialog::Accepted)
        return;
    m_model->TakeDataPrm(prm);
    // The items spell out the chosen channels, streams and notes, so they are rebuilt from the new
    // values.
    FillIncludeCombo();
    UpdateFileName();
    CheckVideoStreamsOrReport();
}

void CExpWavDlg::OnSelchangeInclude(int index)
{
    m_model->OnSelchangeInclude(index);
    UpdateFileName();
    UpdateFormatText();
}

void CExpWavDlg::OnChangeSecurity()
{
    if (!m_model->CanChangeSecurity())
        return;
    int mode = m_model->SecurMode();
    std::string pass;
    if (!CExpSecurDlg::Choose(&mode, &pass, m_model->Type() == CExpWavModel::kTypeHvk, m_src.IsUnlocked(), this))
        return;
    m_model->SetSecurity(mode, pass);
    UpdateSecurityText();
}

void CExpWavDlg::accept()
{
    // The file dialog turns its button on again as the name is typed.
    if (!m_typeAllowed)
        return;
    std::string path = GetTypedPath();
    // A folder typed into the name box is opened, as the dialog always does.
    if (!path.empty() && QFileInfo(QString::fromStdString(path)).isDir()) {
        // The base class enters the folder, and the model's checks are skipped because no file is
        // named yet.
        CFileDlgExt::accept();
        return;
    }
    CExpWavModel::Box box;
    // True means stay open. The model may rewrite path, for instance with the type's extension, so
    // path is used afterwards and not the typed text.
    const bool stay = m_model->OnFileNameOK(
        path, [this](const CExpWavModel::Box& q) { return ShowBox(q); }, &box);
    if (stay) {
        // Shows nothing when the model left the box at kNone, as after an empty name or a No to
        // replacing the file.
        ShowBox(box);
        return;
    }
    // Puts the rewritten path into the dialog, so that its selected file matches the one that was
    // checked.
    selectFile(QString::fromStdString(path));
    CFileDlgExt::done(QDialog::Accepted);
}

// A new password is wiped on each ending other than Accepted; after an accepted dialog it stays in
// the model for the export.
void CExpWavDlg::done(int result)
{
    if (result != QDialog::Accepted)
        m_model->ClearNewPass();
    CFileDlgExt::done(result);
}
