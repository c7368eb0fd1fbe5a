/*
 * Lets the user edit a private copy of the general page's advanced values. The constructor builds
 * the form, fills it from the copy and then sets the enabled state; the radio buttons change the
 * folder mode through SetMode. The folder and proxy values are read from the widgets only in
 * accept, which may refuse and keep the dialog open. Associating files acts at once through the
 * supplied callback and does not depend on OK.
 */
#include "GenAdvDlg.h"

#include "BrowseFolder.h"
#include "MainOpt.h"
#include "MessError.h"
#include "Opt.h"
#include "OptExt.h"
#include "PathUtil.h"
#include "STLHelper.h"
#include "StringTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

bool OptStringsRegistered();

namespace {

constexpr unsigned IDS_BROWSE = 58426;
constexpr unsigned IDS_SELECT_TEMP = 60487;
constexpr unsigned IDS_ASK_CREATE_LATER = 60556;
constexpr unsigned IDS_DONE = 60572;
constexpr unsigned IDS_NO_PERMISSION = 60582;
constexpr unsigned IDS_FOLDER_EMPTY = 60826;

constexpr uint32_t kMbOkCancel = 0x01;
constexpr uint32_t kMbIconInfo = 0x40;
constexpr uint32_t kErrAccessDenied = 5;

// The third column is the French text as UTF-8 bytes, null where the table has none.
const StrTableEntry kGenAdvStrings[] = {
    {60487, "Select the folder for temporary files:", nullptr},
    {60572, "The operation completed successfully.", "L'op\xC3\xA9ration a r\xC3\xA9ussi."},
    {60582, "You don't have permission to change the parameter \"%s\".", nullptr},
    {60826, "The folder cannot be empty.", "Le dossier ne peut pas \xC3\xAAtre vide."},
};
const bool kGenAdvRegistered = RegisterStringTable(kGenAdvStrings, std::size(kGenAdvStrings));

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

CGenAdv::CGenAdv(QWidget* parent, IOptHost& host, const GenAdvValues& values, std::function<bool()> associate)
    : QDialog(parent), m_host(host), m_values(values), m_associate(std::move(associate))
{
    (void)kGenAdvRegistered;
    OptStringsRegistered();
    setWindowTitle("Advanced General Settings");
    // The widgets must exist before the values are put into them, and UpdateMode comes last
    // because it reads the mode and touches the folder field and its button.
    BuildForm();
    m_systemFolder->setText(Q(GetTempFolder()));
    m_folder->setText(Q(m_values.foldTempThis));
    (m_values.foldTempType == 1 ? m_this : m_system)->setChecked(true);
    m_proxy->setChecked(m_values.useIeProxy != 0);
    if (m_host.AppOptions().GetOptBool("ViewShowTips"))
        m_browse->setToolTip(Q(LoadStr(IDS_BROWSE)));
    UpdateMode();
}

void CGenAdv::BuildForm()
{
    auto* l = new QVBoxLayout(this);
    auto* temp = new QGroupBox("Folder for temporary files", this);
    auto* g = new QGridLayout(temp);
    m_system = new QRadioButton("Default system setting:", temp);
    m_systemFolder = new QLineEdit(temp);
    m_systemFolder->setReadOnly(true);
    m_this = new QRadioButton("This folder:", temp);
    m_folder = new QLineEdit(temp);
    m_browse = new QToolButton(temp);
    g->addWidget(m_system, 0, 0);
    // Spans two columns so that it ends level with the browse button in the row below.
    g->addWidget(m_systemFolder, 0, 1, 1, 2);
    g->addWidget(m_this, 1, 0);
    g->addWidget(m_folder, 1, 1);
    g->addWidget(m_browse, 1, 2);
    g->setColumnStretch(1, 1);
    l->addWidget(temp);
    m_proxy = new QCheckBox("Use the system's proxy settings", this);
    l->addWidget(m_proxy);
    m_assoc = new QPushButton("Associate program with HVK files", this);
    l->addWidget(m_assoc, 0, Qt::AlignLeft);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    l->addWidget(box);
    setMinimumWidth(460);

    // The clicked signal, unlike toggled, does not fire on setChecked. The constructor's initial
    // choice therefore leaves foldTempType as it came in, and the constructor has to call
    // UpdateMode itself.
    connect(m_system, &QRadioButton::clicked, this, [this] { SetMode(0); });
    connect(m_this, &QRadioButton::clicked, this, [this] { SetMode(1); });
    connect(m_browse, &QToolButton::clicked, this, &CGenAdv::Browse);
    connect(m_assoc, &QPushButton::clicked, this, &CGenAdv::Associate);
    connect(box, &QDialogButtonBox::accepted, this, &CGenAdv::accept);
    connect(box, &QDialogButtonBox::rejected, this, &CGenAdv::reject);
}

void CGenAdv::SetMode(int mode)
{
    // Written at once, while the folder and proxy values wait for accept; after Cancel the copy
    // may already differ from what was passed in.
    m_values.foldTempType = mode;
    UpdateMode();
}

void CGenAdv::UpdateMode()
{
    const bool own = m_values.foldTempType == 1;
    m_folder->setEnabled(own);
    m_browse->setEnabled(own);
    m_browse->setIcon(BrowseIcon(own));
}

// The options dialog's folder icon when the dialog was opened from one of its pages.
QIcon CGenAdv::BrowseIcon(bool enabled) const
{
    // Any other parent, or a page without an owner, gets the style's standard icon instead.
    if (const auto* page = dynamic_cast<const COptExt*>(parentWidget()); page && page->Owner())
        return QIcon(page->Owner()->BrowseIcon(enabled));
    return style()->standardIcon(QStyle::SP_DirOpenIcon);
}

void CGenAdv::Browse()
{
    std::string folder = m_folder->text().toStdString();
    // The folder dialog needs a place to start.
    if (folder.empty())
        folder = GetTempFolder();
    // The string serves as both starting folder and result; when the call returns false the edit
    // field keeps its text.
    if (BrowseFolder(this, LoadStr(IDS_SELECT_TEMP), folder, true))
        m_folder->setText(Q(folder));
}

void CGenAdv::Associate()
{
    // Cleared first so that the code tested below belongs to this attempt and not to an earlier
    // error.
    g_MessErr.Clear();
    // Qt stacks override cursors, so set and restore must stay paired; the restore comes before
    // any message box opens.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A missing callback counts as a failure.
    const bool ok = m_associate && m_associate();
    QApplication::restoreOverrideCursor();
    if (ok) {
        m_host.MessageBox(LoadStr(IDS_DONE), kMbOk | kMbIconInfo);
        return;
    }
    g_MessErr.AddPoint("KYN4G9A0MM3D4Q7");
    // Only code 5 gets the permission text, with the button's caption filled in, and the warning
    // type; other failures keep the text already recorded.
    if (g_MessErr.GetCode() == kErrAccessDenied) {
        g_MessErr.SetText(LoadStr(IDS_NO_PERMISSION, m_assoc->text().toStdString().c_str()));
        g_MessErr.SetMsgType(kMbIconWarning);
    }
    m_host.MessErrBox();
}

void CGenAdv::accept()
{
    // The trimmed text goes back into the field, so the user sees what is stored, and a field of
    // blanks counts as empty.
    const QString folder = m_folder->text().trimmed();
    m_folder->setText(folder);
    const std::string path = folder.toStdString();
    // With the system folder chosen nothing is checked, yet the typed path is still stored below,
    // even when empty.
    if (m_values.foldTempType == 1) {
        if (path.empty()) {
            m_host.MessageBox(LoadStr(IDS_FOLDER_EMPTY), kMbOk);
            m_folder->setFocus();
            return;
        }
        // A missing folder is asked about once: when tempAsked already holds D:\Tmp, entering
        // d:\tmp passes without a question.
        if (!FolderExists(path) && StrCompareNoCase(path, m_values.tempAsked.c_str()) != 0) {
            const int answer
                = m_host.MessageBox(LoadStr(IDS_ASK_CREATE_LATER, path.c_str()), kMbIconWarning | kMbOkCancel);
            if (answer != kIdOk) {
                m_folder->setFocus();
                return;
            }
            // The folder is not created here; the path and the flag only record that the user
            // agreed to it.
            m_values.tempAsked = path;
            m_values.tempCreate = 1;
        }
    }
    m_values.foldTempThis = path;
    m_values.useIeProxy = m_proxy->isChecked() ? 1 : 0;
    QDialog::accept();
}
