/*
 * Puts the settings of CExpCDDAModel into widgets and carries the user's edits back to it. Typed
 * text and the split choice stay in the widgets until TakeData copies them and has the ranges
 * checked, while the file type, selection and security reach the model as soon as they change.
 * After a change the handlers call the Update and Show methods to redraw what depends on it.
 * accept() leaves the checks to the model's OnExport, lends it ShowBox for its questions, and
 * closes the dialog once it returns true.
 */
#include "ExpCDDADlg.h"

#include "ExpSecurDlg.h"
#include "ExpSelDlg.h"
#include "ExpSource.h"
#include "ExpUiBox.h"
#include "ImDiscStrings.h"
#include "MessError.h"
#include "STLHelper.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QLineEdit* ReadOnlyField(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    return e;
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

// A null err is replaced by g_MessErr before the model is built, which works because m_err is
// declared ahead of m_model; the dialog's error boxes and the model's checks then share one error
// object. An empty checkDrive is accepted here, but the model refuses to burn without it.
CExpCDDADlg::CExpCDDADlg(QWidget* parent, IExpSource& src, COptProf& opts, CMessError* err,
    CExpCDDAModel::DriveCheck checkDrive, std::function<std::vector<std::string>()> listDrives)
    : CDlgExt(parent),
      m_src(src),
      m_err(err ? err : &g_MessErr),
      m_model(src, opts, m_err),
      m_check(std::move(checkDrive)),
      m_listDrives(std::move(listDrives))
{
    DiscStringsReady();
    setWindowTitle("Export to Audio CD");
    // The widgets must exist before the lines below fill them from the model.
    BuildControls();
    m_wav->setChecked(m_model.FileType() == CExpCDDAModel::kWav);
    m_mp3->setChecked(m_model.FileType() == CExpCDDAModel::kMp3);
    m_min->setText(QString::number(m_model.MinMinutes()));
    m_max->setText(QString::number(m_model.MaxMinutes()));
    m_split->setChecked(m_model.Split());
    (m_model.SplitKind() == 1 ? m_anyBook : m_docketOnly)->setChecked(true);
    UpdateTargetMode();
    m_selText->setText(Q(ExpSelText(&m_src, &m_model.Selection())));
    ShowSecurityMode();
    // Reads the split check box, so it has to follow the setChecked call for m_split above.
    EnableSplitKind();
    UpdateFileNames();
}

// Creates the widgets, lays them out and connects them; their values come from the constructor
// afterwards. Each has a Qt parent, which deletes it with the dialog, so the member pointers own
// nothing.
void CExpCDDADlg::BuildControls()
{
    auto* top = new QVBoxLayout(this);
    auto* kind = new QGroupBox("Export to", this);
    auto* kindRow = new QHBoxLayout(kind);
    m_burn = new QRadioButton("Audio CD by burning", kind);
    m_files = new QRadioButton("Audio files on hard drive", kind);
    m_wav = new QRadioButton("wav", kind);
    m_mp3 = new QRadioButton("mp3", kind);
    // The four radio buttons share one parent, and Qt would otherwise treat them as a single
    // exclusive set: choosing "mp3" would clear the burn or files choice. Two groups keep the
    // pairs independent.
    auto* kindGroup = new QButtonGroup(this);
    kindGroup->addButton(m_burn);
    kindGroup->addButton(m_files);
    auto* typeGroup = new QButtonGroup(this);
    typeGroup->addButton(m_wav);
    typeGroup->addButton(m_mp3);
    kindRow->addWidget(m_burn);
    kindRow->addWidget(new QLabel("OR", kind));
    kindRow->addWidget(m_files);
    kindRow->addWidget(new QLabel("File type:", kind));
    kindRow->addWidget(m_wav);
    kindRow->addWidget(m_mp3);
    top->addWidget(kind);

    auto* grid = new QGridLayout;
    m_targetLabel = new QLabel(this);
    m_target = new QLineEdit(this);
    m_btnBrowse = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), Q(LoadStr(58426)), this);
    m_btnBrowse->setToolTip(Q(LoadStr(58426)));
    grid->addWidget(m_targetLabel, 0, 0);
    grid->addWidget(m_target, 0, 1);
    grid->addWidget(m_btnBrowse, 0, 2);
    m_names = ReadOnlyField(this);
    grid->addWidget(new QLabel("File names:", this), 1, 0);
    grid->addWidget(m_names, 1, 1, 1, 2);
    m_selText = ReadOnlyField(this);
    m_btnSel = new QPushButton("Change Selection...", this);
    grid->addWidget(new QLabel("Selection:", this), 2, 0);
    grid->addWidget(m_selText, 2, 1);
    grid->addWidget(m_btnSel, 2, 2);
    m_securText = ReadOnlyField(this);
    m_btnSecur = new QPushButton("Change Security...", this);
    grid->addWidget(new QLabel("Security:", this), 3, 0);
    grid->addWidget(m_securText, 3, 1);
    grid->addWidget(m_btnSecur, 3, 2);
    m_min = new QLineEdit(this);
    // The validators just limit typing. An empty field still reads as 0 in TakeData, which is a
    // valid minimum but is refused as a maximum, and the upper limits are those of CheckRanges.
    m_min->setValidator(new QIntValidator(0, 999, m_min));
    m_max = new QLineEdit(this);
    m_max->setValidator(new QIntValidator(0, 9999, m_max));
    grid->addWidget(new QLabel("Minimum file size:", this), 4, 0);
    grid->addWidget(m_min, 4, 1);
    grid->addWidget(new QLabel("minutes", this), 4, 2);
    grid->addWidget(new QLabel("Maximum file size:", this), 5, 0);
    grid->addWidget(m_max, 5, 1);
    grid->addWidget(new QLabel("minutes", this), 5, 2);
    top->addLayout(grid);

    m_split = new QCheckBox("Split file based on bookmarks", this);
    m_docketOnly = new QRadioButton("only docket bookmarks", this);
    m_anyBook = new QRadioButton("any bookmark", this);
    auto* splitRow = new QHBoxLayout;
    splitRow->addWidget(m_split);
    splitRow->addWidget(m_docketOnly);
    splitRow->addWidget(m_anyBook);
    top->addLayout(splitRow);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("Export", QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    top->addWidget(buttons);

    // The handlers hang on clicked, which setChecked does not emit, so the constructor and
    // UpdateTargetMode can set the buttons without running them.
    connect(m_burn, &QRadioButton::clicked, this, &CExpCDDADlg::OnTargetKind);
    connect(m_files, &QRadioButton::clicked, this, &CExpCDDADlg::OnTargetKind);
    connect(m_wav, &QRadioButton::clicked, this, &CExpCDDADlg::OnFileType);
    connect(m_mp3, &QRadioButton::clicked, this, &CExpCDDADlg::OnFileType);
    connect(m_split, &QCheckBox::clicked, this, &CExpCDDADlg::OnSplit);
    connect(m_btnBrowse, &QPushButton::clicked, this, &CExpCDDADlg::OnBrowse);
    connect(m_btnSel, &QPushButton::clicked, this, &CExpCDDADlg::OnChangeSelection);
    connect(m_btnSecur, &QPushButton::clicked, this, &CExpCDDADlg::OnChangeSecurity);
    connect(buttons, &QDialogButtonBox::accepted, this, &CExpCDDADlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CExpCDDADlg::reject);
}

