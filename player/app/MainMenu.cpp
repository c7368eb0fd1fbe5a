#include "MainMenu.h"

#include "CommandTable.h"
#include "MenuStrings.h"

#include <QMenu>
#include <QMenuBar>

namespace {

constexpr MainMenuId kTop[]
    = {MainMenuId::File, MainMenuId::Audio, MainMenuId::Select, MainMenuId::View, MainMenuId::Tools, MainMenuId::Help};

QAction* AddItem(QMenu* menu, const CmdRow& row, int cmd, const std::function<void(int)>& run, const PopupFor& popupFor)
{
    const QString text = QString::fromStdString(CCommandTable::MenuText(row, cmd));
    QAction* a = nullptr;
    if (row.flags & CmdFlag::kPopup) {
        // The frame's own popup, or one it fills when it opens.
        QMenu* popup = popupFor ? popupFor(cmd) : nullptr;
        if (!popup)
            popup = new QMenu(menu);
        popup->setTitle(text);
        a = menu->addMenu(popup);
    } else {
        a = menu->addAction(text);
        QObject::connect(a, &QAction::triggered, menu, [run, cmd] { run(cmd); });
    }
    a->setData(cmd);
    return a;
}

// One row's items: a family of channels stands in full in the menu (the recent files only
// with their first, which the frame fills when the menu opens), in its submenu when it has one.
void AddRow(QMenu* menu, const CmdRow& row, const std::function<void(int)>& run, const PopupFor& popupFor)
{
    if (row.flags & CmdFlag::kSepBefore)
        menu->addSeparator();
    QMenu* into = menu;
    if (row.popup) {
        into = new QMenu(QString::fromUtf8(MenuPopupText(row)), menu);
        menu->addMenu(into)->setData(-row.id); // not a command: the data only marks the submenu
    }
    const bool family = row.last != 0 && (row.flags & CmdFlag::kChnlName);
    for (int cmd = row.id; cmd <= (family ? row.last : row.id); ++cmd)
        AddItem(into, row, cmd, run, popupFor);
}

} // namespace

void BuildMainMenu(QMenuBar* bar, const std::function<void(int cmd)>& run, const PopupFor& popupFor)
{
    for (MainMenuId top : kTop) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(MainMenuTitle(top)));
        for (const CmdRow& row : CCommandTable::Rows())
            if (row.menu == top)
                AddRow(menu, row, run, popupFor);
    }
}
