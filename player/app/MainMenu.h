// The main frame's menu: every command of the player by its command id (the action's data),
// in the order the user finds them. Triggered items call run with the command.
#pragma once
#include <functional>

class QMenuBar;

namespace MainCmd {
constexpr int kVideoMenu = 32820;     // popup of the video window displays
constexpr int kToolItemsMenu = 32850; // popup of "Show/Hide Toolbar Items"
constexpr int kMenuBar = 32851;
constexpr int kToolbar = 32813;
constexpr int kHelpTopics = 32841;
constexpr int kInsertSymbol = 32825;
constexpr int kAbout = 32838;
constexpr int kExit = 57665;
constexpr int kRecentFirst = 57616;
constexpr int kTrayRestore = 32960;
constexpr int kTrayQuit = 32961;
} // namespace MainCmd

// The popup of a submenu item (32820, 32850), or null for an empty one of its own.
using PopupFor = std::function<class QMenu*(int cmd)>;
void BuildMainMenu(QMenuBar* bar, const std::function<void(int cmd)>& run, const PopupFor& popupFor);
