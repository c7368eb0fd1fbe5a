/*
 * Edits the start-up choices as members that mirror the controls, loaded by ReadOpt and stored by
 * SaveOpt. Clicks, typing and browsing mark the page modified, and LeavePage then reads the
 * controls back and checks the file name. SaveOpt itself checks nothing and writes the members as
 * they stand, so it relies on that earlier read.
 */
#include "OptStartup.h"

#include "FileDlgExt.h"
#include "FolderUtil.h"
#include "MainOpt.h"
#include "MainOptFolders.h"
#include "Opt.h"
#include "OptHost.h"
#include "PathUtil.h"
#include "STLHelper.h"
#include "StringTable.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

COptStartup::COptStartup(COpt* owner) : COptExt(owner, kTemplate) { }

void COptStartup::InitPage()
{
    auto* view = new QGroupBox("View", this);
    auto* vl = new QVBoxLayout(view);
    m_min = new QCheckBox("Minimize when program starts", view);
    vl->addWidget(m_min);
    auto* load = new QGroupBox("Load a file when program starts", this);
    auto* ll = new QVBoxLayout(load);
    m_loadLast = new QCheckBox("Last-used file", load);
    m_loadThis = new QCheckBox("This file:", load);
    ll->addWidget(m_loadLast);
    auto* row = new QHBoxLayout;
    m_file = new QLineEdit(load);
    m_browse = new QToolButton(load);
    SetTip(m_browse, 58426);
    row->addWidget(m_loadThis);
    row->addWidget(m_file, 1);
    row->addWidget(m_browse);
    ll->addLayout(row);
    auto* action = new QGroupBox("Action", this);
    auto* al = new QVBoxLayout(action);
    m_play = new QCheckBox("Start playback", action);
    al->addWidget(m_play);
    for (QGroupBox* g : {view, load, action})
        Body()->addWidget(g);
    Body()->addStretch(1);
    // These two boxes get their own handler instead of a plain MarkModified, because each can
    // clear the other and the state of the file edit depends on them.
    connect(m_loadLast, &QCheckBox::clicked, this, [this] { OnLoadChoice(true); });
    connect(m_loadThis, &QCheckBox::clicked, this, [this] { OnLoadChoice(false); });
    for (QCheckBox* c : {m_min, m_play})
        connect(c, &QCheckBox::clicked, this, [this] { MarkModified(); });
    connect(m_file, &QLineEdit::textEdited, this, [this] { MarkModified(); });
    connect(m_browse, &QToolButton::clicked, this, &COptStartup::Browse);
}

void COptStartup::ReadOpt()
{
    m_suMin = Opt().GetOptBool("SUMin");
    m_suPlay = Opt().GetOptBool("SUPlay");
    m_suLoadLast = Opt().GetOptBool("SULoadLast");
    m_suLoadThis = Opt().GetOptBool("SULoadThis");
    m_loadFile = Opt().GetOptStr("SULoadFile");
}

// InitPage creates all the controls together, so testing one pointer tells whether any of them
// exist.
bool COptStartup::ReadControls()
{
    if (!m_min)
        return true;
    m_suMin = m_min->isChecked();
    m_suPlay = m_play->isChecked();
    m_suLoadLast = m_loadLast->isChecked();
    m_suLoadThis = m_loadThis->isChecked();
    m_loadFile = m_file->text().toStdString();
    return true;
}

void COptStartup::WriteControls()
{
    if (!m_min)
        return;
    m_min->setChecked(m_suMin);
    m_play->setChecked(m_suPlay);
    m_loadLast->setChecked(m_suLoadLast);
    m_loadThis->setChecked(m_suLoadThis);
    m_file->setText(QString::fromStdString(m_loadFile));
}

// Clears the other box only when both are now checked. With "Last-used file" on, a click on "This
// file:" passes last = false, so the first is cleared. Unchecking a box leaves both off, which is
// allowed.
void COptStartup::OnLoadChoice(bool last)
{
    ReadControls();
    if (m_suLoadLast && m_suLoadThis) {
        (last ? m_suLoadThis : m_suLoadLast) = 0;
        (last ? m_loadThis : m_loadLast)->setChecked(false);
    }
    MarkModified();
    // Must follow the exclusion above, since it enables the edit and the button by m_suLoadThis.
    UpdateCtrls();
}

