// Whether a frame shows its menu bar: bit n of the option "ViewHideLineMenu" set = the menu
// bar of frame index n (0 main frame, 1 bookmark window, 2 video frame) is hidden. A hidden
// menu bar comes back for a moment when Alt is pressed alone.
#pragma once

class IToolBarStore;
class QMainWindow;

constexpr const char* kHideMenuOption = "ViewHideLineMenu";

bool IsMenuBarShown(const IToolBarStore& store, int frameIndex);
void ShowMenuBar(IToolBarStore& store, int frameIndex, QMainWindow* frame, bool show);
void ApplyMenuBarVisibility(QMainWindow* frame, bool show);
