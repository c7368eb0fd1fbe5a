// The bookmark window's menu bar: File, Edit, Position, Redaction and View with the window's
// commands (the command id in each action's data). The withdrawn commands are taken out by
// the caller, which drops the popups they leave empty.
#pragma once
#include <functional>

class QMenu;
class QMenuBar;

// popupFor: the submenu of an item that opens one (the colour popup of Cmd::kHighlight, the
// toolbar items of Cmd::kBookToolItems); null leaves a plain item.
void BuildBookMenu(
    QMenuBar* bar, const std::function<void(int cmd)>& run, const std::function<QMenu*(int cmd)>& popupFor);
