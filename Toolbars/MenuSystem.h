// The menus of one frame: their states refreshed from the frame before they show, popup
// copies of the frame's whole menu (for the companion bar's menu button) with the colour
// submenu replaced by the swatch menu, and the recent-file item, which this system never
// fills.
#pragma once
#include "CommandIds.h"

#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class CColorMenu;
class CFrameState;
class QMenu;
class QWidget;

class CMenuSystem {
public:
    static constexpr int ID_APP_EXIT = Cmd::kExit;
    static constexpr int ID_FILE_MRU_FIRST = Cmd::kRecentFirst;
    static constexpr int ID_FILE_MRU_LAST = Cmd::kRecentLast;

    explicit CMenuSystem(CFrameState* owner);
    ~CMenuSystem();
    CMenuSystem(const CMenuSystem&) = delete;
    CMenuSystem& operator=(const CMenuSystem&) = delete;

    // Copies the items of source (a menu or a menu bar) into target, the submenu named
    // colorName becoming the colour menu with color checked; the items with itemId show the
    // image of cmd. A copied command triggers the source's action.
    void BuildPopup(QWidget* source, QMenu* target, const QString& colorName, uint32_t color, int itemId, int cmd);
    void UpdateMenuStates(QMenu* menu);
    // Refreshes the menu's states each time it is about to show.
    void Track(QMenu* menu);
    // The user's custom colours for the colour menu's swatches.
    std::vector<uint32_t> customColors;
    CColorMenu* ColorMenu() const { return m_colorMenu.get(); }

private:
    void CopyItems(QWidget* source, QMenu* target);
    static bool IsSystemCmd(int cmd);
    void UpdateRecentFile(QMenu* menu);

    CFrameState* m_owner;
    std::unique_ptr<CColorMenu> m_colorMenu;
    QString m_colorName;
    QPointer<QMenu> m_colorSource;
};
