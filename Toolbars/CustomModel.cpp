/*
 * Edits copies of the manager's toolbars and writes them back after each change. Open makes the
 * copies, SelectBar picks one and splits its commands into a current and an available list, and
 * the moves change those lists and the selections. ApplyCurrentList then carries the current list
 * into the copy and the copies into the manager. Close must come last to store the choice and
 * repair emptied toolbars. Command 0 stands for a separator throughout.
 */
#include "CustomModel.h"

#include "ToolBarDocking.h"
#include "ToolBarEx2.h"
#include "ToolBarMgr.h"

#include <QMainWindow>
#include <algorithm>

namespace {
const char* const kSeparatorText = "Separator";
}

CCustomModel::CCustomModel(CToolBarMgr* mgr) : m_mgr(mgr) { }

// Sorting happens before the pick because m_selected is an index into the sorted copies. A name
// that matches none, such as one of a toolbar no longer there, falls back to the first; without
// toolbars the pick is -1.
void CCustomModel::Open(const std::string& requestedProfile)
{
    m_copies.clear();
    m_mgr->CopyBars(m_copies);
    std::stable_sort(m_copies.begin(), m_copies.end(),
        [](const CToolBarItem& a, const CToolBarItem& b) { return a.DisplayName() < b.DisplayName(); });
    const std::string wanted
        = requestedProfile.empty() ? m_mgr->Store().ReadText(kLastBarOption, "") : requestedProfile;
    int pick = m_copies.empty() ? -1 : 0;
    for (size_t i = 0; i < m_copies.size(); ++i) {
        if (m_copies[i].ProfileName() == wanted)
            pick = static_cast<int>(i);
        m_copies[i].ApplyButtons();
    }
    SelectBar(pick);
}

void CCustomModel::SelectBar(int index)
{
    // An index out of range becomes -1, for which CurrentCopy gives null; the editing methods do
    // nothing then.
    m_selected = index >= 0 && index < static_cast<int>(m_copies.size()) ? index : -1;
    FillLists();
}

// The pointer leads into m_copies, so it must not be kept across Open.
CToolBarItem* CCustomModel::CurrentCopy()
{
    return m_selected >= 0 ? &m_copies[m_selected] : nullptr;
}

std::string CCustomModel::EntryText(int cmd) const
{
    if (cmd == 0 || m_selected < 0)
        return kSeparatorText;
    return m_copies[m_selected].GetTipText(cmd);
}

// Everything is reset before the early return, so without a toolbar both lists are empty and no
// companion is left over from the previous one.
void CCustomModel::FillLists()
{
    m_current.clear();
    m_available.clear();
    currentActive = true;
    m_companion = nullptr;
    currentSel = availableSel = -1;
    CToolBarItem* copy = CurrentCopy();
    if (!copy)
        return;
    m_companion = m_mgr->GetPairedBar(copy->ResourceId());
    // The separator is always entry 0 of the available list, and RemoveFromCurrent counts on that.
    m_available.push_back(0);
    m_current = copy->current;
    // Buttons 10, 11 and 12 with a current list of 11 leave 0, 10, 12 available, in button order.
    for (const CToolBarItem::Button& b : copy->Buttons())
        if (std::find(m_current.begin(), m_current.end(), b.cmd) == m_current.end())
            m_available.push_back(b.cmd);
    SelectClamped(currentSel, 0, m_current.size());
    SelectClamped(availableSel, 0, m_available.size());
}

// Keeps the selection at the same row after a removal, or on the new last row: index 3 with 3
// entries left gives 2, and an empty list gives -1.
void CCustomModel::SelectClamped(int& sel, int index, size_t count)
{
    sel = count == 0 ? -1 : std::min(index, static_cast<int>(count) - 1);
}

