// The one table that says which command of the player is possible now: menus, toolbars, the
// view's own controls, hot keys, pedals and automation all ask it, and the view asks it again
// before it acts. The rules are tried in order and the first that names the id decides.
#pragma once
#include "ViewState.h"

#include <cstdint>

class CViewCmdRules {
public:
    static bool IsCommandEnabled(const ViewState& s, int id);

    // The channel mask a channel click leaves (-1: every channel). chnl -1 is "All channels".
    static int32_t NextChnlMask(int32_t current, int chnl, bool byMouse, bool shift, bool ctrl, bool joined);

    // The speed limits of the speed commands.
    static constexpr double kSpeedMin = 0.5, kSpeedMax = 3.0;
};
