// The tool-tip and description texts of the player's commands and controls: the toolbars, the
// customisation dialog and the view's controls read them by command.
#pragma once
#include "TipMap.h"

class CMainTipMap : public CTipMap {
public:
    static constexpr int kTipBegin = 58368;
    static constexpr int kTipEnd = 58459;

    CMainTipMap();
    int GetCmdFromTipId(int tipId) const override;
    int GetTipIdFromCmd(int cmd) const override;
    int GetDescIdFromCmd(int cmd) const override;
};
