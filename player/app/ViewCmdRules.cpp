#include "ViewCmdRules.h"

#include "CommandTable.h"

namespace {

using Pred = bool (*)(const ViewState&, int id);

struct IdRange {
    int lo, hi;
};

// The view's own controls (buttons, sliders, the step list), which no menu or toolbar offers.
struct CtrlRule {
    IdRange ids;
    Pred enabled;
};

// clang-format off
const CtrlRule kCtrlRules[] = {
    {{1019, 1026}, [](const ViewState& s, int id) { return s.open && s.HasChnl(id - 1019 + s.playChFirst); }},
    {{1010, 1010}, [](const ViewState& s, int) { return s.volumeUsable; }},
    {{1011, 1011}, [](const ViewState&, int) { return true; }},
    {{1000, 1000}, [](const ViewState& s, int) { return s.open && s.data; }},
    {{1027, 1027}, [](const ViewState& s, int) { return s.open && s.playChFirst != 0; }},
    {{1028, 1028}, [](const ViewState& s, int) { return s.open && s.maxChnlIndex >= s.playChFirst + 8; }},
    {{1043, 1043}, [](const ViewState& s, int) { return s.open && s.recLvFirst != 0; }},
    {{1049, 1049}, [](const ViewState& s, int) { return s.open && s.recLvFirst != 0; }},
    {{1044, 1044}, [](const ViewState& s, int) { return s.open && s.maxChnlIndex >= s.recLvFirst + 16; }},
    {{1050, 1050}, [](const ViewState& s, int) { return s.open && s.maxChnlIndex >= s.recLvFirst + 16; }},
    {{1045, 1045}, [](const ViewState&, int) { return true; }},
    {{1734, 1749}, [](const ViewState& s, int id) { return s.open && s.HasChnl(id - 1734 + s.recLvFirst); }},
    {{1051, 1052}, [](const ViewState& s, int) { return s.open && s.selection; }},
};
// clang-format on

constexpr int kCancel = 1013;
constexpr int kNetWaitKind = 18;

} // namespace

bool CViewCmdRules::IsCommandEnabled(const ViewState& s, int id)
{
    const CmdRow* row = CCommandTable::Find(id);
    // A command whose service is not installed is never offered.
    if (row && (row->service & ~s.services) != 0)
        return false;
    if (row && (row->flags & CmdFlag::kAlways))
        return true;
    if (id == kCancel)
        return s.longOpKind != 0 && s.longOpCancelable;
    // A long operation leaves nothing but Stop of a network wait.
    if (s.longOpKind != 0)
        return id == Cmd::kStop && s.longOpKind == kNetWaitKind;
    // A position look-up pumping events: no open and no close until it returns.
    if (row && (row->flags & CmdFlag::kFileCmd) && s.waitState == 2)
        return false;
    if (row)
        return !row->enabled || row->enabled(s, id);
    for (const CtrlRule& r : kCtrlRules)
        if (id >= r.ids.lo && id <= r.ids.hi)
            return r.enabled(s, id);
    return false;
}

int32_t CViewCmdRules::NextChnlMask(int32_t current, int chnl, bool byMouse, bool shift, bool ctrl, bool joined)
{
    if (chnl < 0 || chnl > 31)
        return -1;
    const int32_t bit = int32_t(1u << chnl);
    if (current == bit)
        return bit;
    if (current == -1)
        return bit;
    const bool toggle = (byMouse && (shift != ctrl)) || (!byMouse && shift && ctrl) || joined;
    return toggle ? (current ^ bit) : bit;
}
