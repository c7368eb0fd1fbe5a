/*
 * Puts the rows of a PDF export into the program's Save dialog and keeps them in step with the
 * model that holds the choices. The constructor creates the model, then the widgets, then fills
 * the widgets from the model, so the update methods can count on both. A change handler copies the
 * current choice out of the model, runs a sub-dialog on the copy, stores the result if it was
 * accepted and refreshes what depends on it. accept() lets the model judge the typed path before
 * closing. Dialog and model share the caller's error object, which must be given and outlive the
 * dialog.
 */
#include "ExpPdfDlg.h"

#include "ComboBoxExt.h"
#include "EditLink.h"
#include "ExpDataDlg.h"
#include "ExpSecurDlg.h"
#include "ExpSelDlg.h"
#include "ExpSource.h"
#include "WmvFrmtDlg.h"
#include "WndUtils.h"

#include <QCursor>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

CExpPdfDlg::CExpPdfDlg(
    IExpSource& src, COptProf& opts, CMessError* err, QWidget* parent, CExpWmProfile::CodecSource codecs)
    : CFileDlgExt(false, QString(), QString(), QString(), parent),
      m_src(src),
      m_err(err),
      m_model(std::make_unique<CExpPdfModel>(src, opts, err, std::move(codecs)))
{
    setWindowTitle(QString::fromStdString(m_model->Title()));
    // Qt's own overwrite question is switched off because accept() gives the model a callback for
    // its questions about the target; otherwise the user could be asked twice.
    setOption(QFileDialog::DontConfirmOverwrite, true);
    setNameFilters(ExpFilterEntries(m_model->FilterText()));
    const std::string folder = m_model->InitialFolder();
    if (!folder.empty())
        setDirectory(QString::fromStdString(folder));
    selectFile(QString::fromStdString(m_model->ProposedName()));
    AddRows();
    FillIncludeCombo();
    // AddRows has already connected the toggled signal, so checking this button runs
    // OnMediaFileRadio, which writes the same choice back and updates controls that exist by now.
    // With a saved choice of a separate file no signal comes, as the button starts unchecked.
    m_embed->setChecked(!m_model->Separate());
    m_separate->setChecked(m_model->Separate());
    FillPrefixList();
    UpdateFormatText();
    m_selText->setText(QString::fromStdString(ExpSelText(&m_src, &m_model->Selection())));
    UpdateSecurityText();
    UpdateMediaFileCtrls();
}

CExpPdfDlg::~CExpPdfDlg() = default;

void CExpPdfDlg::AddRows()
{
    // If the base dialog has no grid layout the cast gives null: the widgets are still created, so
    // the later calls through the members work, but the rows are not placed.
    auto* grid = qobject_cast<QGridLayout*>(layout());
    m_formatText = new QLabel;
    m_formatText->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_formatText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_selText = ExpReadOnlyBox();
    m_securText = ExpReadOnlyBox();
    m_include = new CComboBoxExt;
    m_btnFormat = new QPushButton("Change Format...");
    m_btnSel = new QPushButton("Change Selection...");
    m_btnSecur = new QPushButton("Change Security...");
    m_btnInclude = new QPushButton("Change Including...");
    m_embed = new QRadioButton("Embed into PDF file");
    m_separate = new QRadioButton("Create separate WMA/WMV file");
    m_prefix = new CComboBoxExt;
    m_prefix->setEditable(true);
    m_prefix->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_example = new CEditLink;
    m_example->setText("(example)");
    m_example->SetNotifyMsg(kMsgExample);
    m_example->setFixedWidth(m_example->fontMetrics().horizontalAdvance("(example)") + 12);

    auto* mediaCell = new QWidget;
    auto* ml = new QGridLayout(mediaCell);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->addWidget(m_embed, 0, 0, 1, 3);
    ml->addWidget(m_separate, 1, 0, 1, 3);
    ml->addWidget(new QLabel("Prefix:"), 2, 0);
    ml->addWidget(m_prefix, 2, 1);
    ml->addWidget(m_example, 2, 2);
    const struct {
        const char* label;
        QWidget* box;
        QPushButton* button;
    } rows[] = {{"Media format:", m_formatText, m_btnFormat}, {"Selection:", m_selText, m_btnSel},
        {"Security:", m_securText, m_btnSecur}, {"Include data:", m_include, m_btnInclude},
        {"Media file:", mediaCell, nullptr}};
    // Under the type row, in its columns: labels under its label, boxes under the name box,
    // buttons under Cancel.
    int row = grid ? grid->rowCount() : 0;
    for (const auto& r : rows) {
        if (grid) {
            grid->addWidget(new QLabel(r.label), row, 0, Qt::AlignTop);
            grid->addWidget(r.box, row, 1);
            if (r.button)
                grid->addWidget(r.button, row, 2);
        }
        ++row;
    }
    connect(m_btnFormat, &QPushButton::clicked, this, &CExpPdfDlg::OnChangeFormat);
    connect(m_btnSel, &QPushButton::clicked, this, &CExpPdfDlg::OnChangeSelection);
    connect(m_btnSecur, &QPushButton::clicked, this, &CExpPdfDlg::OnChangeSecurity);
    connect(m_btnInclude, &QPushButton::clicked, this, &CExpPdfDlg::OnChangeIncluding);
    // activated comes from the user's choice alone, so refilling the box or setting its index in
    // FillIncludeCombo does not write back into the model.
    connect(m_include, &QComboBox::activated, this, &CExpPdfDlg::OnSelchangeInclude);
    // One connection serves both radio buttons: they share a parent and exclude each other, so
    // choosing either one toggles this one.
    connect(m_embed, &QRadioButton::toggled, this, &CExpPdfDlg::OnMediaFileRadio);
    connect(m_example, &CEditLink::linkClicked, this, &CExpPdfDlg::OnExample);
}

