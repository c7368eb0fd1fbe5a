#include "MainTipMap.h"

#include "CommandTable.h"

#include "StringTable.h"

#include <iterator>

namespace {
struct TipRow {
    int tipId;
    int ctrl;
};

// The tips of the view's own controls; the commands' tips are in the command table.
constexpr TipRow kCtrlTips[] = {{58374, 1011}, {58389, 1000}, {58394, 1010}, {58398, 1019}, {58399, 1027},
    {58405, 1734}, {58406, 1045}, {58410, 1051}, {58411, 1052}, {58422, 1626}, {58423, 1627}, {58424, 1628}};

const StrTableEntry kTipStrings[] = {
    {58368, "Tip__BEGIN", nullptr},
    {58369, "Play", nullptr},
    {58370, "Pause", nullptr},
    {58371, "Stop", nullptr},
    {58372, "Go to Home", nullptr},
    {58373, "Left by Step", nullptr},
    {58374, "Step Value", nullptr},
    {58375, "Right by Step", nullptr},
    {58376, "Increase Speed with Step %s", nullptr},
    {58377, "Decrease Speed with Step %s", nullptr},
    {58378, "Normal Speed", nullptr},
    {58380, "Open", nullptr},
    {58381, "Options", nullptr},
    {58382, "Bookmarks", nullptr},
    {58383, "New Bookmark", nullptr},
    {58384, "Delete", nullptr},
    {58385, "Reposition", nullptr},
    {58386, "Go to Previous", nullptr},
    {58387, "Go to Current", nullptr},
    {58388, "Go to Next", nullptr},
    {58389, "Current Position", nullptr},
    {58390, "Auto Scroll", nullptr},
    {58391, "Find", nullptr},
    {58392, "File Notes", nullptr},
    {58393, "Play Level", nullptr},
    {58394, "Play Volume", nullptr},
    {58395, "Automatic Pause", nullptr},
    {58396, "Thin View", nullptr},
    {58397, "Playing All Channels", nullptr},
    {58398, "Playing Channel %s", nullptr},
    {58399, "Show Channels: %s", nullptr},
    {58400, "Export", nullptr},
    {58402, "Click to Enable Mixed Mode", nullptr},
    {58403, "Jump to Time", nullptr},
    {58404, "Video Window", nullptr},
    {58405, "Change Level of Channel %s", nullptr},
    {58406, "Reset Level for All Channels", nullptr},
    {58407, "Find in Files", nullptr},
    {58408, "Begin Seal", nullptr},
    {58409, "End Seal", nullptr},
    {58410, "Shift Beginning of Selection", nullptr},
    {58411, "Shift End of Selection", nullptr},
    {58412, "Set Beginning of Selection", nullptr},
    {58413, "Set End of Selection", nullptr},
    {58414, "Go to Beginning of Selection", nullptr},
    {58415, "Go to End of Selection", nullptr},
    {58416, "Clear Selection", nullptr},
    {58417, "Stop Playing at Selection Boundary", nullptr},
    {58418, "Beginning of Selection", nullptr},
    {58419, "Size Selection", nullptr},
    {58420, "End of Selection", nullptr},
    {58421, "Go to End", nullptr},
    {58422, "Restore Main Window", nullptr},
    {58423, "Close Application", nullptr},
    {58424, "Select Channels to Play", nullptr},
    {58425, "Highlight", nullptr},
    {58433, "Recording Level", nullptr},
    {58434, "Close", nullptr},
    {58435, "Export to Audio CD", nullptr},
    {58436, "Export to Adobe PDF", nullptr},
    {58437, "Insert Symbol", nullptr},
    {58438, "Help Topics", nullptr},
    {58439, "Print", nullptr},
    {58440, "Export to Text File", nullptr},
    {58441, "Copy to Clipboard", nullptr},
    {58442, "Export to Video DVD (MPEG-2)", nullptr},
    {58443, "New Docket", nullptr},
    {58445, "Sign", nullptr},
    {58446, "Verify Signature", nullptr},
    {58447, "History", nullptr},
    {58448, "Open URL", nullptr},
    {58449, "Attach File", nullptr},
    {58454, "Find in Vqs", nullptr},
    {58456, "Menu", nullptr},
    {58457, "Export to MPEG-4", nullptr},
    {58458, "Sound Image", nullptr},
    {58459, "Tip__END", nullptr},
    // The status area's resting word.
    {58691, "Stopped", nullptr},
    {58729, "Desc__BEGIN", nullptr},
    {58730, "open an existing HVK file", nullptr},
    {58731, "export to WMV, WAV, AVI or HVK file", nullptr},
    {58732, "change configuration options", nullptr},
    {58733, "show or hide the File Notes window", nullptr},
    {58734, "show or hide the Bookmarks window", nullptr},
    {58735, "show or hide the Video window", nullptr},
    {58737, "switch to the Thin View", nullptr},
    {58738, "find text in file notes and bookmarks", nullptr},
    {58739, "find data in files", nullptr},
    {58740, "create a new bookmark", nullptr},
    {58741, "create a Begin Seal bookmark", nullptr},
    {58742, "create an End Seal bookmark", nullptr},
    {58743, "delete a bookmark or docket", nullptr},
    {58744, "change position of bookmark", nullptr},
    {58745, "highlight a bookmark or docket", nullptr},
    {58746, "move current position to previous bookmark", nullptr},
    {58747, "move current position to current bookmark", nullptr},
    {58748, "move current position to next bookmark", nullptr},
    {58749, "scroll through list of bookmarks as position in HVK file changes", nullptr},
    {58750, "playback with automatic pauses", nullptr},
    {58751, "jump to time position in recording", nullptr},
    {58752, "close the opened HVK file", nullptr},
    {58753, "export the audio data in a HVK file directly to an audio CD", nullptr},
    {58754, "export the data in a HVK file to PDF format", nullptr},
    {58755, "insert a special character or symbol", nullptr},
    {58756, "display online help", nullptr},
    {58757, "print file notes or bookmarks", nullptr},
    {58758, "export file notes or bookmarks to a text file", nullptr},
    {58759, "copy file notes or bookmarks to the clipboard", nullptr},
    {58760, "export the data in a HVK file directly to a video DVD (MPEG-2)", nullptr},
    {58761, "create a new docket", nullptr},
    {58765, "sign the open recording file", nullptr},
    {58766, "verify the signature in a recording file", nullptr},
    {58767, "open a HVK file in an IP network", nullptr},
    {58768, "create a new attachment", nullptr},
    {58769, "export the data in a HVK file directly to a MPEG-4 file", nullptr},
    {58770, "find data in VQS", nullptr},
    {58771, "Desc__END", nullptr},
};
const bool kTipMapRegistered = RegisterStringTable(kTipStrings, std::size(kTipStrings));
} // namespace

CMainTipMap::CMainTipMap()
{
    (void)kTipMapRegistered;
}

int CMainTipMap::GetCmdFromTipId(int tipId) const
{
    for (const TipRow& r : kCtrlTips)
        if (r.tipId == tipId)
            return r.ctrl;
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
    const CmdRow* row = CCommandTable::Find(cmd);
    return row && row->id == cmd ? row->tipId : 0;
}

int CMainTipMap::GetDescIdFromCmd(int cmd) const
{
    const CmdRow* row = CCommandTable::Find(cmd);
    return row && row->id == cmd ? row->descId : 0;
}
