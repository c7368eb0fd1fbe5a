// The main frame's menu, built from the command table (CCommandTable): every row with a main
// menu becomes an item in table order, its id in the action's data. Triggered items call run
// with the command.
#pragma once
#include <functional>

class QMenuBar;
class QMenu;

// The popup of a submenu item (the video windows, the toolbar items), or null for an empty one
// of its own.
using PopupFor = std::function<QMenu*(int cmd)>;
void BuildMainMenu(QMenuBar* bar, const std::function<void(int cmd)>& run, const PopupFor& popupFor);