void CExpPdfDlg::FillIncludeCombo()
{
    int select = 0;
    // The index is read before clear() resets it. On the first fill the box is empty and gives -1,
    // so the model picks the entry from its own media flags.
    const auto items = m_model->IncludeItems(m_include->currentIndex(), &select);
    m_include->clear();
    for (const auto& t : items)
        m_include->addItem(QString::fromStdString(t));
    m_include->setCurrentIndex(select);
}

void CExpPdfDlg::FillPrefixList()
{
    // Items are appended without clearing the box, so this must run only once, from the
    // constructor.
    for (const std::string& p : m_model->PrefixItems())
        m_prefix->addItem(QString::fromStdString(p));
    // Index -1 leaves the editable box blank when there is no saved prefix.
    m_prefix->setCurrentIndex(m_prefix->count() > 0 ? 0 : -1);
}

void CExpPdfDlg::UpdateFormatText()
{
    m_formatText->setText(QString::fromStdString(m_model->FormatText()).replace("\r\n", "\n"));
}

void CExpPdfDlg::UpdateSecurityText()
{
    m_securText->setText(QString::fromStdString(m_model->SecurityText()));
    m_btnSecur->setEnabled(m_model->CanChangeSecurity());
}

// Must run after each change of the audio flag or of the radio choice, as the enabled states
// depend on both. A disabled radio button keeps its choice, so it is back when media is included
// again.
void CExpPdfDlg::UpdateMediaFileCtrls()
{
    const bool media = m_model->MediaFileEnabled();
    m_embed->setEnabled(media);
    m_separate->setEnabled(media);
    m_formatText->setEnabled(media);
    m_btnFormat->setEnabled(m_model->CanChangeFormat());
    m_prefix->setEnabled(m_model->PrefixEnabled());
}

void CExpPdfDlg::UpdateFileName()
{
    // The extension goes first, then MakeExpName drops the old range: "Talk__old.pdf" becomes
    // "Talk__old", then "Talk", and the new range and ".pdf" are added.
    if (QLineEdit* name = NameBox())
        name->setText(
            QString::fromStdString(m_model->MakeExpName(QFileInfo(name->text()).completeBaseName().toStdString())));
}

// The resulting mask is dropped here, as OnFileNameOK checks again and keeps it. What counts now
// is an early message and the frame size the check gives the profile, from which the bit rate in
// the format text follows.
void CExpPdfDlg::CheckVideoStreamsOrReport()
{
    if (!m_model->HasVideo() || !m_model->VideoIncluded())
        return;
    int32_t mask = 0;
    if (!m_model->CheckVideoStreams(&mask)) {
        m_err->AddPoint("PV5MQ8XC1WK3ZRH");
        ExpBox(this, ExpBoxKind::Error, m_err->GetText(), m_err);
    }
    UpdateFormatText();
}

