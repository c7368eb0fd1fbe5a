/*
 * Runs the options dialog on a working copy of the host's options. The constructor fills the copy
 * and builds the pages except the foot-control one, which waits for its first selection because
 * building it may connect to a device. A move in the tree asks the shown page for leave and then
 * goes to SelectPage(). Apply() has the existing pages save into the copy, and only when all agree
 * does the copy replace the application's options and get written. Page ordinals tie it together:
 * they index m_Pages, the titles and the templates, and are stored in the tree items.
 */
#include "Opt.h"

#include "DpiInfo.h"
#include "MainOpt.h"
#include "MessError.h"
#include "OptExt.h"
#include "OptFCtrl.h"
#include "OptFCtrlErr.h"
#include "OptFCtrlNo.h"
#include "OptGen.h"
#include "OptHost.h"
#include "OptHotKey.h"
#include "OptPlay.h"
#include "OptSecur.h"
#include "OptSpeed.h"
#include "OptStartup.h"
#include "STLHelper.h"
#include "StringTable.h"
#include "WaveDevs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

bool OptStringsRegistered();

namespace {
constexpr unsigned IDS_OPTIONS = 58661;
constexpr unsigned IDS_READ_ONLY = 60465;
constexpr unsigned IDS_NO_PLAY_DEVICES = 60662;
constexpr unsigned IDS_MULTI_INSTANCE = 60656;
constexpr unsigned IDS_PROF_READ_ONLY = 60194;
// Titles are consecutive from here by page ordinal: kPlay (0) loads 58505 and kNota (7) loads
// 58512. A page inserted in the enum shifts the titles after it.
constexpr unsigned IDS_PAGE_TITLE_FIRST = 58505;
constexpr int kInfoTemplate = 154;
constexpr int kHelpBase = 0x20000;
constexpr int kIconBrowse = 381;
constexpr int kIconBrowseDis = 382;

// Templates of the pages in tree order (the foot-control entry gets its page later).
constexpr int kTemplates[COpt::kPageCount] = {132, 133, 134, 135, 136, 137, 138, 139};

QString Str(unsigned id)
{
    return QString::fromStdString(LoadStr(id));
}

// Puts the keyboard focus into the page unless it is there already.
void FocusInto(QWidget* page)
{
    const QWidget* focus = QApplication::focusWidget();
    if (focus && page->isAncestorOf(focus))
        return;
    // Prefer the control that last had the focus in this page. Failing that, take the next widget
    // in the focus chain, but only if it lies inside the page; otherwise the focus stays where it
    // is.
    if (QWidget* last = page->focusWidget())
        last->setFocus();
    else if (QWidget* next = page->nextInFocusChain(); next && page->isAncestorOf(next))
        next->setFocus();
}
} // namespace

COpt::COpt(QWidget* parent, IOptHost& host, bool readOnly)
    : CDlgExt(parent), m_host(host), m_bReadOnly(readOnly), m_pOpt(std::make_unique<CMainOpt>())
{
    OptStringsRegistered();
    // Pages edit this copy, so Cancel has nothing to undo in the application's options.
    m_pOpt->CopyFrom(host.AppOptions());
    m_iconBrowse = LoadIconSmall(kIconBrowse);
    m_iconBrowseDis = LoadIconSmall(kIconBrowseDis);
    placementSection = "Options";
    SetCaption();

    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setMaximumWidth(160);
    top->addWidget(m_tree);
    m_place = new QWidget(this);
    auto* place = new QGridLayout(m_place);
    place->setContentsMargins(0, 0, 0, 0);
    // A floor for the pages' room: each page added raises it to its own size (a minimum size
    // set on the widget itself would hold the pages to it and press their rows together).
    place->setColumnMinimumWidth(0, 440);
    place->setRowMinimumHeight(0, 380);
    top->addWidget(m_place, 1);
    outer->addLayout(top, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton("OK", this);
    m_cancel = new QPushButton("Cancel", this);
    m_apply = new QPushButton("Apply", this);
    m_help = new QPushButton("Help", this);
    for (QPushButton* b : {m_ok, m_cancel, m_apply, m_help})
        buttons->addWidget(b);
    outer->addLayout(buttons);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &COpt::accept);
    connect(m_cancel, &QPushButton::clicked, this, &COpt::reject);
    connect(m_apply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(m_help, &QPushButton::clicked, this, &COpt::OnHelp);

    BuildPages();
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &COpt::OnSelectionChanged);
    // The stored ordinal may be out of range: -1 or 8 falls back to page 0.
    const int last = host.AppOptions().GetOptInt("ViewOptLastPage");
    const int first = last >= 0 && last < m_nPages ? last : 0;
    m_tree->setCurrentItem(m_Pages[size_t(first)].item);
    // setCurrentItem() normally shows the page through the signal. If the item was already current
    // no signal comes, and the page is shown here.
    if (m_nCurPage < 0)
        SelectPage(first);
    m_tree->setFocus();
    m_ok->setEnabled(!m_bReadOnly);
    m_apply->setEnabled(false);
}