void COptStartup::UpdateCtrls()
{
    if (!m_file)
        return;
    m_file->setEnabled(m_suLoadThis);
    m_browse->setEnabled(m_suLoadThis);
    m_browse->setIcon(Owner()->BrowseIcon(m_suLoadThis));
}

void COptStartup::Browse()
{
    // Brings the typed file name into m_loadFile, so the dialog starts from what the edit shows
    // and not from the value last loaded.
    ReadControls();
    CFileDlgExt dlg(true, QString(), QString::fromStdString(m_loadFile), "HVK files (*.hvk);;All files (*)", this);
    dlg.SetPrivRegPath("Open");
    dlg.setDirectory(QString::fromStdString(GetDefaultFolder(Opt())));
    if (dlg.exec() != QDialog::Accepted)
        return;
    m_loadFile = dlg.GetFilePath();
    // The folder is remembered at once, whatever becomes of the start-up values.
    Opt().SetOptStr("FoldLastUse", SplitPath(m_loadFile).FolderBs);
    // Setting the edit's text from code emits no textEdited signal, so the page is marked here.
    MarkModified();
    m_file->setText(QString::fromStdString(m_loadFile));
}

// Decides whether the user may leave. The file is checked only if it is to be loaded, is not empty
// and was not already accepted as missing.
bool COptStartup::LeavePage(int)
{
    if (!IsModified())
        return true;
    if (!ReadControls())
        return false;
    if (!m_suLoadThis || m_loadFile.empty() || StrCompareNoCase(m_loadFile, m_accepted.c_str()) == 0)
        return true;
    std::string found;
    // The search may return another path than the one typed; the member and the edit both take it,
    // so that the file found is what gets saved.
    if (FindFileByTypes(m_loadFile, FTM_HVK, &found)) {
        m_loadFile = found;
        m_file->setText(QString::fromStdString(found));
        return true;
    }
    // Yes keeps the name although the file is missing. Any other answer keeps the user on the
    // page, with the focus in the edit.
    if (Host().MessageBox(LoadStr(IDS_FILE_MISSING, m_loadFile.c_str()), kMbYesNo | kMbIconWarning) != kIdYes) {
        m_file->setFocus();
        return false;
    }
    // Remembers the accepted name so that the question is not repeated on the next leave. Only the
    // latest one is held, so typing a different missing name asks again.
    m_accepted = m_loadFile;
    return true;
}

bool COptStartup::SaveOpt()
{
    if (!IsModified())
        return true;
    Opt().SetOptBool("SUMin", m_suMin);
    Opt().SetOptBool("SUPlay", m_suPlay);
    Opt().SetOptBool("SULoadLast", m_suLoadLast);
    Opt().SetOptBool("SULoadThis", m_suLoadThis);
    // The name is stored even when "This file:" is off, so it is still there when the choice is
    // switched on later.
    Opt().SetOptStr("SULoadFile", m_loadFile);
    ClearModified();
    return true;
}

// The switches are ints, and the bool casts make any nonzero value equal to true. For the file
// name, a StrCompareNoCase result of 0 counts as equal.
bool COptStartup::IsDefault()
{
    CMainOpt& o = Opt();
    return bool(m_suMin) == o.DefOptBool("SUMin") && bool(m_suPlay) == o.DefOptBool("SUPlay")
        && bool(m_suLoadLast) == o.DefOptBool("SULoadLast") && bool(m_suLoadThis) == o.DefOptBool("SULoadThis")
        && StrCompareNoCase(m_loadFile, o.DefOptStr("SULoadFile").c_str()) == 0;
}

void COptStartup::RestoreDefaults()
{
    CMainOpt& o = Opt();
    m_suMin = o.DefOptBool("SUMin");
    m_suPlay = o.DefOptBool("SUPlay");
    m_suLoadLast = o.DefOptBool("SULoadLast");
    m_suLoadThis = o.DefOptBool("SULoadThis");
    m_loadFile = o.DefOptStr("SULoadFile");
    COptExt::RestoreDefaults();
}