// Copies the fields to the model first and checks them afterwards, so refused values are in the
// model too. False means that the message has been shown and the caller must stop. Only the ranges
// are checked here: a minimum of 10 with a maximum of 5 passes until "Export".
bool CExpCDDADlg::TakeData()
{
    m_model.SetTarget(m_target->text().toStdString());
    m_model.SetMinutes(m_min->text().toInt(), m_max->text().toInt());
    m_model.SetSplit(m_split->isChecked(), m_anyBook->isChecked() ? 1 : 0);
    m_model.SetFileType(m_mp3->isChecked() ? CExpCDDAModel::kMp3 : CExpCDDAModel::kWav);
    CExpCDDAModel::Box box;
    if (m_model.CheckRanges(&box))
        return true;
    ShowBox(box);
    return false;
}

// Makes the burn or files choice, target text, label and file type buttons follow the model. The
// target field is overwritten, so text not yet taken by TakeData is lost.
void CExpCDDADlg::UpdateTargetMode()
{
    (m_model.Kind() == CExpCDDAModel::kBurn ? m_burn : m_files)->setChecked(true);
    m_target->setText(Q(m_model.Target()));
    m_wav->setEnabled(m_model.FileTypeEnabled());
    m_mp3->setEnabled(m_model.FileTypeEnabled());
    m_targetLabel->setText(Q(m_model.TargetLabel()));
}

// The names depend on target kind, file type and selection, so a handler that changes one of these
// calls this afterwards.
void CExpCDDADlg::UpdateFileNames()
{
    m_names->setText(Q(m_model.FileNamesText()));
}

// Needed after a selection change as well, since the new range may or may not touch sealed
// segments and the model then picks another mode.
void CExpCDDADlg::ShowSecurityMode()
{
    m_securText->setText(Q(m_model.SecurityText()));
    m_btnSecur->setEnabled(m_model.CanChangeSecurity());
}

void CExpCDDADlg::EnableSplitKind()
{
    m_docketOnly->setEnabled(m_split->isChecked());
    m_anyBook->setEnabled(m_split->isChecked());
}

