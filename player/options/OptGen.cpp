/*
 * Edits the general options: default folder, minimize mode, windows shown automatically and what
 * happens on opening a file. ReadOpt fills the members from the working copy, WriteControls and
 * ReadControls move them to and from the controls, and SaveOpt stores them again. A missing
 * default folder is handled in two steps: LeavePage asks whether to create it and remembers the
 * answer, and SaveOpt creates it. The settings of the advanced dialog stay in m_adv and are
 * loaded, compared and saved together with the page's own.
 */
#include "OptGen.h"

#include "BrowseFolder.h"
#include "FolderUtil.h"
#include "MainOpt.h"
#include "MainOptFolders.h"
#include "MessError.h"
#include "Opt.h"
#include "PathUtil.h"
#include "STLHelper.h"
#include "StringTable.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr unsigned IDS_SELECT_FOLDER = 60488;
constexpr unsigned IDS_ASK_CREATE_LATER = 60556;
constexpr unsigned IDS_CANNOT_CREATE = 60557;
constexpr unsigned IDS_ASK_CREATE_NOW = 60558;

} // namespace

COptGen::COptGen(COpt* owner) : COptExt(owner, kTemplate) { }

void COptGen::InitPage()
{
    auto* fold = new QGroupBox("Default folder", this);
    auto* fl = new QVBoxLayout(fold);
    m_lastUsed = new QRadioButton("Last-used folder", fold);
    m_thisFolder = new QRadioButton("This folder:", fold);
    fl->addWidget(m_lastUsed);
    auto* row = new QHBoxLayout;
    m_folder = new QLineEdit(fold);
    m_browse = new QToolButton(fold);
    SetTip(m_browse, 58426);
    row->addWidget(m_thisFolder);
    row->addWidget(m_folder, 1);
    row->addWidget(m_browse);
    fl->addLayout(row);
    auto* minBox = new QGroupBox("Minimize to", this);
    auto* ml = new QVBoxLayout(minBox);
    m_minGroup = new QButtonGroup(this);
    const char* minTexts[] = {"Task Bar (normal behavior)", "SystemTray", "Thin View"};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(minTexts[i], minBox);
        // The button id is the MinMode value itself, 0 to 2, so reordering the texts would change
        // the meaning of stored options.
        m_minGroup->addButton(r, i);
        ml->addWidget(r);
    }
    auto* show = new QGroupBox("Automatically show", this);
    auto* sl = new QVBoxLayout(show);
    m_fnote = new QCheckBox("File notes window", show);
    m_book = new QCheckBox("Bookmarks window", show);
    m_video = new QCheckBox("Video window", show);
    for (QCheckBox* c : {m_fnote, m_book, m_video})
        sl->addWidget(c);
    m_online = new QCheckBox("Always open file in listen-only mode", this);
    m_verify = new QCheckBox("Verify signature after opening a file", this);
    m_noMess = new QCheckBox("Suppress message if verification is successful", this);
    auto* adv = new QPushButton("Advanced...", this);
    for (QWidget* w : std::initializer_list<QWidget*> {fold, minBox, show, m_online, m_verify, m_noMess})
        Body()->addWidget(w);
    Body()->addWidget(adv, 0, Qt::AlignRight);
    Body()->addStretch(1);

    // These three change which other controls are enabled, so they need a full read and update;
    // the ones below just mark the page.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*> {m_lastUsed, m_thisFolder, m_verify})
        connect(b, &QAbstractButton::clicked, this, [this] { OnCtrlChanged(); });
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*> {m_fnote, m_book, m_video, m_online, m_noMess})
        connect(b, &QAbstractButton::clicked, this, [this] { MarkModified(); });
    connect(m_minGroup, &QButtonGroup::idClicked, this, [this] { MarkModified(); });
    // textEdited ignores setText, so filling the edit from the members does not count as a change.
    connect(m_folder, &QLineEdit::textEdited, this, [this] { MarkModified(); });
    connect(m_browse, &QToolButton::clicked, this, &COptGen::Browse);
    connect(adv, &QPushButton::clicked, this, &COptGen::Advanced);
}

void COptGen::ReadOpt()
{
    CMainOpt& o = Opt();
    // Must run before the two temporary-folder options are read, or the members would keep the
    // dropped folder.
    GetTempFolder(o); // drops a chosen temporary folder that is no longer valid
    m_adv.foldTempType = o.GetOptInt("FoldTempType");
    m_adv.foldTempThis = o.GetOptStr("FoldTempThis");
    m_adv.tempAsked.clear();
    m_adv.tempCreate = 0;
    m_foldDefThis = o.GetOptStr("FoldDefThis");
    m_defAsked.clear();
    m_defCreate = 0;
    m_foldDefType = o.GetOptInt("FoldDefType");
    m_bookAutoShow = o.GetOptBool("BookAutoShow");
    m_fnoteAutoShow = o.GetOptBool("FNoteAutoShow");
    m_autoVideo = o.GetOptBool("ViewAutoVideo");
    m_minMode = o.GetOptInt("MinMode");
    m_onlineOpen = o.GetOptBool("OnlineOpen");
    m_verifyOpen = o.GetOptBool("SignVerifyOpenFile");
    m_verifyNoMess = o.GetOptBool("SignVerifyNoMess");
    m_adv.useIeProxy = o.GetOptBool("IFileUseIEProxy");
}