void CCustomModel::MoveToCurrent(int availableIndex, int position)
{
    if (availableIndex < 0 || availableIndex >= static_cast<int>(m_available.size()) || !CurrentCopy())
        return;
    const int cmd = m_available[availableIndex];
    // A command moves, so it can be on the toolbar only once; a separator is copied and can be
    // added again and again.
    if (cmd != 0) {
        m_available.erase(m_available.begin() + availableIndex);
        SelectClamped(availableSel, availableIndex, m_available.size());
    }
    // Positions past either end go to that end.
    position = std::clamp(position, 0, static_cast<int>(m_current.size()));
    m_current.insert(m_current.begin() + position, cmd);
    currentSel = position;
}

// A command goes back to its place in the toolbar's resource order.
void CCustomModel::RemoveFromCurrent(int currentIndex)
{
    CToolBarItem* copy = CurrentCopy();
    if (currentIndex < 0 || currentIndex >= static_cast<int>(m_current.size()) || !copy)
        return;
    const int cmd = m_current[currentIndex];
    m_current.erase(m_current.begin() + currentIndex);
    SelectClamped(currentSel, currentIndex, m_current.size());
    // A separator just vanishes, as the available list still has its own.
    if (cmd == 0)
        return;
    // Starts behind the separator and steps over each available command that precedes this one in
    // the button order. With buttons 10, 11, 12 and 0, 10, 12 available, returning 11 passes 10
    // and lands at 2, giving 0, 10, 11, 12.
    size_t place = 1;
    for (const CToolBarItem::Button& b : copy->Buttons()) {
        if (b.cmd == cmd)
            break;
        if (place < m_available.size() && m_available[place] == b.cmd)
            ++place;
    }
    m_available.insert(m_available.begin() + static_cast<long>(place), cmd);
    availableSel = static_cast<int>(place);
}

// The target counts in the list after the entry is taken out: moving 0 to 1 in A B C gives B A C.
// A target past the end puts the entry last, a negative one changes nothing.
void CCustomModel::MoveCurrent(int from, int to)
{
    if (from < 0 || to < 0 || from >= static_cast<int>(m_current.size()))
        return;
    const int cmd = m_current[from];
    m_current.erase(m_current.begin() + from);
    to = std::min(to, static_cast<int>(m_current.size()));
    m_current.insert(m_current.begin() + to, cmd);
    currentSel = to;
}

void CCustomModel::Add()
{
    // Inserts behind the selected entry and selects the new one, so repeated adds line up in
    // order. With nothing selected, -1 + 1 puts it first.
    MoveToCurrent(availableSel, currentSel + 1);
    ApplyCurrentList();
}

void CCustomModel::Remove()
{
    RemoveFromCurrent(currentSel);
    ApplyCurrentList();
}

void CCustomModel::MoveUp()
{
    if (currentSel >= 0)
        MoveCurrent(currentSel, currentSel - 1);
    ApplyCurrentList();
}

void CCustomModel::MoveDown()
{
    if (currentSel >= 0)
        MoveCurrent(currentSel, currentSel + 1);
    ApplyCurrentList();
}

void CCustomModel::DropOnCurrent(int insertIndex, int sourceIndex, bool sameList)
{
    // The drop index was counted with the dragged entry still in the list. Dragging entry 1 of A B
    // C D to index 3 therefore targets 2 and gives A C B D.
    if (sameList)
        MoveCurrent(sourceIndex, sourceIndex < insertIndex ? insertIndex - 1 : insertIndex);
    else
        MoveToCurrent(sourceIndex, insertIndex);
    ApplyCurrentList();
}

void CCustomModel::DropOnAvailable(int sourceIndex)
{
    RemoveFromCurrent(sourceIndex);
    ApplyCurrentList();
}