void CExpPdfDlg::OnChangeFormat()
{
    // The button is also enabled when the codecs could not be listed; the click then explains why
    // instead of opening a dialog with nothing to choose from.
    if (m_model->OwnError().IsError()) {
        ExpBox(this, ExpBoxKind::Error, m_model->OwnError().GetText());
        return;
    }
    int wma = -1, frmt = -1, wmv = -1;
    uint32_t quality = 0;
    m_model->GetWmChoice(&wma, &frmt, &wmv, &quality);
    CWmvFrmtDlg dlg(this, m_model->Profile(), wma, frmt, wmv, int(quality), int(m_model->DefaultQuality()),
        m_model->VideoIncluded());
    if (dlg.DoModal() != QDialog::Accepted)
        return;
    m_model->SetWmChoice(dlg.wmaCodec, dlg.wmaFrmt, dlg.wmvCodec, uint32_t(dlg.quality));
    UpdateFormatText();
}

void CExpPdfDlg::OnChangeSelection()
{
    structExpSel sel = m_model->Selection();
    if (!CExpSelDlg::Choose(this, m_src, &sel))
        return;
    // The new range has to be stored first: the selection text, the file name, the security
    // default and the stream check all read it from the model.
    m_model->SetSelection(sel);
    m_selText->setText(QString::fromStdString(ExpSelText(&m_src, &m_model->Selection())));
    UpdateFileName();
    m_model->DefaultSecurity();
    UpdateSecurityText();
    CheckVideoStreamsOrReport();
}

void CExpPdfDlg::OnChangeIncluding()
{
    // The sub-dialog edits this copy through the pointer, so cancelling leaves the model as it
    // was.
    structExpDataPrm prm = m_model->DataPrm();
    CExpDataDlg dlg(&prm, m_src.ChnlList(), m_src.AllChnlMask(), this);
    if (dlg.DoModal() != QDialog::Accepted)
        return;
    m_model->TakeDataPrm(prm);
    // The entry texts carry the channel, stream and notes remarks, so they have to be rebuilt
    // although the chosen entry stays.
    FillIncludeCombo();
    CheckVideoStreamsOrReport();
}

void CExpPdfDlg::OnSelchangeInclude(int index)
{
    m_model->OnSelchangeInclude(index);
    UpdateMediaFileCtrls();
    UpdateFormatText();
}

void CExpPdfDlg::OnChangeSecurity()
{
    // The button is disabled in this state, but the method is public and can be called without it.
    if (!m_model->CanChangeSecurity())
        return;
    int mode = m_model->SecurMode();
    if (!CExpSecurDlg::Choose(&mode, nullptr, false, m_src.IsUnlocked(), this))
        return;
    m_model->SetSecurity(mode);
    UpdateSecurityText();
}

void CExpPdfDlg::OnMediaFileRadio()
{
    // When the other button is clicked, Qt has already marked it as checked before this one
    // reports its change, so reading m_separate gives the new state in both directions.
    m_model->SetSeparate(m_separate->isChecked());
    UpdateMediaFileCtrls();
}

void CExpPdfDlg::OnExample()
{
    // At the pointer's x and the link's bottom edge; a little higher on a small screen.
    QPoint at(QCursor::pos().x(), m_example->mapToGlobal(QPoint(0, m_example->height())).y());
    const QScreen* screen = m_example->screen();
    if (screen && screen->geometry().height() <= 600)
        at.ry() -= 30;
    ShowHelpPopup("Example for Microsoft Media Server:\r\nmms://server/connection_point/subfolder", &at, this);
}

void CExpPdfDlg::accept()
{
    std::string path = GetTypedPath();
    // A folder typed into the name box is opened, as the dialog always does.
    if (!path.empty() && QFileInfo(QString::fromStdString(path)).isDir()) {
        CFileDlgExt::accept();
        return;
    }
    CExpPdfModel::Box box;
    // The model may change path, for example by adding ".pdf", and it writes the options when it
    // accepts.
    const bool stay = m_model->OnFileNameOK(
        path, m_prefix->currentText().toStdString(), [this](const ExpMsg& q) { return ExpShowMsg(this, q, m_err); },
        &box);
    // Done before the refusal is handled, so the box shows the name that was really checked even
    // if the dialog stays open. An empty path leaves the box alone.
    if (QLineEdit* name = NameBox(); name && !path.empty())
        name->setText(QFileInfo(QString::fromStdString(path)).fileName());
    if (stay) {
        ExpShowMsg(this, box, m_err);
        return;
    }
    selectFile(QString::fromStdString(path));
    // Closes through done() rather than the base accept(), because the name has already passed the
    // model's checks.
    CFileDlgExt::done(QDialog::Accepted);
}
