/*
 * Owns the toolbar records and treats a main bar and its companion as a pair: both maps use the
 * main bar's resource id as key. SetTables has to come before AddBar, because loading a layout
 * needs the code and default tables. AddBar makes the records, CreateBar gives them windows, and
 * showing or locking then reaches both bars. The context menu starts from a bar id instead, finds
 * the main bar by it and toggles state through the same methods.
 */
#include "ToolBarMgr.h"

#include "CustomDlg.h"
#include "DpiInfo.h"
#include "ImageSet.h"
#include "MenuBarState.h"
#include "MenuSystem.h"
#include "StringTable.h"
#include "ToolBarDocking.h"
#include "ToolBarEx2.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <algorithm>
#include <iterator>

void CToolBarMgr::Clear()
{
    m_bars.clear();
    m_paired.clear();
}

// The spans only refer to the caller's arrays, which must live as long as the manager uses them.
void CToolBarMgr::SetTables(
    std::span<const CmdCode> codes, std::span<const DefaultLayout> layouts, std::span<const int> excluded)
{
    m_codes = codes;
    m_layouts = layouts;
    m_excluded = excluded;
}

IToolBarStore& CToolBarMgr::Store()
{
    return m_store ? *m_store : m_profileStore;
}

// A negative index, as separators have, gives an empty icon before either source is asked.
QIcon CToolBarMgr::ImageOf(int resourceId, int imageIndex) const
{
    if (imageIndex < 0)
        return {};
    if (m_images)
        return m_images(resourceId, imageIndex);
    return StripImage(resourceId, imageIndex, CDpiInfo().GetImageSize().width());
}

// False means that a resource had no items. If it was the companion's, the main bar is already
// registered and stays so.
bool CToolBarMgr::AddBar(int resourceId, int barId, const std::string& displayName, const std::string& profile,
    const CTipMap* tips, bool lockable, int normalStrip, int disabledStrip, int menuBarIndex,
    const std::string& companionName, const std::string& companionProfile, int companionBarId, int companionResourceId,
    int companionNormalStrip)
{
    const std::vector<int> excluded(m_excluded.begin(), m_excluded.end());
    auto bar = std::make_unique<CToolBarItem>(profile, this, lockable);
    if (!bar->InitFromResource(
            resourceId, barId, displayName, tips, excluded, normalStrip, disabledStrip, menuBarIndex))
        return false;
    bar->LoadUserLayout();
    // Read now, because the move on the next line leaves bar null.
    const bool locked = bar->IsLocked();
    m_bars[resourceId] = std::move(bar);
    if (companionProfile.empty())
        return true;
    auto companion = std::make_unique<CToolBarItem>(companionProfile, this, lockable);
    if (!companion->InitFromResource(
            companionResourceId, companionBarId, companionName, tips, excluded, companionNormalStrip, 0, -1))
        return false;
    // A companion loads no stored layout: it shows all its buttons and follows the main bar's
    // lock. The list must be filled before SetLocked, which saves it.
    companion->ShowAllButtons();
    companion->SetLocked(locked);
    m_paired[resourceId] = std::move(companion);
    return true;
}

CToolBarItem* CToolBarMgr::GetBar(int resourceId) const
{
    auto it = m_bars.find(resourceId);
    return it == m_bars.end() ? nullptr : it->second.get();
}

CToolBarItem* CToolBarMgr::GetPairedBar(int resourceId) const
{
    auto it = m_paired.find(resourceId);
    return it == m_paired.end() ? nullptr : it->second.get();
}

// A null window detaches both bars and counts as success. A companion window without a companion
// record gives false, though by then the main bar is attached.
bool CToolBarMgr::CreateBar(int resourceId, QMainWindow* frame, CToolBarEx2* window, CToolBarEx2* companion)
{
    CToolBarItem* bar = GetBar(resourceId);
    if (!bar)
        return false;
    CToolBarItem* paired = GetPairedBar(resourceId);
    if (!window) {
        bar->Create(nullptr, nullptr);
        if (paired)
            paired->Create(nullptr, nullptr);
        return true;
    }
    if (!bar->Create(frame, window))
        return false;
    if (!companion)
        return true;
    return paired && paired->Create(frame, companion);
}

void CToolBarMgr::ShowBar(int resourceId, bool show)
{
    CToolBarItem* bar = GetBar(resourceId);
    if (!bar || !bar->Window())
        return;
    bar->Show(show);
    CToolBarItem* paired = GetPairedBar(resourceId);
    if (!paired)
        return;
    paired->Show(show);
    // With both bars shown the row may be too narrow for them, so the companion's place is checked
    // last. Hiding needs no such check.
    if (show)
        RedockBarIfWrapped(qobject_cast<QMainWindow*>(bar->Window()->parentWidget()), bar->Window(), paired->Window());
}

