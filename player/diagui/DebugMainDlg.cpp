/*
 * Puts the controller of the debug options on screen. ReadEdits copies the paths and the check box
 * to the controller before it acts on them, ShowFields copies them back after it has changed them,
 * and UpdateControls then asks it which buttons are usable. The controller reaches the user
 * through the private host overrides at the end, several of which prefer a hook from DebugDlgEnv.
 * The system report runs behind CDebugSysDlg, and its failure ends in ErrorBox.
 */
#include "DebugMainDlg.h"
#include "DiagUiStrings.h"

#include "DebugSysDlg.h"
#include "DesktopOpener.h"
#include "MessError.h"
#include "STLHelper.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

QLabel* TitleBar(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet("QLabel { font-weight: bold; background: palette(mid); padding: 2px; }");
    return l;
}

QPushButton* FlatButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setFlat(true);
    return b;
}

} // namespace

// Build must come before ShowFields and UpdateControls, which use the widgets. The link gets its
// visibility here; UpdateControls can later hide it but does not show it again.
CDebugMainDlg::CDebugMainDlg(QWidget* parent, DebugDlgEnv env) : QDialog(parent), m_env(std::move(env))
{
    setWindowTitle(DiagUiText(DiagUiStr::kDebug));
    // options is dereferenced here and must not be null. m_env is declared before m_ctl, so the
    // controller is destroyed first and what it may still refer to in m_env outlives it.
    m_ctl = std::make_unique<CDebugMainCtl>(
        *m_env.options, m_env.log, static_cast<IDebugMainHost&>(*this), m_env.appDataFolder);
    Build();
    m_ctl->Init();
    m_link->setVisible(m_ctl->LinkShown());
    ShowFields();
    UpdateControls();
}

CDebugMainDlg::~CDebugMainDlg() = default;

