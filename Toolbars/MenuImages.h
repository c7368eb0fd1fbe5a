// The pictures the menus show next to commands, by command id: one store for the program,
// filled from the toolbars' buttons and a few icons.
#pragma once
#include <QIcon>
#include <map>

class CToolBarItem;
class QMenu;

class MenuImages {
public:
    static MenuImages& Instance();

    void SetImage(int cmd, const QIcon& icon);
    // One picture per button of the toolbar.
    void AddBarImages(const CToolBarItem* bar, bool clearFirst);
    void AddIconImage(int cmd, const QIcon& icon);
    void AddIconResource(int cmd, int iconId);
    QIcon GetImage(int cmd) const;
    // Every command item of the menu and its submenus shows its stored picture (or none).
    void SetMenuBitmaps(QMenu* menu) const;
    // As SetMenuBitmaps, leaving the items with ids from first to last alone.
    void OnInitMenuPopup(QMenu* menu, int first, int last) const;
    // The menu item shows the picture of the toolbar's button for cmd.
    void SetColorItemImage(const CToolBarItem* bar, QMenu* menu, int itemId, int cmd);
    void Clear() { m_images.clear(); }

private:
    std::map<int, QIcon> m_images;
};
