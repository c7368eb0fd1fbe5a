/*
 * Keeps the record of one toolbar: m_buttons holds what its resource offers, current what it
 * shows. InitFromResource fills the first and sets the default list, LoadUserLayout may then
 * replace that list, and Create pushes the result into a window. Layouts pass through the manager
 * as codes, while visibility goes to the application profile. While a frame carries the window,
 * IsVisible takes the window's state back into the record.
 */
#include "ToolBarItem.h"

#include "AppProfile.h"
#include "DpiInfo.h"
#include "StringTable.h"
#include "TipMap.h"
#include "ToolBarEx2.h"
#include "ToolBarMgr.h"
#include "ToolBarResources.h"

#include <QMainWindow>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace {
// An id of 0, which buttons get when there is no tip map, gives an empty text.
std::string Str(int id)
{
    const char* s = id > 0 ? FindStr(static_cast<unsigned>(id)) : nullptr;
    return s ? s : "";
}
} // namespace

// Padding grows with the residual scale, and level 1 adds a quarter of the image on top. For a 16
// by 16 image at scale 1.0 on another level, the padding is 6.4, cut to 6; the minimums of 7 and 6
// then give 23 by 22.
QSize ToolBarButtonSize(const CDpiInfo& dpi)
{
    const QSize img = dpi.GetImageSize();
    const float r = dpi.GetResidualScale();
    const float w = static_cast<float>(img.width()), h = static_cast<float>(img.height());
    float padX = r * 0.4f * w + (r - 1.0f) * w;
    float padY = r * 0.4f * h + (r - 1.0f) * h;
    if (dpi.GetLevel() == 1) {
        padX = 0.25f * w + 1.25f * padX;
        padY = 0.25f * h + 1.25f * padY;
    }
    return {img.width() + std::max(7, static_cast<int>(padX)), img.height() + std::max(6, static_cast<int>(padY))};
}

CToolBarItem::CToolBarItem(const std::string& profile, CToolBarMgr* mgr, bool lockable)
    : m_lockable(lockable), m_mgr(mgr), m_profile(profile), m_dockSection("Toolbars\\" + profile)
{ }

bool CToolBarItem::InitFromResource(int resourceId, int barId, const std::string& displayName, const CTipMap* tips,
    const std::vector<int>& excluded, int normalStrip, int disabledStrip, int menuBarIndex)
{
    m_displayName = displayName;
    m_tips = tips;
    const std::span<const int> items = ToolBarResourceItems(resourceId);
    if (items.empty())
        return false;
    m_normalStrip = normalStrip;
    m_disabledStrip = disabledStrip;
    m_menuBarIndex = menuBarIndex;
    m_resourceId = resourceId;
    m_barId = barId;
    const CDpiInfo dpi;
    m_imageSize = dpi.GetImageSize();
    m_buttonSize = ToolBarButtonSize(dpi);
    m_buttons.clear();
    int image = 0;
    for (int cmd : items) {
        if (cmd != 0 && std::find(excluded.begin(), excluded.end(), cmd) != excluded.end()) {
            // With items 10, 11, 12 and 11 excluded, 10 gets image 0 and 12 gets image 2.
            // Separators take no image number.
            ++image; // the strip still holds its picture
            continue;
        }
        if (cmd == 0)
            m_buttons.push_back({0, -1, 0, 0});
        else
            m_buttons.push_back(
                {cmd, image++, tips ? tips->GetTipIdFromCmd(cmd) : 0, tips ? tips->GetDescIdFromCmd(cmd) : 0});
    }
    // Passing true matters: with false, SetLocked would save a lockable bar's layout before
    // LoadUserLayout has read the stored one.
    RestoreDefault(true);
    ReadDockVisible();
    return true;
}

QMainWindow* CToolBarItem::DockFrame() const
{
    return m_window ? qobject_cast<QMainWindow*>(m_window->parentWidget()) : nullptr;
}

bool CToolBarItem::Create(QMainWindow* frame, CToolBarEx2* window)
{
    m_window = window;
    if (!window)
        return true;
    window->setObjectName(QString::fromStdString(m_profile));
    window->setProperty("barId", m_barId);
    window->setIconSize(m_imageSize);
    window->SetLocked(m_locked);
    window->setWindowTitle(QString::fromStdString(m_displayName));
    // A window that is already the frame's child keeps its place; only a foreign one is docked at
    // the top.
    if (frame && window->parentWidget() != frame)
        frame->addToolBar(Qt::TopToolBarArea, window);
    window->setVisible(m_visible);
    return ApplyButtons();
}