COpt::~COpt()
{
    SaveLastPage();
    // The pages are also children of m_place, but Qt would delete them only after COpt's own
    // members, the working copy among them, are gone. Deleting them here keeps those alive during
    // the pages' destructors.
    for (PageEntry& e : m_Pages)
        delete e.page;
}

void COpt::SetCaption()
{
    QString caption = Str(IDS_OPTIONS);
    if (m_bReadOnly)
        caption += " " + Str(IDS_READ_ONLY);
    setWindowTitle(caption);
}

COptExt* COpt::MakePage(int ordinal)
{
    switch (ordinal) {
    case kPlay:
        // Without a playback device there is nothing to choose, so an information page takes the
        // place of the settings; BuildPages() recognizes it by its template.
        if (m_host.WaveDevs() && m_host.WaveDevs()->GetCount() > 0)
            return new COptPlay(this);
        return new COptExt(this, kInfoTemplate);
    case kSpeed: return new COptSpeed(this);
    case kStartup: return new COptStartup(this);
    case kHotKey: return new COptHotKey(this);
    case kGen: return new COptGen(this);
    case kSecur: return new COptSecur(this);
    case kNota:
        if (COptExt* page = m_host.CreateNotaPage(this))
            return page;
        return new COptExt(this, kTemplates[kNota]);
    // kFCtrl ends here on purpose: its tree entry is made without a page, and SelectPage() builds
    // that page on demand.
    default: return nullptr;
    }
}

void COpt::BuildPages()
{
    for (int i = 0; i < m_nPages; ++i) {
        COptExt* page = MakePage(i);
        const QString title = Str(IDS_PAGE_TITLE_FIRST + unsigned(i)).left(255);
        PageEntry& e = m_Pages[size_t(i)];
        e.order = kTemplates[i];
        e.item = new QTreeWidgetItem(m_tree, QStringList(title));
        e.item->setData(0, Qt::UserRole, i);
        if (!page)
            continue;
        const bool info = i == kPlay && page->TemplateId() == kInfoTemplate;
        // Comparing meta objects tests for the exact class. A cast would also accept the derived
        // pages, while only the bare COptExt that MakePage() falls back to is meant.
        const bool plain = info || (i == kNota && page->metaObject() == &COptExt::staticMetaObject);
        page->CreatePage(title, info ? Str(IDS_NO_PLAY_DEVICES) : QString(), !plain);
        AddPage(i, page);
    }
}

void COpt::AddPage(int ordinal, COptExt* page)
{
    PageEntry& e = m_Pages[size_t(ordinal)];
    e.page = page;
    e.templ = page->TemplateId();
    page->setParent(m_place);
    page->hide();
    auto* place = static_cast<QGridLayout*>(m_place->layout());
    place->addWidget(page, 0, 0);
    // The room of the largest page: the dialog keeps its size whichever page is chosen.
    page->BuildControls();
    // A hidden page takes no room in the grid, so its hint is turned into a minimum of the shared
    // cell. The minimum only grows: from 440 x 380, a page of 500 x 300 makes it 500 x 380.
    const QSize need = page->sizeHint();
    place->setColumnMinimumWidth(0, std::max(place->columnMinimumWidth(0), need.width()));
    place->setRowMinimumHeight(0, std::max(place->rowMinimumHeight(0), need.height()));
}

