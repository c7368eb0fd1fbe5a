/*
 * Builds the common frame of an options page and moves its data between the dialog's working
 * options, the page's members and its controls. The first ShowPage builds the controls, reads the
 * options into the members and writes them to the controls. Later changes pass through
 * MarkModified, which tells the owner that there is something to apply.
 */
#include "OptExt.h"

#include "DpiInfo.h"
#include "MainOpt.h"
#include "Opt.h"
#include "OptEditRead.h"
#include "OptHost.h"
#include "STLHelper.h"
#include "StringTable.h"
#include "TitleStatic.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kIconRestore = 387;
constexpr int kIconAtDefaults = 388;
} // namespace

COptExt::COptExt(COpt* owner, int templateId) : QWidget(nullptr), m_pOwner(owner), m_templateId(templateId) { }

void COptExt::CreatePage(const QString& title, const QString& info, bool withDefaults)
{
    m_strTitle = title;
    m_strInfo = info;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    m_title = new CTitleStatic(this);
    m_title->CreateTitle(QRect(0, 0, 200, 24), this, CTitleStatic::kInsetLeft, title, nullptr);
    m_title->setMinimumHeight(24);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    head->addWidget(m_title, 1);
    if (withDefaults) {
        m_defBtn = new QToolButton(this);
        m_defBtn->setObjectName("restoreDefaults");
        m_defBtn->setIcon(LoadIconSmall(kIconAtDefaults));
        SetTip(m_defBtn, IDS_RESTORE_DEFAULT);
        m_defBtn->setEnabled(false);
        connect(m_defBtn, &QToolButton::clicked, this, [this] { RestoreDefaults(); });
        head->addWidget(m_defBtn);
    }
    outer->addLayout(head);
    if (!info.isEmpty()) {
        m_info = new QLabel(info, this);
        m_info->setWordWrap(true);
        outer->addWidget(m_info);
    }
    m_body = new QVBoxLayout;
    outer->addLayout(m_body, 1);
}

CMainOpt& COptExt::Opt() const
{
    return m_pOwner->WorkOpt();
}

CMainOpt& COptExt::AppOpt() const
{
    return m_pOwner->Host().AppOptions();
}

IOptHost& COptExt::Host() const
{
    return m_pOwner->Host();
}

// An override sets its members to the defaults first and calls this last, because the members are
// written to the controls here.
void COptExt::RestoreDefaults()
{
    // The button is about to be disabled: the focus moves on first.
    focusNextPrevChild(false);
    // MarkModified enables the button and sets the restore icon, so the disabling below has to
    // come after it.
    MarkModified();
    if (m_defBtn) {
        m_defBtn->setEnabled(false);
        m_defBtn->setIcon(LoadIconSmall(kIconAtDefaults));
    }
    UpdateCtrls();
    WriteControls();
}

void COptExt::MarkModified()
{
    if (m_defBtn) {
        m_defBtn->setEnabled(true);
        m_defBtn->setIcon(LoadIconSmall(kIconRestore));
    }
    // The owner is told on the first change; further ones are silent until ClearModified resets
    // the flag.
    if (!m_bModified) {
        m_bModified = true;
        m_pOwner->EnableApply();
    }
}

void COptExt::OnCtrlChanged()
{
    MarkModified();
    // UpdateCtrls decides from the members, so the controls are read first.
    ReadControls();
    UpdateCtrls();
}

void COptExt::UpdateDefBtn()
{
    if (!m_defBtn)
        return;
    const bool d = IsDefault();
    m_defBtn->setIcon(LoadIconSmall(d ? kIconAtDefaults : kIconRestore));
    m_defBtn->setEnabled(!d);
}

void COptExt::BuildControls()
{
    if (m_bInited)
        return;
    InitPage();
    m_bInited = true;
}

void COptExt::ShowPage(bool show)
{
    // Options are read on the first showing, so switching between pages keeps edits that are not
    // saved yet.
    if (show && !m_bLoaded) {
        BuildControls();
        ReadOpt();
        UpdateDefBtn();
        WriteControls();
        UpdateCtrls();
        m_bLoaded = true;
    }
    // Runs after loading, so an override may call MarkModified without UpdateDefBtn undoing the
    // button state.
    OnShowPage(show);
    setVisible(show);
}

bool COptExt::ReadDouble(QLineEdit* edit, double low, double high, double& value)
{
    return ReadEditDouble(Host(), edit, low, high, value);
}

void COptExt::SetDouble(QLineEdit* edit, double value)
{
    SetEditDouble(edit, value);
}

void COptExt::SetTip(QWidget* control, unsigned strId) const
{
    if (AppOpt().GetOptBool("ViewShowTips"))
        control->setToolTip(QString::fromStdString(LoadStr(strId)));
}