// Shows a box of the model and returns the user's answer; anything but a question gives true. A
// kNone box shows nothing yet can still move the focus, as when the user declines to create the
// target folder.
bool CExpCDDADlg::ShowBox(const CExpCDDAModel::Box& box)
{
    bool answer = true;
    switch (box.kind) {
    case CExpCDDAModel::Box::kError: ExpBox(this, ExpBoxKind::Error, box.text); break;
    case CExpCDDAModel::Box::kErrorBox: ExpBox(this, ExpBoxKind::Error, box.text, m_err); break;
    case CExpCDDAModel::Box::kQuestion: answer = ExpBox(this, ExpBoxKind::Question, box.text); break;
    default: break;
    }
    QWidget* focus = nullptr;
    switch (box.focus) {
    case CExpCDDAModel::Box::kTarget: focus = m_target; break;
    case CExpCDDAModel::Box::kMinimum: focus = m_min; break;
    case CExpCDDAModel::Box::kMaximum: focus = m_max; break;
    default: break;
    }
    if (focus) {
        focus->setFocus();
        // Kept for FocusedByRefusal; accept() clears it at the start of each attempt.
        m_refusalFocus = focus;
    }
    return answer;
}

// The current fields are taken under the old kind before the switch, because SetKind replaces the
// target with the one stored for the new kind.
void CExpCDDADlg::OnTargetKind()
{
    // Read before TakeData, as a refusal below resets the buttons.
    const int kind = m_burn->isChecked() ? CExpCDDAModel::kBurn : CExpCDDAModel::kFiles;
    if (!TakeData()) {
        // The click has already moved the radio button; this puts it back to the model's unchanged
        // kind.
        UpdateTargetMode();
        return;
    }
    m_model.SetKind(kind);
    UpdateTargetMode();
    UpdateFileNames();
}

// Skips TakeData, so a half-typed minute value does not get in the way of changing the type.
void CExpCDDADlg::OnFileType()
{
    m_model.SetFileType(m_wav->isChecked() ? CExpCDDAModel::kWav : CExpCDDAModel::kMp3);
    UpdateFileNames();
}

void CExpCDDADlg::OnSplit()
{
    if (TakeData())
        EnableSplitKind();
}

// The chooser edits a copy, so cancelling leaves the model as it was. A new range changes the
// security mode and the range part of the file names, hence both refreshes.
void CExpCDDADlg::OnChangeSelection()
{
    structExpSel sel = m_model.Selection();
    if (!CExpSelDlg::Choose(this, m_src, &sel))
        return;
    m_model.SetSelection(sel);
    m_selText->setText(Q(ExpSelText(&m_src, &m_model.Selection())));
    ShowSecurityMode();
    UpdateFileNames();
}

// Returns silently when there is nothing to choose: the recording is not protected, the range has
// no sealed segments, or the source is locked.
void CExpCDDADlg::OnChangeSecurity()
{
    const int mode = m_model.SecurMode();
    if (mode == ExpSecurNotProtected || mode == ExpSecurNoSealed || !m_src.IsUnlocked())
        return;
    int chosen = mode;
    if (!CExpSecurDlg::Choose(&chosen, nullptr, false, true, this))
        return;
    m_model.SetSecurMode(chosen);
    ShowSecurityMode();
}

// Offers drives or folders depending on the target kind. Cancelling keeps the target that TakeData
// has just stored.
void CExpCDDADlg::OnBrowse()
{
    if (!TakeData())
        return;
    QString chosen;
    if (m_model.Kind() == CExpCDDAModel::kBurn) {
        // A blank disc has no folder to pick: the burner's drives are the choice.
        QStringList drives;
        // Without a drive lister the list is empty and ends in the error box below.
        for (const std::string& d : m_listDrives ? m_listDrives() : std::vector<std::string>())
            drives << Q(d);
        if (drives.isEmpty()) {
            ExpBox(this, ExpBoxKind::Error, LoadStr(60525));
            return;
        }
        bool ok = false;
        // The drive in the target field is preselected. If it is not listed, indexOf gives -1 and
        // max turns that into 0, the first drive. The list is not editable, so the choice is one
        // of its entries.
        chosen = QInputDialog::getItem(this, Q(LoadStr(58714)), Q(LoadStr(58714)), drives,
            std::max(0, int(drives.indexOf(m_target->text()))), false, &ok);
        if (!ok)
            return;
    } else {
        chosen = QFileDialog::getExistingDirectory(this, Q(LoadStr(58705)), m_target->text());
        if (chosen.isEmpty())
            return;
    }
    // Model and field are set together so that they agree without another TakeData.
    m_model.SetTarget(chosen.toStdString());
    m_target->setText(chosen);
}

// Runs for the "Export" button. Each return before the base class call leaves the dialog open for
// correction.
void CExpCDDADlg::accept()
{
    m_refusalFocus = nullptr;
    if (!TakeData())
        return;
    CExpCDDAModel::Box box;
    // Lets the model ask in the middle of its checks, for instance before it creates a folder or
    // removes old tracks.
    const auto ask = [this](const CExpCDDAModel::Box& q) { return ShowBox(q); };
    if (!m_model.OnExport(ask, m_check, &box)) {
        ShowBox(box);
        // OnExport trims the target even when it refuses later, so the field is brought in line
        // with what was checked.
        m_target->setText(Q(m_model.Target()));
        return;
    }
    CDlgExt::accept();
}
