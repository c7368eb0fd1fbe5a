// The main frame's constant toolbar tables: the stable codes the stored layouts hold, the
// default layouts, the commands this system never shows, and the toolbars it registers.
#pragma once
#include <span>

struct CmdCode {
    int cmd;
    int code;
};
struct DefaultLayout {
    const char* profile;
    std::span<const int> cmds; // 0 = separator
};
struct BarRegistration {
    int resourceId, barId;
    unsigned nameId;
    const char* profile;
    int menuBarIndex;
    int companionResourceId, companionBarId;
    unsigned companionNameId;
    const char* companionProfile;
};

std::span<const CmdCode> MainFrameCmdCodes();
std::span<const DefaultLayout> MainFrameDefaultLayouts();
std::span<const int> MainFrameExcludedCmds();
std::span<const BarRegistration> MainFrameBarRegistrations();
