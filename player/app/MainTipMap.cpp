#include "MainTipMap.h"

#include "CommandTable.h"

#include "StringTable.h"
#include "TipStrings.h"

#include <iterator>

namespace {
struct TipRow {
    int tipId;
    int ctrl;
};

// The tips of the view's own controls; the commands' tips are in the command table.
constexpr TipRow kCtrlTips[] = {{58374, 1011}, {58389, 1000}, {58394, 1010}, {58398, 1019}, {58399, 1027},
    {58405, 1734}, {58406, 1045}, {58410, 1051}, {58411, 1052}, {58422, 1626}, {58423, 1627}, {58424, 1628}};

// Commands that share a row of the command table with their neighbour but have a tip and a
// description of their own.
struct OwnTipRow {
    int tipId;
    int cmd;
    int descId;
};
constexpr OwnTipRow kOwnTips[] = {{58409, Cmd::kSealEnd, 58742}};

// The status area's resting word; the tips and descriptions are the toolbars' table.
const StrTableEntry kStatusStrings[] = {
    {58691, "Stopped", "Arr\xC3\xAAt\xC3\xA9"},
};
const bool kTipMapRegistered = RegisterStringTable(kStatusStrings, std::size(kStatusStrings));
} // namespace

CMainTipMap::CMainTipMap()
{
    (void)kTipMapRegistered;
    RegisterTipStrings();
}

int CMainTipMap::GetCmdFromTipId(int tipId) const
{
    for (const TipRow& r : kCtrlTips)
        if (r.tipId == tipId)
            return r.ctrl;
    for (const OwnTipRow& r : kOwnTips)
        if (r.tipId == tipId)
            return r.cmd;
    for (const CmdRow& r : CCommandTable::Rows())
        if (r.tipId == tipId)
            return r.id;
    return 0;
}

int CMainTipMap::GetTipIdFromCmd(int cmd) const
{
    // The channel buttons, their paging buttons and the level sliders share one tip each.
    if (cmd >= 1019 && cmd <= 1026)
        return 58398;
    if (cmd == 1027 || cmd == 1028)
        return 58399;
    if (cmd >= 1734 && cmd <= 1749)
        return 58405;
    for (const TipRow& r : kCtrlTips)
        if (r.ctrl == cmd)
            return r.tipId;
    for (const OwnTipRow& r : kOwnTips)
        if (r.cmd == cmd)
            return r.tipId;
    const CmdRow* row = CCommandTable::Find(cmd);
    return row && row->id == cmd ? row->tipId : 0;
}

int CMainTipMap::GetDescIdFromCmd(int cmd) const
{
    for (const OwnTipRow& r : kOwnTips)
        if (r.cmd == cmd)
            return r.descId;
    const CmdRow* row = CCommandTable::Find(cmd);
    return row && row->id == cmd ? row->descId : 0;
}