void CToolBarMgr::SetBarLocked(int resourceId, bool locked)
{
    if (CToolBarItem* bar = GetBar(resourceId))
        bar->SetLocked(locked);
    if (CToolBarItem* paired = GetPairedBar(resourceId))
        paired->SetLocked(locked);
}

void CToolBarMgr::AddCmdImage(int resourceId, int cmd, int styleBits)
{
    if (CToolBarItem* bar = GetBar(resourceId))
        bar->AddDropDown(cmd, styleBits);
}

void CToolBarMgr::SetColorMenuName(int resourceId, const std::string& name)
{
    if (CToolBarItem* bar = GetBar(resourceId))
        bar->SetColorMenuName(name);
}

// Appends to out and leaves companions aside. A copy still points to the same window and manager,
// so calling SetLocked or Show on it would act on the real toolbar.
void CToolBarMgr::CopyBars(std::vector<CToolBarItem>& out) const
{
    for (const auto& [id, bar] : m_bars)
        out.push_back(*bar);
}

void CToolBarMgr::CopyBackBars(const std::vector<CToolBarItem>& copies)
{
    for (const CToolBarItem& copy : copies) {
        CToolBarItem* bar = GetBar(copy.ResourceId());
        if (!bar)
            continue;
        // The list goes first, since SetLocked saves the layout with whatever current holds.
        bar->current = copy.current;
        // The plain flag is needed here: IsLocked on the copy would ask the shared window and lose
        // the edited value.
        bar->SetLocked(copy.LockedFlag());
        bar->Show(copy.VisibleFlag());
        // SetLocked returns without saving for a bar that is not lockable, so the list is saved
        // here in any case.
        bar->SaveLayout();
        bar->ApplyButtons();
    }
}

// Option names carry a prefix: a table profile Main matches Toolbar-Main. Without a match the
// caller's list is emptied, so no old commands remain in it.
bool CToolBarMgr::GetDefaultLayout(const std::string& optionName, std::vector<int>* cmds) const
{
    for (const DefaultLayout& l : m_layouts) {
        if (optionName == std::string("Toolbar-") + l.profile) {
            if (cmds)
                cmds->assign(l.cmds.begin(), l.cmds.end());
            return true;
        }
    }
    if (cmds)
        cmds->clear();
    return false;
}

// Maps 0 to 0, so separators need no table entry, and gives -1 for an unknown command. With no
// table even 0 gives -1.
int CToolBarMgr::CmdToCode(int cmd) const
{
    if (m_codes.empty())
        return -1;
    if (cmd == 0)
        return 0;
    auto it = std::find_if(m_codes.begin(), m_codes.end(), [&](const CmdCode& c) { return c.cmd == cmd; });
    return it == m_codes.end() ? -1 : it->code;
}

// The reverse of CmdToCode, with the same rules for 0 and -1. LoadLayout takes a negative result
// as a sign to drop the stored list.
int CToolBarMgr::CodeToCmd(int code) const
{
    if (m_codes.empty())
        return -1;
    if (code == 0)
        return 0;
    auto it = std::find_if(m_codes.begin(), m_codes.end(), [&](const CmdCode& c) { return c.code == code; });
    return it == m_codes.end() ? -1 : it->cmd;
}

void CToolBarMgr::ShowCustomizeDialog(const std::string& profile)
{
    CCustomDlg dlg(this, nullptr);
    dlg.requestedProfile = profile;
    dlg.DoModal();
}

namespace {
const StrTableEntry kMenuStrings[] = {
    {60511, "%s Menu bar", "Barre de menus %s"},
    {60529, "%s Toolbar", "Barre d'outils %s"},
    {60530, "Lock %s Toolbar", "Verrouiller la barre d'outils %s"},
    {60531, "Customize...", "Personnaliser..."},
};
// Initialising this constant registers the strings that BarText looks up by id.
const bool kMenuStringsRegistered = RegisterStringTable(kMenuStrings, std::size(kMenuStrings));

// Puts the display name in place of %s: for a bar named Main, id 60530 gives "Lock Main Toolbar"
// in English.
QString BarText(unsigned id, const CToolBarItem& bar)
{
    return QString::fromUtf8(FindStr(id)).replace("%s", QString::fromStdString(bar.DisplayName()));
}
} // namespace

