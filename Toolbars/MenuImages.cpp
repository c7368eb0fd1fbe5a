#include "MenuImages.h"

#include "AccelTable.h"
#include "DpiInfo.h"
#include "ImageSet.h"
#include "ToolBarEx2.h"
#include "ToolBarItem.h"

#include <QMenu>

namespace {
template<typename Fn> void ForEachCommandItem(QMenu* menu, Fn fn)
{
    for (QAction* a : menu->actions()) {
        if (a->menu())
            ForEachCommandItem(a->menu(), fn);
        else if (!a->isSeparator())
            fn(a);
    }
}
} // namespace

MenuImages& MenuImages::Instance()
{
    static MenuImages store;
    return store;
}

void MenuImages::SetImage(int cmd, const QIcon& icon)
{
    if (icon.isNull())
        m_images.erase(cmd);
    else
        m_images[cmd] = icon;
}

void MenuImages::AddBarImages(const CToolBarItem* bar, bool clearFirst)
{
    if (clearFirst)
        Clear();
    if (!bar)
        return;
    for (const CToolBarItem::Button& b : bar->Buttons())
        if (b.cmd != 0)
            SetImage(b.cmd, bar->GetButtonIcon(b.cmd));
}

void MenuImages::AddIconImage(int cmd, const QIcon& icon)
{
    if (cmd != 0 && !icon.isNull())
        SetImage(cmd, icon);
}

void MenuImages::AddIconResource(int cmd, int iconId)
{
    if (cmd != 0 && iconId != 0)
        AddIconImage(cmd, ImageIcon(iconId, CDpiInfo().GetIconSize(false)));
}

QIcon MenuImages::GetImage(int cmd) const
{
    auto it = m_images.find(cmd);
    return it == m_images.end() ? QIcon() : it->second;
}

void MenuImages::SetMenuBitmaps(QMenu* menu) const
{
    if (menu)
        ForEachCommandItem(menu, [this](QAction* a) { a->setIcon(GetImage(ActionCommand(a))); });
}

void MenuImages::OnInitMenuPopup(QMenu* menu, int first, int last) const
{
    if (!menu)
        return;
    ForEachCommandItem(menu, [&](QAction* a) {
        const int cmd = ActionCommand(a);
        if (cmd != 0 && (cmd < first || cmd > last))
            a->setIcon(GetImage(cmd));
    });
}

void MenuImages::SetColorItemImage(const CToolBarItem* bar, QMenu* menu, int itemId, int cmd)
{
    if (!bar || !menu)
        return;
    const QIcon icon = bar->GetButtonIcon(cmd);
    if (icon.isNull())
        return;
    SetImage(cmd, icon);
    ForEachCommandItem(menu, [&](QAction* a) {
        if (ActionCommand(a) == itemId)
            a->setIcon(icon);
    });
}