// Fixed sizes and popup modes belong to the button widgets, which SetButtonList creates anew, so
// they must be set again after each rebuild. Run this after changing current while a window is
// attached.
bool CToolBarItem::ApplyButtons()
{
    if (!m_window)
        return true;
    const bool ok = m_window->SetButtonList(*this, current);
    for (QAction* a : m_window->actions()) {
        auto* button = qobject_cast<QToolButton*>(m_window->widgetForAction(a));
        if (!button)
            continue;
        button->setFixedSize(m_buttonSize);
        const int cmd = a->data().toInt();
        // This comes after SetButtonList, so for a command that also has a menu filler it replaces
        // the instant popup mode.
        if (std::any_of(m_dropDowns.begin(), m_dropDowns.end(), [&](auto& d) { return d.first == cmd; }))
            button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    return ok;
}

// Without a frame only the flag changes and is saved; Create applies it to the window later.
void CToolBarItem::Show(bool show)
{
    if (m_window && DockFrame())
        m_window->setVisible(show);
    m_visible = show;
    SaveDockVisible();
}

bool CToolBarItem::IsVisible()
{
    // isHidden tells whether the bar itself was hidden. isVisible would also say no while the
    // frame is not on screen.
    if (m_window && DockFrame())
        m_visible = !m_window->isHidden();
    return m_visible;
}

void CToolBarItem::SetLocked(bool locked)
{
    if (!m_lockable)
        return;
    if (m_window)
        m_window->SetLocked(locked);
    m_locked = locked;
    // The lock flag sits in the layout's header, so this writes the current button list too; set
    // current first if both change.
    SaveLayout();
}

bool CToolBarItem::IsLocked()
{
    if (m_lockable && m_window)
        m_locked = m_window->IsLocked();
    return m_locked;
}

// Turns stored codes into commands and drops those the toolbar lacks, with a separator that would
// be left over. If X is gone, A 0 X 0 B becomes A 0 B, X 0 A becomes A, and A 0 X becomes A. A
// list of fewer than three elements is returned as it is stored.
int CToolBarItem::LoadLayout(bool fromDefaults, std::vector<int32_t>& out) const
{
    std::vector<int32_t> stored;
    if (fromDefaults) {
        std::vector<int> cmds;
        if (m_mgr && m_mgr->GetDefaultLayout(OptionName(), &cmds)) {
            // Default commands become codes too, so both sources pass through the same checks
            // below.
            stored = {kLayoutVersion, 1};
            for (int c : cmds)
                stored.push_back(m_mgr->CmdToCode(c));
        }
    } else if (m_mgr) {
        m_mgr->Store().ReadArray(OptionName(), stored);
    }
    out.clear();
    if (stored.size() < 3) {
        out = stored;
        return static_cast<int>(out.size());
    }
    out = {stored[0], stored[1]};
    for (size_t i = 2; i < stored.size(); ++i) {
        const int cmd = m_mgr ? m_mgr->CodeToCmd(stored[i]) : -1;
        if (cmd < 0) {
            out.resize(2); // an unknown code spoils the whole list
            return 2;
        }
        if (cmd == 0 || FindButton(cmd)) {
            out.push_back(cmd);
            continue;
        }
        // A command this toolbar no longer carries: drop it without doubling separators.
        const bool nextIsSep = i + 1 < stored.size() && stored[i + 1] == 0;
        if (out.size() == 2 && nextIsSep)
            ++i;
        else if (out.size() > 2 && out.back() == 0 && nextIsSep)
            ++i;
        else if (i + 1 == stored.size() && out.size() > 2 && out.back() == 0)
            out.pop_back();
    }
    return static_cast<int>(out.size());
}

void CToolBarItem::LoadUserLayout()
{
    std::vector<int32_t> l;
    // The count is tested first, so l[0] is read only when it exists. On return the default list
    // from InitFromResource stays in use.
    if (LoadLayout(false, l) <= 2 || l[0] != kLayoutVersion)
        return;
    // A bar that cannot be locked by the user counts as locked, whatever was stored.
    m_locked = m_lockable ? l[1] != 0 : true;
    current.assign(l.begin() + 2, l.end());
}

std::vector<int> CToolBarItem::DefaultLayoutCmds() const
{
    std::vector<int> cmds;
    if (m_mgr)
        m_mgr->GetDefaultLayout(OptionName(), &cmds);
    return cmds;
}

void CToolBarItem::RestoreDefault(bool keepState)
{
    if (!keepState) {
        SetLocked(true);
        m_visible = true;
    }
    // This changes the record only; SaveLayout stores the new list and ApplyButtons shows it.
    current = DefaultLayoutCmds();
}

// Writes version, lock flag, then codes: a locked bar with codes 5 and 7 around a separator gives
// 1, 1, 5, 0, 7. A command without a code is written as -1, which makes LoadLayout reject the
// whole list.
void CToolBarItem::SaveLayout()
{
    if (!m_mgr)
        return;
    std::vector<int32_t> v = {kLayoutVersion, m_locked ? 1 : 0};
    for (int c : current)
        v.push_back(m_mgr->CmdToCode(c));
    m_mgr->Store().WriteArray(OptionName(), v);
}

void CToolBarItem::ShowAllButtons()
{
    current.clear();
    for (const Button& b : m_buttons)
        current.push_back(b.cmd);
}

// Fills the list from the resource's buttons, where RestoreDefault would take the default layout
// table.
void CToolBarItem::ResetPaired()
{
    SetLocked(true);
    m_visible = true;
    ShowAllButtons();
}

// Removes leading, trailing and doubled separators: 0 5 0 0 7 0 becomes 5 0 7.
void CToolBarItem::NormalizeSeparators(std::vector<int>& cmds)
{
    std::vector<int> out;
    for (int c : cmds)
        if (c != 0 || (!out.empty() && out.back() != 0))
            out.push_back(c);
    while (!out.empty() && out.back() == 0)
        out.pop_back();
    cmds = std::move(out);
}

// Judges the list passed in, not current, so an edited list can be tested before it is taken over.
// A hidden bar, or an unlocked one that is lockable, is never in the default state.
bool CToolBarItem::IsDefaultState(const std::vector<int>& cmds)
{
    if ((m_lockable && !IsLocked()) || !IsVisible())
        return false;
    return cmds == DefaultLayoutCmds();
}

// The flag has two places: the summary section when no bars are counted there, else the section
// whose BarID matches. The id must therefore be set before this runs. If no section matches, the
// bar counts as visible.
void CToolBarItem::ReadDockVisible()
{
    m_visible = true;
    if (m_dockSection.empty())
        return;
    const std::string summary = m_dockSection + "-Summary";
    const int bars = CAppProfile::GetProfileInt(summary, "Bars", 0);
    if (bars < 1) {
        m_visible = CAppProfile::GetProfileInt(summary, "Visible", 1) != 0;
        return;
    }
    for (int i = 0; i < bars; ++i) {
        const std::string section = m_dockSection + "-Bar" + std::to_string(i);
        if (CAppProfile::GetProfileInt(section, "BarID", 0) == m_barId) {
            m_visible = CAppProfile::GetProfileInt(section, "Visible", 1) != 0;
            return;
        }
    }
}

// Follows the same search as ReadDockVisible, so the value lands where it will be read. When bars
// are counted but none has this id, nothing is written.
void CToolBarItem::SaveDockVisible() const
{
    if (m_dockSection.empty())
        return;
    const std::string summary = m_dockSection + "-Summary";
    const int bars = CAppProfile::GetProfileInt(summary, "Bars", 0);
    if (bars < 1) {
        CAppProfile::WriteProfileInt(summary, "Visible", m_visible ? 1 : 0);
        return;
    }
    for (int i = 0; i < bars; ++i) {
        const std::string section = m_dockSection + "-Bar" + std::to_string(i);
        if (CAppProfile::GetProfileInt(section, "BarID", 0) == m_barId) {
            CAppProfile::WriteProfileInt(section, "Visible", m_visible ? 1 : 0);
            return;
        }
    }
}

const CToolBarItem::Button* CToolBarItem::FindButton(int cmd) const
{
    // Separators are in m_buttons with command 0, so without this test 0 would find the first of
    // them.
    if (cmd == 0)
        return nullptr;
    for (const Button& b : m_buttons)
        if (b.cmd == cmd)
            return &b;
    return nullptr;
}

std::string CToolBarItem::GetTipText(int cmd) const
{
    const Button* b = FindButton(cmd);
    return b ? Str(b->tipId) : std::string();
}

std::string CToolBarItem::GetDescText(int cmd) const
{
    const Button* b = FindButton(cmd);
    return b ? Str(b->descId) : std::string();
}

std::string CToolBarItem::ToolTipOf(int cmd) const
{
    const char* tip = m_tips ? m_tips->GetTip(cmd) : nullptr;
    // A missing or empty tip in the map falls back to the string id taken at InitFromResource.
    return tip && *tip ? std::string(tip) : GetTipText(cmd);
}

// Gives -1 for an unknown command, for which the manager's ImageOf returns an empty icon.
int CToolBarItem::GetImageIndex(int cmd) const
{
    const Button* b = FindButton(cmd);
    return b ? b->image : -1;
}

QIcon CToolBarItem::GetButtonIcon(int cmd) const
{
    const Button* b = FindButton(cmd);
    return b && m_mgr ? m_mgr->ImageOf(m_resourceId, b->image) : QIcon();
}

bool CToolBarItem::HasCommand(int cmd) const
{
    return cmd == 0 || FindButton(cmd);
}

bool CToolBarItem::IsCommandShown(int cmd) const
{
    return cmd == 0 || std::find(current.begin(), current.end(), cmd) != current.end();
}

int CToolBarItem::GetCurrentCmd(int index) const
{
    if (index < 0 || index >= static_cast<int>(current.size()) || index >= static_cast<int>(m_buttons.size()))
        return -1;
    return m_buttons[index].cmd;
}

// The first entry for a command wins; a repeat with other style bits is ignored. The arrow appears
// at the next ApplyButtons.
void CToolBarItem::AddDropDown(int cmd, int styleBits)
{
    if (std::none_of(m_dropDowns.begin(), m_dropDowns.end(), [&](auto& d) { return d.first == cmd; }))
        m_dropDowns.emplace_back(cmd, styleBits);
}