CToolBarItem* CToolBarMgr::BarOfId(int barId) const
{
    // A record's bar id is 0 until it is set, so 0 must not match one.
    if (barId == 0)
        return nullptr;
    for (const auto& [id, bar] : m_bars)
        if (bar->BarId() == barId)
            return bar.get();
    return nullptr;
}

bool CToolBarMgr::BuildBarContextMenu(int barId, QMenu* menu)
{
    (void)kMenuStringsRegistered;
    CToolBarItem* bar = BarOfId(barId);
    if (!bar || !menu)
        return false;
    auto add = [menu](const QString& text, int item, bool checked) {
        QAction* a = menu->addAction(text);
        // RunBarContextItem gets this number back from the chosen action.
        a->setData(item);
        a->setCheckable(item != kItemCustomize);
        a->setChecked(checked);
    };
    // A negative index means that the toolbar has no menu bar to switch.
    if (bar->MenuBarIndex() >= 0)
        add(BarText(60511, *bar), kItemMenuBar, IsMenuBarShown(Store(), bar->MenuBarIndex()));
    add(BarText(60529, *bar), kItemToolbar, bar->IsVisible());
    menu->addSeparator();
    add(BarText(60530, *bar), kItemLock, bar->IsLocked());
    add(BarText(60531, *bar), kItemCustomize, false);
    return true;
}

// Each toggle flips the state as it is now, not the check mark the menu showed when it was built.
void CToolBarMgr::RunBarContextItem(int barId, int item)
{
    CToolBarItem* bar = BarOfId(barId);
    if (!bar)
        return;
    QMainWindow* frame = bar->Window() ? qobject_cast<QMainWindow*>(bar->Window()->parentWidget()) : nullptr;
    switch (item) {
    case kItemMenuBar:
        ShowMenuBar(Store(), bar->MenuBarIndex(), frame, !IsMenuBarShown(Store(), bar->MenuBarIndex()));
        break;
    case kItemToolbar: ShowBar(bar->ResourceId(), !bar->IsVisible()); break;
    case kItemLock: SetBarLocked(bar->ResourceId(), !bar->IsLocked()); break;
    case kItemCustomize: ShowCustomizeDialog(bar->ProfileName()); break;
    default: break;
    }
}

void CToolBarMgr::OnBarContextMenu(int barId, const QPoint& globalPos)
{
    QMenu menu;
    if (!BuildBarContextMenu(barId, &menu))
        return;
    // exec returns null when the menu is closed without a choice, and then nothing runs.
    if (QAction* chosen = menu.exec(globalPos))
        RunBarContextItem(barId, chosen->data().toInt());
}

void CToolBarMgr::AttachMenuButton(
    int resourceId, QMainWindow* frame, CFrameState* state, std::function<uint32_t()> color, int itemId, int cmd)
{
    CToolBarItem* bar = GetBar(resourceId);
    CToolBarItem* companion = GetPairedBar(resourceId);
    // The menu hangs on the companion's first command, so its window must be attached and its list
    // filled before this call; otherwise nothing happens.
    if (!bar || !companion || !companion->Window() || !frame || companion->current.empty())
        return;
    // The filler below holds a share of this object, which keeps it alive for as long as the
    // toolbar keeps the filler.
    auto menus = std::make_shared<CMenuSystem>(state);
    const QString colorName = QString::fromStdString(bar->ColorMenuName());
    // The filler may run after the frame is gone; the guarded pointer is then null and the menu
    // stays empty.
    QPointer<QMainWindow> owner(frame);
    // color is called at each opening, so the submenu gets the colour of that moment; without a
    // function it gets 0.
    companion->Window()->SetCommandMenu(companion->current.front(), [=](QMenu* menu) {
        if (owner)
            menus->BuildPopup(owner->menuBar(), menu, colorName, color ? color() : 0, itemId, cmd);
    });
}

void CToolBarMgr::ShowMenuPopup(int resourceId, QMainWindow* window, CFrameState* state, const QPoint& globalPos,
    uint32_t color, int itemId, int cmd)
{
    CToolBarItem* bar = GetBar(resourceId);
    if (!bar || !bar->Window() || !window)
        return;
    // QMainWindow makes an empty menu bar when it has none, so the list has to be tested before
    // front() is used.
    const QList<QAction*> items = window->menuBar()->actions();
    if (items.isEmpty() || !items.front()->menu())
        return;
    // exec blocks until the popup closes, so the menu system and the popup can live on the stack.
    CMenuSystem menus(state);
    QMenu popup;
    menus.BuildPopup(window->menuBar(), &popup, QString::fromStdString(bar->ColorMenuName()), color, itemId, cmd);
    popup.exec(globalPos);
}