void CDebugMainDlg::Build()
{
    auto* top = new QVBoxLayout(this);
    auto* frame = new QGroupBox(this);
    auto* grid = new QGridLayout(frame);
    const QIcon browse = style()->standardIcon(QStyle::SP_DirOpenIcon);

    grid->addWidget(TitleBar(DiagUiText(DiagUiStr::kSysInfo), frame), 0, 0, 1, 5);
    grid->addWidget(new QLabel(UiText(UiStr::kFileLabel), frame), 1, 0, Qt::AlignRight);
    m_sysEdit = new QLineEdit(frame);
    grid->addWidget(m_sysEdit, 1, 1, 1, 3);
    m_sysBrowse = new QPushButton(browse, {}, frame);
    m_sysBrowse->setToolTip(UiText(UiStr::kBrowse));
    grid->addWidget(m_sysBrowse, 1, 4);
    m_create = new QPushButton(DiagUiText(DiagUiStr::kCreateSysFile), frame);
    grid->addWidget(m_create, 2, 1, 1, 2, Qt::AlignLeft);
    m_sysOpen = FlatButton(UiText(UiStr::kOpenFolder), frame);
    m_sysView = FlatButton(UiText(UiStr::kView), frame);
    m_sysSize = new QLabel(frame);
    m_sysSize->setAlignment(Qt::AlignRight);
    grid->addWidget(m_sysOpen, 3, 1);
    grid->addWidget(m_sysView, 3, 2);
    grid->addWidget(m_sysSize, 3, 3);

    grid->addWidget(TitleBar(DiagUiText(DiagUiStr::kGeneralTrace), frame), 4, 0, 1, 5);
    m_use = new QCheckBox(DiagUiText(DiagUiStr::kStoreGeneralTrace), frame);
    grid->addWidget(m_use, 5, 1, 1, 2);
    // The target "#" leads nowhere: by default QLabel does not open links itself but emits
    // linkActivated, which is connected below.
    m_link = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(DiagUiText(DiagUiStr::kAnErrorOccurred)), frame);
    m_link->setAlignment(Qt::AlignRight);
    grid->addWidget(m_link, 5, 3, 1, 2);
    grid->addWidget(new QLabel(UiText(UiStr::kFileLabel), frame), 6, 0, Qt::AlignRight);
    m_genEdit = new QLineEdit(frame);
    grid->addWidget(m_genEdit, 6, 1, 1, 3);
    m_genBrowse = new QPushButton(browse, {}, frame);
    m_genBrowse->setToolTip(UiText(UiStr::kBrowse));
    grid->addWidget(m_genBrowse, 6, 4);
    m_genOpen = FlatButton(UiText(UiStr::kOpenFolder), frame);
    m_genView = FlatButton(UiText(UiStr::kView), frame);
    m_genSize = new QLabel(frame);
    m_genSize->setAlignment(Qt::AlignRight);
    m_clear = FlatButton(UiText(UiStr::kClear), frame);
    grid->addWidget(m_genOpen, 7, 1);
    grid->addWidget(m_genView, 7, 2);
    grid->addWidget(m_genSize, 7, 3);
    grid->addWidget(m_clear, 7, 4);
    top->addWidget(frame);

    auto* row = new QHBoxLayout;
    m_restore = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), {}, this);
    m_restore->setToolTip(UiText(UiStr::kRestoreDefault));
    row->addWidget(m_restore);
    row->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // A button with ApplyRole triggers neither accepted nor rejected of the box, so its click
    // needs a connection of its own.
    m_applyBtn = buttons->addButton(UiText(UiStr::kApply), QDialogButtonBox::ApplyRole);
    row->addWidget(buttons);
    top->addLayout(row);
    setMinimumWidth(520);

    connect(buttons, &QDialogButtonBox::accepted, this, &CDebugMainDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDebugMainDlg::reject);
    connect(m_applyBtn, &QPushButton::clicked, this, [this] {
        ReadEdits();
        m_ctl->Apply();
        UpdateControls();
    });
    connect(m_sysEdit, &QLineEdit::textChanged, this, &CDebugMainDlg::Changed);
    connect(m_genEdit, &QLineEdit::textChanged, this, &CDebugMainDlg::Changed);
    // clicked comes from the user and not from setChecked, whereas setText does emit textChanged;
    // so only the two edits depend on the m_showing guard.
    connect(m_use, &QCheckBox::clicked, this, &CDebugMainDlg::Changed);
    connect(m_sysBrowse, &QPushButton::clicked, this, [this] { Browse(m_sysEdit); });
    connect(m_genBrowse, &QPushButton::clicked, this, [this] { Browse(m_genEdit); });
    // View and Open Folder take the path straight from the edit, so they work on what is typed
    // even before Apply.
    connect(m_sysView, &QPushButton::clicked, this, [this] { m_ctl->View(m_sysEdit->text().toStdString()); });
    connect(m_genView, &QPushButton::clicked, this, [this] { m_ctl->View(m_genEdit->text().toStdString()); });
    connect(m_sysOpen, &QPushButton::clicked, this,
        [this] { m_ctl->OpenFolder(m_sysEdit->text().toStdString(), "DebugFile0"); });
    connect(m_genOpen, &QPushButton::clicked, this,
        [this] { m_ctl->OpenFolder(m_genEdit->text().toStdString(), "DebugFile1"); });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        ReadEdits();
        m_ctl->OnClear();
        UpdateControls();
    });
    connect(m_create, &QPushButton::clicked, this, [this] {
        ReadEdits();
        m_ctl->OnCreateSysTrace();
        UpdateControls();
    });
    // This goes the opposite way to the other buttons: the edits are not read first, because the
    // controller's defaults are about to be written over them.
    connect(m_restore, &QPushButton::clicked, this, [this] {
        m_ctl->RestoreDefaults();
        ShowFields();
        UpdateControls();
    });
    connect(m_link, &QLabel::linkActivated, this, [this] { m_ctl->OnErrorLink(); });
}

void CDebugMainDlg::ReadEdits()
{
    m_ctl->sysFile = m_sysEdit->text().toStdString();
    m_ctl->genFile = m_genEdit->text().toStdString();
    m_ctl->use = m_use->isChecked();
}

// setText emits textChanged, which runs Changed. Without m_showing the first setText would make
// ReadEdits copy the old path still standing in m_genEdit into genFile, and the next line would
// then show that old path instead of the new one.
void CDebugMainDlg::ShowFields()
{
    m_showing = true;
    m_sysEdit->setText(Q(m_ctl->sysFile));
    m_genEdit->setText(Q(m_ctl->genFile));
    m_use->setChecked(m_ctl->use);
    m_showing = false;
}