// Runs even when the move before it did nothing. Separators are normalised only in the copy;
// m_current keeps them as the user placed them, so the rows on screen still match the model.
void CCustomModel::ApplyCurrentList()
{
    CToolBarItem* copy = CurrentCopy();
    if (!copy)
        return;
    copy->current = m_current;
    CToolBarItem::NormalizeSeparators(copy->current);
    copy->ApplyButtons();
    m_mgr->CopyBackBars(m_copies);
    // Any change of the buttons shows the toolbar and its companion.
    SetBarVisible(true);
    CToolBarEx2* window = copy->Window();
    if (window && m_companion && m_companion->Window())
        RedockBarIfWrapped(qobject_cast<QMainWindow*>(window->parentWidget()), window, m_companion->Window());
}

// The copy is changed along with the manager's toolbar because IsBarVisible reads the copy and
// CopyBackBars passes it on later.
void CCustomModel::SetBarVisible(bool visible)
{
    if (CToolBarItem* copy = CurrentCopy()) {
        m_mgr->ShowBar(copy->ResourceId(), visible);
        copy->Show(visible);
    }
}

void CCustomModel::SetBarLocked(bool locked)
{
    if (CToolBarItem* copy = CurrentCopy()) {
        m_mgr->SetBarLocked(copy->ResourceId(), locked);
        copy->SetLocked(locked);
    }
}

// The companion is the manager's own item, not one of the copies, so there is nothing to copy
// back.
void CCustomModel::SetCompanionShown(bool shown)
{
    if (m_companion)
        m_companion->Show(shown);
}

void CCustomModel::RestoreDefault()
{
    CToolBarItem* copy = CurrentCopy();
    if (!copy)
        return;
    copy->RestoreDefault(false);
    if (m_companion)
        m_companion->ResetPaired();
    // The lists must be refilled from the restored copy first, or ApplyCurrentList would write the
    // old m_current over it.
    FillLists();
    ApplyCurrentList();
    copy->Show(true);
}

// With no toolbar selected the stored name stays. A toolbar left with nothing, or just one
// separator, gets its default buttons back but is hidden, so it is not blank when shown again.
void CCustomModel::Close()
{
    if (CToolBarItem* copy = CurrentCopy())
        m_mgr->Store().WriteText(kLastBarOption, copy->ProfileName());
    for (CToolBarItem& copy : m_copies) {
        const bool bare = copy.current.empty() || (copy.current.size() == 1 && copy.current[0] == 0);
        if (!bare)
            continue;
        copy.RestoreDefault(false);
        copy.ApplyButtons();
        copy.Show(false);
    }
    m_mgr->CopyBackBars(m_copies);
}

// A hidden companion is reason enough, even when the buttons are at their defaults.
bool CCustomModel::CanRestore()
{
    CToolBarItem* copy = CurrentCopy();
    if (!copy)
        return false;
    return !copy->IsDefaultState(m_current) || (m_companion && !m_companion->IsVisible());
}

bool CCustomModel::IsBarVisible()
{
    CToolBarItem* copy = CurrentCopy();
    return copy && copy->IsVisible();
}

bool CCustomModel::IsBarLocked()
{
    CToolBarItem* copy = CurrentCopy();
    return copy && copy->IsLocked();
}

bool CCustomModel::CanLock()
{
    CToolBarItem* copy = CurrentCopy();
    return copy && copy->IsLockable();
}

bool CCustomModel::IsCompanionShown() const
{
    return m_companion && m_companion->VisibleFlag();
}

bool CCustomModel::CanShowCompanion()
{
    return m_companion && IsBarVisible();
}

// Describes the selection of the active list, or of the available list when the current one is
// empty. List and selection are chosen together so the index fits; a separator or no selection
// gives empty text.
std::string CCustomModel::Description()
{
    const bool useCurrent = currentActive && !m_current.empty();
    const std::vector<int>& list = useCurrent ? m_current : m_available;
    const int sel = useCurrent ? currentSel : availableSel;
    CToolBarItem* copy = CurrentCopy();
    if (!copy || sel < 0 || sel >= static_cast<int>(list.size()) || list[sel] == 0)
        return {};
    return copy->GetTipText(list[sel]) + ": " + copy->GetDescText(list[sel]);
}
