/*
 * Explains why the configured foot control fails and lets the user drop it. InitPage asks the foot
 * map for the status and connection error of the owner's device id and keeps a combined error in
 * m_err, which OnDetails passes on for the error box. GiveUp writes straight to the working copy,
 * as the page has no SaveOpt of its own, and then asks the owner for a reload.
 */
#include "OptFCtrlErr.h"

#include "EditLink.h"
#include "FootMap.h"
#include "MainOpt.h"
#include "Opt.h"
#include "OptHost.h"
#include "STLHelper.h"
#include "StringTable.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Texts of the statuses 1-4; every other status is a read error.
constexpr unsigned kStatusTexts[] = {58654, 58655, 58656, 58657};
constexpr unsigned IDS_READ_ERROR = 58658;
} // namespace

COptFCtrlErr::COptFCtrlErr(COpt* owner) : COptExt(owner, kTemplate), m_err(1) { }

void COptFCtrlErr::InitPage()
{
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    Body()->addWidget(m_status);
    m_device = new QLineEdit(this);
    m_device->setReadOnly(true);
    Body()->addWidget(m_device);
    auto* details = new QPushButton("Details...", this);
    Body()->addWidget(details, 0, Qt::AlignRight);
    auto* other = new QPushButton("I will use another foot control.", this);
    auto* none = new QPushButton("I will not use a foot control.", this);
    auto* unsure = new QPushButton("I am not sure why the foot control doesn't work.", this);
    for (QPushButton* b : {other, none, unsure})
        Body()->addWidget(b);
    auto* link = new CEditLink(this);
    link->setText("Using a Foot Control");
    link->SetNotifyMsg(1040);
    Body()->addWidget(link);
    Body()->addStretch(1);
    connect(details, &QPushButton::clicked, this, &COptFCtrlErr::OnDetails);
    connect(other, &QPushButton::clicked, this, [this] { GiveUp(false); });
    connect(none, &QPushButton::clicked, this, [this] { GiveUp(true); });
    connect(unsure, &QPushButton::clicked, this, [this] { Host().ShowHelp(kHelpTopic); });
    connect(link, &CEditLink::linkClicked, this, [this] { Host().ShowHelp(kHelpTopic); });

    IFootMap* map = Host().FootMap();
    const int id = Owner()->m_nFCtrlId;
    // Stays -1 without a foot map, which selects the read-error text below.
    int status = -1;
    CMessError connErr(1);
    if (map)
        map->GetFCtrlStatus(id, &status, &connErr);
    // Status 3 takes entry 2, text 58656; 0 or 5 falls outside the table and gives 58658.
    const unsigned textId = status >= 1 && status <= 4 ? kStatusTexts[status - 1] : IDS_READ_ERROR;
    const std::string text = LoadStr(textId);
    m_status->setText(QString::fromStdString(text));
    m_err.SetFrom(connErr);
    m_err.AddPoint(kSiteTrouble);
    m_err.SetText(text + "\r\n\r\n" + connErr.GetText());
    std::string name;
    if (map)
        map->GetFCtrlInfo(id, nullptr, &name, nullptr, nullptr);
    m_device->setText(QString::fromStdString(name));
}

void COptFCtrlErr::OnDetails()
{
    // MessErrBox takes no argument, so the error is handed over in the global g_MessErr.
    g_MessErr.SetFrom(m_err);
    Host().MessErrBox();
}

void COptFCtrlErr::GiveUp(bool noFootControl)
{
    COpt* owner = Owner();
    if (IFootMap* map = Host().FootMap())
        map->DisconnectFCtrl(owner->m_nFCtrlId, 0);
    if (Host().ViewFCtrlId() == owner->m_nFCtrlId)
        Host().ViewFCtrlId() = 0;
    // Cleared after the disconnect and the comparison, which both need the old id.
    owner->m_nFCtrlId = 0;
    CMainOpt& o = Opt();
    o.SetOptStr("FCDevName", "");
    o.SetOptInt("FCDevMainID", -1);
    // FCEnable is left as it is for a user who will use another device.
    if (noFootControl)
        o.SetOptBool("FCEnable", false);
    owner->PostFCtrlReload();
}