void CDebugMainDlg::Changed()
{
    if (m_showing)
        return;
    ReadEdits();
    m_ctl->EnableApply();
    UpdateControls();
}

// Leaves the text of the edits alone, so it can run at every keystroke without disturbing the
// cursor. The genEdit flag governs both the general path and its browse button.
void CDebugMainDlg::UpdateControls()
{
    const DebugControls c = m_ctl->Controls();
    m_sysView->setEnabled(c.viewSys);
    m_sysOpen->setEnabled(c.openSys);
    m_sysSize->setText(Q(c.sizeSys));
    m_genEdit->setEnabled(c.genEdit);
    m_genBrowse->setEnabled(c.genEdit);
    m_genView->setEnabled(c.viewGen);
    m_genOpen->setEnabled(c.openGen);
    m_genSize->setText(Q(c.sizeGen));
    m_clear->setEnabled(c.clear);
    m_restore->setEnabled(c.restore);
    m_applyBtn->setEnabled(m_ctl->ApplyEnabled());
    if (!m_ctl->LinkShown())
        m_link->hide();
}

// A save dialog, because the file need not exist yet; nothing is written here, hence no overwrite
// question. Cancel leaves the edit as it was. Setting a different text runs Changed, which is how
// the choice reaches the controller.
void CDebugMainDlg::Browse(QLineEdit* edit)
{
    const QString file = QFileDialog::getSaveFileName(
        this, {}, edit->text(), UiText(UiStr::kTextFileFilter), nullptr, QFileDialog::DontConfirmOverwrite);
    if (file.isEmpty())
        return;
    edit->setText(file);
}

// OK closes the dialog only when Apply returns true; otherwise it stays open with the entries
// kept.
void CDebugMainDlg::accept()
{
    ReadEdits();
    if (m_ctl->Apply())
        QDialog::accept();
    else
        UpdateControls();
}

// ActivationChange comes both on gaining and on losing activation, and only the gain counts. Sizes
// and buttons are asked for again then, since the files can have changed in another program
// meanwhile.
void CDebugMainDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        UpdateControls();
    QDialog::changeEvent(e);
}

void CDebugMainDlg::ErrorBox()
{
    if (m_env.errorBox)
        m_env.errorBox();
}

void CDebugMainDlg::MessageBox(const std::string& text)
{
    QMessageBox::warning(this, windowTitle(), Q(text));
}

bool CDebugMainDlg::AskYesNo(const std::string& text)
{
    if (m_env.ask)
        return m_env.ask(text);
    return QMessageBox::question(this, windowTitle(), Q(text), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// Any value other than kEditSys puts the focus on the general trace's edit.
void CDebugMainDlg::FocusEdit(int control)
{
    (control == CDebugMainCtl::kEditSys ? m_sysEdit : m_genEdit)->setFocus();
}

bool CDebugMainDlg::OpenWithDesktop(const std::string& path)
{
    if (m_env.open)
        return m_env.open(path);
    // The desktop answers when its opener ends: a refusal then is shown with the path.
    QPointer<CDebugMainDlg> self(this);
    // The callback may run after the dialog is gone, so it holds its own copy of path and a
    // QPointer, which turns null when the dialog is destroyed. The error is recorded either way;
    // only the box needs the dialog.
    DesktopOpener::Open(Q(path), [self, path](const QString& why) {
        g_MessErr.SetError(
            "T6W3KD9QZ2MV8RB", 0, FormatStr("The file \"%s\" could not be opened.", path.c_str()), why.toStdString());
        if (self)
            self->ErrorBox();
    });
    // True means only that the request was handed over; a later refusal comes through the
    // callback.
    return true;
}

void CDebugMainDlg::RunSysTrace(const std::string& file)
{
    if (!m_env.sysTrace)
        return;
    // sysTrace(file) is called here on the dialog's thread; only the job it returns runs on the
    // worker. Run does not return until that job has ended, so the controls are refreshed after
    // the report.
    CDebugSysDlg busy(this, m_env.caption, m_env.sysTrace(file));
    if (!busy.Run())
        ErrorBox();
    UpdateControls();
}
