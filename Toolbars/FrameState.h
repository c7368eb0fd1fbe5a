// What a frame tells its menus about its commands: whether each can be chosen now and
// whether it is checked or the chosen one of a radio group.
#pragma once

class CFrameState {
public:
    virtual ~CFrameState() = default;
    virtual bool IsCmdEnabled(int cmd) = 0;
    // -1 = no check state, else 0 or 1; forMenu is false for the items of the context menus
    // that stand in for the window menu.
    virtual int GetCmdCheck(int cmd, bool forMenu) = 0;
    // Above 0: the chosen command of a radio group.
    virtual int GetCmdRadio(int cmd) = 0;
};
