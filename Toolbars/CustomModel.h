// The editing behind the "Customize Toolbars" dialog, without widgets: copies of every
// registered toolbar, the current and available button lists of the picked one, and the
// rules that change them. Every change of the buttons is applied to the toolbar window and
// stored at once; closing hands back toolbars left without buttons with their defaults.
#pragma once
#include "ToolBarItem.h"

#include <string>
#include <vector>

class CToolBarMgr;

class CCustomModel {
public:
    static constexpr const char* kLastBarOption = "ViewCustToolbar";

    explicit CCustomModel(CToolBarMgr* mgr);

    // Copies the bars (sorted by display name) and picks the requested profile, or the one
    // last customised when it is empty, else the first.
    void Open(const std::string& requestedProfile);
    const std::vector<CToolBarItem>& Bars() const { return m_copies; }
    int Selected() const { return m_selected; }
    void SelectBar(int index);
    CToolBarItem* CurrentCopy();
    CToolBarItem* Companion() const { return m_companion; }

    // Commands of the two lists; 0 = separator. The available list starts with a separator.
    const std::vector<int>& Current() const { return m_current; }
    const std::vector<int>& Available() const { return m_available; }
    int currentSel = -1;
    int availableSel = -1;
    // The list whose selection the description follows.
    bool currentActive = true;

    void MoveToCurrent(int availableIndex, int position);
    void RemoveFromCurrent(int currentIndex);
    void MoveCurrent(int from, int to);
    void Add();
    void Remove();
    void MoveUp();
    void MoveDown();
    void DropOnCurrent(int insertIndex, int sourceIndex, bool sameList);
    void DropOnAvailable(int sourceIndex);
    void ApplyCurrentList();

    void SetBarVisible(bool visible);
    void SetBarLocked(bool locked);
    void SetCompanionShown(bool shown);
    void RestoreDefault();
    void Close();

    bool CanMoveUp() const { return currentSel > 0; }
    bool CanMoveDown() const { return currentSel < static_cast<int>(m_current.size()) - 1; }
    bool CanRestore();
    bool IsBarVisible();
    bool IsBarLocked();
    bool CanLock();
    bool IsCompanionShown() const;
    bool CanShowCompanion();
    std::string Description();
    // The list text of a command: its tip, or "Separator".
    std::string EntryText(int cmd) const;

private:
    void FillLists();
    static void SelectClamped(int& sel, int index, size_t count);

    CToolBarMgr* m_mgr;
    std::vector<CToolBarItem> m_copies;
    int m_selected = -1;
    CToolBarItem* m_companion = nullptr;
    std::vector<int> m_current;
    std::vector<int> m_available;
};