bool COptGen::ReadControls()
{
    if (!m_folder)
        return true;
    m_foldDefType = m_thisFolder->isChecked() ? 1 : 0;
    m_foldDefThis = m_folder->text().toStdString();
    // checkedId is -1 when no button is checked, and that is taken as mode 0.
    m_minMode = std::max(0, m_minGroup->checkedId());
    m_fnoteAutoShow = m_fnote->isChecked();
    m_bookAutoShow = m_book->isChecked();
    m_autoVideo = m_video->isChecked();
    m_onlineOpen = m_online->isChecked();
    m_verifyOpen = m_verify->isChecked();
    m_verifyNoMess = m_noMess->isChecked();
    return true;
}

void COptGen::WriteControls()
{
    if (!m_folder)
        return;
    (m_foldDefType == 1 ? m_thisFolder : m_lastUsed)->setChecked(true);
    m_folder->setText(QString::fromStdString(m_foldDefThis));
    // A mode outside 0 to 2 has no button: with a stored 7 the first load checks none, and the
    // next ReadControls turns it into 0.
    if (QAbstractButton* b = m_minGroup->button(m_minMode))
        b->setChecked(true);
    m_fnote->setChecked(m_fnoteAutoShow);
    m_book->setChecked(m_bookAutoShow);
    m_video->setChecked(m_autoVideo);
    m_online->setChecked(m_onlineOpen);
    m_verify->setChecked(m_verifyOpen);
    m_noMess->setChecked(m_verifyNoMess);
}

void COptGen::UpdateCtrls()
{
    if (!m_folder)
        return;
    const bool thisFolder = m_foldDefType == 1;
    m_folder->setEnabled(thisFolder);
    m_browse->setEnabled(thisFolder);
    m_browse->setIcon(Owner()->BrowseIcon(thisFolder));
    m_noMess->setEnabled(m_verifyOpen);
}

void COptGen::Browse()
{
    // Picks up edits that are not in the members yet; otherwise WriteControls below would put the
    // old values back over them.
    ReadControls();
    std::string folder = m_foldDefThis;
    if (!BrowseFolder(this, LoadStr(IDS_SELECT_FOLDER), folder, true))
        return;
    m_foldDefThis = folder;
    MarkModified();
    WriteControls();
    UpdateCtrls();
}

void COptGen::Advanced()
{
    if (Host().RunGenAdv(this, m_adv))
        MarkModified();
}

// Returns false to keep the user on the page. Asks about a default folder that does not exist and
// records the answer for SaveOpt; nothing is created here.
bool COptGen::LeavePage(int)
{
    if (!ReadControls())
        return false;
    m_foldDefThis = TrimSpace(m_foldDefThis);
    if (m_folder)
        m_folder->setText(QString::fromStdString(m_foldDefThis));
    const QWidget* focus = QApplication::focusWidget();
    // Focus on OK or Apply is taken as the sign that saving follows, which selects the wording of
    // the question.
    const bool closing = focus && (focus == Owner()->ApplyButton() || focus == Owner()->OkButton());
    // No question for the last-used folder, an empty path, an existing folder or the path asked
    // about last. After No to D:\New, leaving with d:\new is accepted quietly, while a missing
    // D:\Other is asked about.
    if (m_foldDefType != 1 || m_foldDefThis.empty() || FolderExists(m_foldDefThis)
        || StrCompareNoCase(m_foldDefThis, m_defAsked.c_str()) == 0)
        return true;
    const unsigned ask = closing ? IDS_ASK_CREATE_NOW : IDS_ASK_CREATE_LATER;
    const int answer = Host().MessageBox(LoadStr(ask, m_foldDefThis.c_str()), kMbYesNoCancel | kMbIconWarning);
    // Any answer but Yes or No keeps the page open and records nothing, so the next attempt asks
    // again.
    if (answer != kIdYes && answer != kIdNo) {
        if (m_folder)
            m_folder->setFocus();
        return false;
    }
    m_defAsked = m_foldDefThis;
    m_defCreate = answer == kIdYes;
    // SaveOpt skips an unmodified page, so without this a Yes for a path stored earlier would not
    // create the folder.
    if (m_defCreate)
        MarkModified();
    return true;
}

