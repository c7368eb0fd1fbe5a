/*
 * Tells the user that no foot control was found and offers a help link. There are no settings to
 * read or save, yet the page can become modified when it is shown.
 */
#include "OptFCtrlNo.h"

#include "EditLink.h"
#include "Opt.h"
#include "OptHost.h"
#include "STLHelper.h"

#include <QLabel>
#include <QVBoxLayout>

COptFCtrlNo::COptFCtrlNo(COpt* owner) : COptExt(owner, kTemplate) { }

void COptFCtrlNo::InitPage()
{
    auto* text = new QLabel(QString::fromStdString(FormatStr(
                                "%s has not found any foot controls on your computer.", Host().ProductName().c_str())),
        this);
    text->setObjectName("noFootControl");
    text->setWordWrap(true);
    Body()->addWidget(text);
    auto* more = new QLabel("Connect a foot control and open this page again, or read more about foot controls:", this);
    more->setWordWrap(true);
    Body()->addWidget(more);
    // One link: a second one with the same text and topic would only repeat it.
    auto* link = new CEditLink(this);
    link->setText("Using a Foot Control");
    link->SetNotifyMsg(1040);
    connect(link, &CEditLink::linkClicked, this, [this] { Host().ShowHelp(kHelpTopic); });
    Body()->addWidget(link);
    Body()->addStretch(1);
}

void COptFCtrlNo::OnShowPage(bool show)
{
    // COptFCtrl uses the same owner flag; clearing it here means the page is marked once, which
    // makes Apply available.
    if (show && Owner()->m_bFCtrlPageNew) {
        Owner()->m_bFCtrlPageNew = false;
        MarkModified();
    }
}