// Chooses one of three pages by the device status. A nonzero status gives the trouble page. Status
// 0, which also stands when no device is configured or the connection is refused, gives the
// settings page if devices were found or pedals are redirected, and the "no device" page
// otherwise.
void COpt::BuildFCtrlPage()
{
    IFootMap* map = m_host.FootMap();
    CMainOpt& o = *m_pOpt;
    int status = 0;
    const bool enabled = o.GetOptBool("FCEnable");
    const std::string name = o.GetOptStr("FCDevName");
    const int code = o.GetOptInt("FCDevMainID");
    // A code of -1 means that no device is configured, so no connection is tried.
    if (map && enabled && code != -1) {
        const int pedals = o.GetOptInt("FCNumbPedal");
        const int viewId = m_host.ViewFCtrlId();
        int viewCode = 0;
        std::string viewName;
        // If the view already holds this same device and its status is an error, that connection
        // is reported on instead of opening another. If it works, the dialog still makes its own
        // connection below, as listener 1.
        if (viewId != 0 && map->GetFCtrlInfo(viewId, &viewCode, &viewName, nullptr, nullptr)
            && IsSameFCtrl(viewCode, viewName, code, name)) {
            map->GetFCtrlStatus(viewId, &status, nullptr);
            if (status != 0)
                m_nFCtrlId = viewId;
        }
        if (status == 0) {
            m_nFCtrlId = map->ConnectFCtrl(code, name, 1, pedals);
            if (m_nFCtrlId != 0)
                map->GetFCtrlStatus(m_nFCtrlId, &status, nullptr);
        }
    }
    COptExt* page = nullptr;
    if (status == 0) {
        // The search runs at most once per dialog. The separate flag is needed because an empty
        // list is a valid result, and it stays set when the page is rebuilt.
        if (!m_bFCtrlListed && map) {
            m_FCtrlList = map->GetFoundFCtrls();
            m_bFCtrlListed = true;
        }
        if (!m_FCtrlList.empty() || m_host.PedalRedirect())
            page = new COptFCtrl(this);
        else
            page = new COptFCtrlNo(this);
    } else {
        page = new COptFCtrlErr(this);
    }
    page->CreatePage(Str(IDS_PAGE_TITLE_FIRST + kFCtrl), QString(), page->metaObject() == &COptFCtrl::staticMetaObject);
    AddPage(kFCtrl, page);
    m_tree->setFocus();
}

void COpt::SelectPage(int index)
{
    // This return must stay ahead of the override cursor, which is a stack and needs one restore
    // for each set.
    if (index < 0 || index >= m_nPages)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (index == kFCtrl && !m_Pages[kFCtrl].page)
        BuildFCtrlPage();
    // The old page is hidden before the new one is shown, since both occupy the same grid cell.
    // m_nCurPage changes last, so until then it still names the page being left.
    if (m_nCurPage >= 0 && m_nCurPage != index && m_Pages[size_t(m_nCurPage)].page)
        m_Pages[size_t(m_nCurPage)].page->ShowPage(false);
    if (COptExt* page = m_Pages[size_t(index)].page)
        page->ShowPage(true);
    m_nCurPage = index;
    QApplication::restoreOverrideCursor();
}

void COpt::OnSelectionChanged(QTreeWidgetItem* now, QTreeWidgetItem* before)
{
    if (!now)
        return;
    COptExt* shown = m_nCurPage >= 0 ? m_Pages[size_t(m_nCurPage)].page : nullptr;
    // There is no previous item on the first selection, so no page is asked then. A refusal from
    // LeavePage() cancels the move.
    if (before && shown && !shown->LeavePage(0)) {
        // The page keeps the user: the tree goes back to it.
        m_tree->blockSignals(true);
        // With signals on, going back would enter this slot again and ask the same page once more.
        m_tree->setCurrentItem(before);
        m_tree->blockSignals(false);
        if (!m_apply->hasFocus())
            FocusInto(shown);
        return;
    }
    SelectPage(now->data(0, Qt::UserRole).toInt());
}

// Moves to a page without asking the shown one for leave. Apply() needs this to reach the page
// that failed to save, whatever the current page would answer.
void COpt::SelectItemQuietly(int index)
{
    m_tree->blockSignals(true);
    m_tree->setCurrentItem(m_Pages[size_t(index)].item);
    m_tree->blockSignals(false);
    SelectPage(index);
}

void COpt::EnableApply()
{
    if (!m_bReadOnly)
        m_apply->setEnabled(true);
}

void COpt::PostShowError()
{
    // Queued, so the message box opens only after Apply() has returned and the failing page is in
    // place. With this as the context object, the call is dropped if the dialog is destroyed
    // first.
    QMetaObject::invokeMethod(
        this, [this] { m_host.MessErrBox(); }, Qt::QueuedConnection);
}

// Refuses only if the active profile is read-only both in the working copy and in the
// application's options. A profile that was just protected in this dialog can therefore still be
// saved, and so can one whose protection was just removed.
bool COpt::CheckProfileWritable()
{
    const int id = m_pOpt->GetActiveProfId();
    if (!m_pOpt->FindProfile(id) || !m_pOpt->GetReadProf(id))
        return true;
    CMainOpt& app = m_host.AppOptions();
    if (!app.FindProfile(id) || !app.GetReadProf(id))
        return true;
    const std::string name = m_pOpt->GetProfName(id);
    // Lowest byte first: id 258 becomes 02 01 00 00.
    const uint8_t idBytes[4] = {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)};
    const std::string details = CSTLHelper::HexDump(idBytes, 4, 1, 4) + " (" + name + ")";
    g_MessErr.SetError(kSiteProfReadOnly, 0, LoadStr(IDS_PROF_READ_ONLY, name.c_str()), details, kMbIconWarning);
    m_host.MessErrBox();
    return false;
}