// Creates a folder the user agreed to, and returns true as well when there is nothing to do. On
// failure the reason is left in g_MessErr, together with the caller's site, and no message is
// shown here.
bool COptGen::CreateAsked(const std::string& folder, int create, const char* site, bool focusEdit)
{
    if (!create || folder.empty() || FolderExists(folder))
        return true;
    CMessError err;
    if (CreateFolder(folder, nullptr, &err))
        return true;
    g_MessErr.SetFrom(err);
    g_MessErr.SetText(LoadStr(IDS_CANNOT_CREATE, folder.c_str()) + "\r\n" + err.GetText());
    g_MessErr.AddPoint(site);
    if (focusEdit && m_folder)
        m_folder->setFocus();
    return false;
}

bool COptGen::SaveOpt()
{
    if (!IsModified())
        return true;
    // Both folders come before the first SetOpt call: on failure the working copy is unchanged and
    // the page stays modified, so saving can be repeated. A temporary folder already made by then
    // passes as existing on the next try.
    if (m_adv.foldTempType == 1 && !CreateAsked(m_adv.foldTempThis, m_adv.tempCreate, kSiteTempFolder, false))
        return false;
    if (!CreateAsked(m_foldDefThis, m_defCreate, kSiteDefFolder, true))
        return false;
    CMainOpt& o = Opt();
    o.SetOptInt("FoldTempType", m_adv.foldTempType);
    o.SetOptStr("FoldTempThis", m_adv.foldTempThis);
    o.SetOptStr("FoldDefThis", m_foldDefThis);
    o.SetOptInt("FoldDefType", m_foldDefType);
    o.SetOptBool("BookAutoShow", m_bookAutoShow);
    o.SetOptBool("FNoteAutoShow", m_fnoteAutoShow);
    o.SetOptBool("ViewAutoVideo", m_autoVideo);
    o.SetOptInt("MinMode", m_minMode);
    o.SetOptBool("OnlineOpen", m_onlineOpen);
    o.SetOptBool("SignVerifyOpenFile", m_verifyOpen);
    o.SetOptBool("SignVerifyNoMess", m_verifyNoMess);
    o.SetOptBool("IFileUseIEProxy", m_adv.useIeProxy);
    ClearModified();
    return true;
}

bool COptGen::IsDefault()
{
    CMainOpt& o = Opt();
    // Paths are compared without regard to case. The switch that suppresses the message counts
    // while verification is on; with verification off its check box is disabled and its value is
    // ignored here.
    return m_adv.foldTempType == o.DefOptInt("FoldTempType") && m_foldDefType == o.DefOptInt("FoldDefType")
        && m_minMode == o.DefOptInt("MinMode") && bool(m_bookAutoShow) == o.DefOptBool("BookAutoShow")
        && bool(m_fnoteAutoShow) == o.DefOptBool("FNoteAutoShow") && bool(m_autoVideo) == o.DefOptBool("ViewAutoVideo")
        && bool(m_onlineOpen) == o.DefOptBool("OnlineOpen") && bool(m_verifyOpen) == o.DefOptBool("SignVerifyOpenFile")
        && bool(m_adv.useIeProxy) == o.DefOptBool("IFileUseIEProxy")
        && StrCompareNoCase(m_adv.foldTempThis, o.DefOptStr("FoldTempThis").c_str()) == 0
        && StrCompareNoCase(m_foldDefThis, o.DefOptStr("FoldDefThis").c_str()) == 0
        && (!m_verifyOpen || bool(m_verifyNoMess) == o.DefOptBool("SignVerifyNoMess"));
}

void COptGen::RestoreDefaults()
{
    CMainOpt& o = Opt();
    m_adv.foldTempType = o.DefOptInt("FoldTempType");
    m_adv.foldTempThis = o.DefOptStr("FoldTempThis");
    m_adv.useIeProxy = o.DefOptBool("IFileUseIEProxy");
    m_foldDefThis = o.DefOptStr("FoldDefThis");
    m_foldDefType = o.DefOptInt("FoldDefType");
    m_bookAutoShow = o.DefOptBool("BookAutoShow");
    m_fnoteAutoShow = o.DefOptBool("FNoteAutoShow");
    m_autoVideo = o.DefOptBool("ViewAutoVideo");
    m_minMode = o.DefOptInt("MinMode");
    m_onlineOpen = o.DefOptBool("OnlineOpen");
    m_verifyOpen = o.DefOptBool("SignVerifyOpenFile");
    m_verifyNoMess = o.DefOptBool("SignVerifyNoMess");
    // The base call writes the new members to the controls and marks the page, so it has to be
    // last.
    COptExt::RestoreDefaults();
}
