// The toolbars of the player's frames: one record per registered toolbar and its companion
// bar, their layouts restored from and written back to the store at once, their windows
// created, shown, hidden and locked together.
#pragma once
#include "MainFrameBars.h"
#include "ToolBarItem.h"
#include "ToolBarStore.h"

#include <QIcon>
#include <functional>
#include <map>
#include <memory>
#include <span>

class CFrameState;
class CTipMap;
class QMenu;

class CToolBarMgr {
public:
    // The image of a toolbar resource's image index; without one, our own image set.
    using ImageProvider = std::function<QIcon(int resourceId, int imageIndex)>;

    void Clear();
    void SetTables(
        std::span<const CmdCode> codes, std::span<const DefaultLayout> layouts, std::span<const int> excluded);
    // Null: the application profile keeps the layouts.
    void SetStore(IToolBarStore* store) { m_store = store; }
    IToolBarStore& Store();
    void SetImageProvider(ImageProvider images) { m_images = std::move(images); }
    QIcon ImageOf(int resourceId, int imageIndex) const;

    bool AddBar(int resourceId, int barId, const std::string& displayName, const std::string& profile,
        const CTipMap* tips, bool lockable, int normalStrip, int disabledStrip, int menuBarIndex,
        const std::string& companionName, const std::string& companionProfile, int companionBarId,
        int companionResourceId, int companionNormalStrip);
    CToolBarItem* GetBar(int resourceId) const;
    CToolBarItem* GetPairedBar(int resourceId) const;
    bool CreateBar(int resourceId, QMainWindow* frame, CToolBarEx2* window, CToolBarEx2* companion);
    void ShowBar(int resourceId, bool show);
    void SetBarLocked(int resourceId, bool locked);
    void AddCmdImage(int resourceId, int cmd, int styleBits);
    void SetColorMenuName(int resourceId, const std::string& name);
    void CopyBars(std::vector<CToolBarItem>& out) const;
    void CopyBackBars(const std::vector<CToolBarItem>& copies);
    // Runs the customisation dialog modally on the toolbar of the profile name (empty: the
    // one customised last).
    void ShowCustomizeDialog(const std::string& profile);

    // The toolbar's context menu (menu bar, toolbar, lock, customise); it also stands in for
    // the two items the frame would put into the window menu, which the window manager owns.
    void OnBarContextMenu(int barId, const QPoint& globalPos);
    enum BarMenuItem { kItemMenuBar = 1, kItemToolbar, kItemLock, kItemCustomize };
    // False when no registered toolbar has the bar id (a companion bar, or 0).
    bool BuildBarContextMenu(int barId, QMenu* menu);
    void RunBarContextItem(int barId, int item);
    // The frame's whole menu as one popup at the point (the companion bar's menu button).
    // The companion bar's menu button opens the frame's whole menu (ShowMenuPopup's menu) at
    // once; color gives the current colour for the colour submenu.
    void AttachMenuButton(
        int resourceId, QMainWindow* frame, CFrameState* state, std::function<uint32_t()> color, int itemId, int cmd);
    void ShowMenuPopup(int resourceId, QMainWindow* window, CFrameState* state, const QPoint& globalPos, uint32_t color,
        int itemId, int cmd);

    bool GetDefaultLayout(const std::string& optionName, std::vector<int>* cmds) const;
    int CmdToCode(int cmd) const;
    int CodeToCmd(int code) const;

private:
    CToolBarItem* BarOfId(int barId) const;

    std::map<int, std::unique_ptr<CToolBarItem>> m_bars;
    std::map<int, std::unique_ptr<CToolBarItem>> m_paired;
    std::span<const CmdCode> m_codes;
    std::span<const DefaultLayout> m_layouts;
    std::span<const int> m_excluded;
    IToolBarStore* m_store = nullptr;
    CProfileToolBarStore m_profileStore;
    ImageProvider m_images;
};