bool COpt::Apply()
{
    if (m_bReadOnly)
        return false;
    if (!m_host.CanWriteOpt()) {
        g_MessErr.AddPoint(kSiteNoWrite);
        m_host.MessErrBox();
        return false;
    }
    if (m_host.IsMultiInstance()) {
        m_host.MessageBox(LoadStr(IDS_MULTI_INSTANCE), kMbOk | kMbIconWarning);
        return false;
    }
    COptExt* shown = m_nCurPage >= 0 ? m_Pages[size_t(m_nCurPage)].page : nullptr;
    // Only the shown page is asked, with 1 here where a change of page passes 0. On refusal the
    // focus goes into that page and nothing has been saved yet.
    if (shown && !shown->LeavePage(1)) {
        FocusInto(shown);
        return false;
    }
    if (!CheckProfileWritable())
        return false;
    // A foot-control page that was never opened is null and is skipped, so its options keep the
    // values copied at the start. If a page fails, those before it have already saved into the
    // working copy, but the application's options are still unchanged.
    for (int i = 0; i < m_nPages; ++i) {
        COptExt* page = m_Pages[size_t(i)].page;
        if (page && !page->SaveOpt()) {
            SelectItemQuietly(i);
            FocusInto(page);
            PostShowError();
            return false;
        }
    }
    for (const PageEntry& e : m_Pages)
        if (e.page)
            e.page->UpdateDefBtn();
    // From here on the new options are in force in the program. A failed write below is reported,
    // yet Apply() still returns true and OK closes the dialog.
    m_host.AppOptions().CopyFrom(*m_pOpt);
    // The live keys follow only options the dialog has accepted.
    if (auto* keys = qobject_cast<COptHotKey*>(PageAt(kHotKey)))
        keys->ApplyLiveKeys();
    if (!m_host.SaveOpt(true)) {
        g_MessErr.AddPoint(kSiteWriteFailed);
        m_host.MessErrBox();
    }
    m_bApplied = true;
    if (m_nCurPage >= 0 && m_Pages[size_t(m_nCurPage)].page)
        m_Pages[size_t(m_nCurPage)].page->AfterApply();
    m_apply->setEnabled(false);
    focusNextPrevChild(false);
    return true;
}

void COpt::accept()
{
    if (Apply())
        done(kIdOk);
}

void COpt::reject()
{
    // After a successful Apply, Cancel and Escape can no longer take the changes back, so the
    // caller gets kIdOk and knows that options changed.
    done(m_bApplied ? kIdOk : kIdCancel);
}

void COpt::OnHelp()
{
    const COptExt* page = m_nCurPage >= 0 ? m_Pages[size_t(m_nCurPage)].page : nullptr;
    // The topic is the base plus the template id. With no page shown it is that of the dialog
    // itself: 0x20000 + 130 = 131202.
    m_host.ShowHelp(kHelpBase + unsigned(page ? page->TemplateId() : kTemplate));
}

void COpt::keyPressEvent(QKeyEvent* e)
{
    // Only plain F1 opens the help; with Shift, Ctrl or Alt the key goes on to the base class.
    if (e->key() == Qt::Key_F1 && !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        OnHelp();
        return;
    }
    CDlgExt::keyPressEvent(e);
}

void COpt::closeEvent(QCloseEvent* e)
{
    SaveLastPage();
    CDlgExt::closeEvent(e);
}

void COpt::SaveLastPage()
{
    // Both closeEvent() and the destructor call this, and the flag lets only the first call store
    // the page.
    if (m_bLastPageSaved || !m_tree || !m_tree->currentItem())
        return;
    m_bLastPageSaved = true;
    // Written straight to the application's options, so the page is remembered after Cancel too.
    // In the working copy it would be lost without an Apply.
    m_host.AppOptions().SetOptInt("ViewOptLastPage", m_tree->currentItem()->data(0, Qt::UserRole).toInt());
}

void COpt::RecreateFCtrlPage()
{
    m_bFCtrlPageNew = true;
    PageEntry& e = m_Pages[kFCtrl];
    delete e.page;
    e.page = nullptr;
    e.templ = 0;
    const int current = m_nCurPage;
    // No page counts as current while the old one is gone. If another page is shown, the call
    // below just shows it again and the foot-control page is rebuilt on its next selection.
    if (current == kFCtrl)
        m_nCurPage = -1;
    SelectPage(current);
}

void COpt::PostFCtrlReload()
{
    QMetaObject::invokeMethod(
        this, [this] { RecreateFCtrlPage(); }, Qt::QueuedConnection);
}
