// The command rules at each rule's boundary: one row per case, from a plain open recording
// changed in one or two ways.
#include "CommandIds.h"
#include "ViewCmdRules.h"

#include "CommandTable.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// All bits set, so a test for any CmdSvc flag finds its service present. A row that takes one
// service away with &= ~flag leaves the others in place.
constexpr uint32_t kAllServices = ~0u;

// No recording, with every service installed.
ViewState NoFile()
{
    // Fields not set here keep the defaults of ViewState, and the rows rely on them: "stop while
    // stopped" expects false because playing is not set by default.
    ViewState s;
    s.services = kAllServices;
    return s;
}

// A local, complete, writable version 21.00 recording of two channels with data, stopped, with
// every service installed.
ViewState OpenFile()
{
    // Built on NoFile, so the services are already in place. Rows for the state without a
    // recording go the other way and assign NoFile() over this state, which drops everything set
    // below.
    ViewState s = NoFile();
    s.open = true;
    s.data = true;
    // Versions count in hundredths, so 2100 is 21.00. The rows at 1099 and 1100 stand on the two
    // sides of the limit for signing, those at 899 and 900 on the two sides of the limit for
    // dockets.
    s.version = 2100;
    // Bits 0 and 1 are the first two channels. The menu row for channel 3 asks for bit 2, which is
    // clear here, and so expects false.
    s.chnlMask = 0x3;
    s.chnlCount = 2;
    // A zero-based index, so two channels give 1. The paging rows change this field alone: 8 means
    // nine channels and a second page, 7 means eight channels that fit on one page.
    s.maxChnlIndex = 1;
    // Away from the start of the recording; the row for Left has to set 0 to reach its boundary.
    s.curSec = 5;
    s.waveDevice = true;
    s.bookLoaded = true;
    return s;
}

// One case of the table. The test applies change to a fresh OpenFile() and compares the rule's
// answer for id with enabled.
struct Row {
    // Goes into the failure message, since the generated test name carries just the index of the
    // row.
    const char* what;
    int id;
    // Left empty (nullptr in the table) where the open recording is asked as it stands.
    std::function<void(ViewState&)> change;
    bool enabled;
};

// A named function because two rows share it; it converts to the std::function of Row just as the
// lambdas do.
void Playing(ViewState& s)
{
    s.playing = true;
}

// Rows about a limit come in pairs, one on each side: Faster is enabled at 2.9 and disabled at 3,
// Slower enabled at 0.6 and disabled at 0.5. Some rows combine two conditions to show which one
// wins, such as a missing service during an export, where Thin View would otherwise stay enabled.
// For the channel button on the second page, playChFirst is 8 and the mask 0x100 is bit 8, so
// button 1 addresses the ninth channel. The order of the rows has no meaning, because the changes
// of one row do not reach the next.
const Row kRows[] = {
    {"play of an open file", Cmd::kPlay, nullptr, true},
    {"play without data", Cmd::kPlay, [](ViewState& s) { s.data = false; }, false},
    {"play of a growing file without data", Cmd::kPlay, [](ViewState& s) { s.data = false, s.growing = true; }, true},
    {"play while activity detection runs", Cmd::kPlay, [](ViewState& s) { s.cadBusy = true; }, false},
    {"play without a wave device", Cmd::kPlay, [](ViewState& s) { s.waveDevice = false; }, false},
    {"stop while stopped", Cmd::kStop, nullptr, false},
    {"stop while playing", Cmd::kStop, Playing, true},
    {"sign at version 10.99", Cmd::kSign, [](ViewState& s) { s.version = 1099; }, false},
    {"sign at version 11.00", Cmd::kSign, [](ViewState& s) { s.version = 1100; }, true},
    {"sign while playing", Cmd::kSign, Playing, false},
    {"sign a read-only file", Cmd::kSign, [](ViewState& s) { s.readOnly = true; }, false},
    {"verify an unsigned file", Cmd::kVerify, nullptr, false},
    {"verify a signed file", Cmd::kVerify, [](ViewState& s) { s.signedFile = true; }, true},
    {"verify a signed network file", Cmd::kVerify, [](ViewState& s) { s.signedFile = s.network = true; }, false},
    {"faster at 2.9", Cmd::kFaster, [](ViewState& s) { s.playing = true, s.speed = 2.9; }, true},
    {"faster at 3", Cmd::kFaster, [](ViewState& s) { s.playing = true, s.speed = 3; }, false},
    {"slower at 0.6", Cmd::kSlower, [](ViewState& s) { s.playing = true, s.speed = 0.6; }, true},
    {"slower at 0.5", Cmd::kSlower, [](ViewState& s) { s.playing = true, s.speed = 0.5; }, false},
    {"normal at 1", Cmd::kNormalSpeed, [](ViewState& s) { s.playing = true, s.speed = 1; }, false},
    {"normal at 1.1", Cmd::kNormalSpeed, [](ViewState& s) { s.playing = true, s.speed = 1.1; }, true},
    {"normal while stopped", Cmd::kNormalSpeed, [](ViewState& s) { s.speed = 1.5; }, false},
    // A long operation: only its cancel button, and Stop of a network wait.
    {"export during an export", Cmd::kExport, [](ViewState& s) { s.longOpKind = 1; }, false},
    {"open during an export", Cmd::kOpen, [](ViewState& s) { s.longOpKind = 1; }, false},
    {"thin view during an export", Cmd::kThinView, [](ViewState& s) { s.longOpKind = 1; }, true},
    {"cancel of an interruptible operation", 1013, [](ViewState& s) { s.longOpKind = 1, s.longOpCancelable = true; },
        true},
    {"cancel of an operation that cannot stop", 1013, [](ViewState& s) { s.longOpKind = 1; }, false},
    {"cancel without an operation", 1013, nullptr, false},
    {"stop while playing during sealing", Cmd::kStop, [](ViewState& s) { s.playing = true, s.longOpKind = 10; }, false},
    {"stop while waiting for network data", Cmd::kStop, [](ViewState& s) { s.playing = true, s.longOpKind = 18; },
        true},
    {"pause while waiting for network data", Cmd::kPause, [](ViewState& s) { s.playing = true, s.longOpKind = 18; },
        false},
    {"stop of a network wait while stopped", Cmd::kStop, [](ViewState& s) { s.longOpKind = 18; }, true},
    // A position look-up pumps events: no open or close meanwhile, the rest as usual.
    {"close during a look-up", Cmd::kClose, [](ViewState& s) { s.waitState = 2; }, false},
    {"recent file during a look-up", Cmd::kRecentFirst + 4, [](ViewState& s) { s.waitState = 2; }, false},
    {"right during a look-up", Cmd::kRight, [](ViewState& s) { s.waitState = 2; }, true},
    {"open without a recording", Cmd::kOpen, [](ViewState& s) { s = NoFile(); }, true},
    {"recent files without a recording", Cmd::kRecentLast, [](ViewState& s) { s = NoFile(); }, true},
    {"analyze without a recording", Cmd::kValidate, [](ViewState& s) { s = NoFile(); }, true},
    {"analyze a network file", Cmd::kValidate, [](ViewState& s) { s.network = true; }, false},
    {"server editing without a recording", Cmd::kWebEditBegin, [](ViewState& s) { s = NoFile(); }, false},
    {"finish server editing without a recording", Cmd::kWebEditEnd, [](ViewState& s) { s = NoFile(); }, false},
    {"start server editing", Cmd::kWebEditBegin, [](ViewState& s) { s.network = s.editAddress = true; }, true},
    {"start server editing while active", Cmd::kWebEditBegin,
        [](ViewState& s) { s.network = s.editAddress = s.webEdit = true; }, false},
    {"export a file opened while recorded", Cmd::kExport, [](ViewState& s) { s.openedOnline = true; }, false},
    {"left at 0 s", Cmd::kLeft, [](ViewState& s) { s.curSec = 0; }, false},
    {"right at the end", Cmd::kRight, [](ViewState& s) { s.atEnd = true; }, false},
    {"channel 2 of the menu", Cmd::kChnlFirst + 1, nullptr, true},
    {"channel 3 of the menu (absent)", Cmd::kChnlFirst + 2, nullptr, false},
    {"channel button 1 on the second page", 1019, [](ViewState& s) { s.playChFirst = 8, s.chnlMask = 0x100; }, true},
    {"channel page forward with 9 channels", 1028, [](ViewState& s) { s.maxChnlIndex = 8; }, true},
    {"channel page forward with 8 channels", 1028, [](ViewState& s) { s.maxChnlIndex = 7; }, false},
    {"new docket at version 8.99", Cmd::kNewDocket, [](ViewState& s) { s.version = 899; }, false},
    {"new docket at version 9.00", Cmd::kNewDocket, [](ViewState& s) { s.version = 900; }, true},
    {"new bookmark in a growing file", Cmd::kNewBookmark, [](ViewState& s) { s.growing = true; }, false},
    {"new bookmark in a server-writable network file", Cmd::kNewBookmark,
        [](ViewState& s) { s.network = s.readOnly = s.serverWritable = true; }, true},
    {"seal without the option or a password", Cmd::kSealBegin, nullptr, false},
    {"seal with the option", Cmd::kSealBegin, [](ViewState& s) { s.securEnab = true; }, true},
    {"seal a server-writable file", Cmd::kSealBegin, [](ViewState& s) { s.securEnab = s.serverWritable = true; },
        false},
    {"seal an attachment without data", Cmd::kAttachSeal, [](ViewState& s) { s.unlocked = true, s.data = false; },
        true},
    {"begin seal without data", Cmd::kSealBegin, [](ViewState& s) { s.unlocked = true, s.data = false; }, false},
    {"highlight on a 15-bit display", Cmd::kHighlight, [](ViewState& s) { s.display16 = false; }, false},
    {"video stream 2 present", Cmd::kVideoFirst + 2, [](ViewState& s) { s.videoMask = 0x4; }, true},
    {"video stream 32 absent", Cmd::kVideoLast, [](ViewState& s) { s.videoMask = 0x4; }, false},
    {"sound image of a growing file", Cmd::kSndImgPane, [](ViewState& s) { s.growing = true; }, false},
    {"an unknown id", 40000, nullptr, false},
    // A missing service disables its commands, whatever the recording allows.
    {"export without the export engine", Cmd::kExport, [](ViewState& s) { s.services &= ~CmdSvc::kExport; }, false},
    {"audio CD without the disc burner", Cmd::kExportCd, [](ViewState& s) { s.services &= ~CmdSvc::kBurner; }, false},
    {"open by address without its dialog", Cmd::kOpenUrl, [](ViewState& s) { s.services &= ~CmdSvc::kUrlOpen; }, false},
    {"copy as text without the text export", Cmd::kCopyTxt, [](ViewState& s) { s.services &= ~CmdSvc::kTextExport; },
        false},
    {"new docket without the bookmark dialogs", Cmd::kNewDocket,
        [](ViewState& s) { s.services &= ~CmdSvc::kBookDialogs; }, false},
    {"history without its dialog", Cmd::kBookHistory, [](ViewState& s) { s.services &= ~CmdSvc::kBookHistory; }, false},
    {"server editing without the server", Cmd::kWebEditBegin,
        [](ViewState& s) { s.network = s.editAddress = true, s.services &= ~CmdSvc::kWebEdit; }, false},
    {"bookmarks pane without the pane factory", Cmd::kBookPane, [](ViewState& s) { s.services &= ~CmdSvc::kPanes; },
        false},
    {"insert symbol without its dialog", Cmd::kInsertSymbol, [](ViewState& s) { s.services &= ~CmdSvc::kSymbols; },
        false},
    {"validate without the analyser", Cmd::kValidate, [](ViewState& s) { s.services &= ~CmdSvc::kFileAnalyzer; },
        false},
    {"print without a printer service", Cmd::kPrintTxt, [](ViewState& s) { s.services &= ~CmdSvc::kPrinter; }, false},
    {"find in files without its window", Cmd::kFindFiles, [](ViewState& s) { s.services &= ~CmdSvc::kFindFiles; },
        false},
    {"help without pages", Cmd::kHelpTopics, [](ViewState& s) { s.services &= ~CmdSvc::kHelp; }, false},
    {"thin view without its window", Cmd::kThinView, [](ViewState& s) { s.services &= ~CmdSvc::kThinView; }, false},
    {"a missing service during an export", Cmd::kThinView,
        [](ViewState& s) { s.longOpKind = 1, s.services &= ~CmdSvc::kThinView; }, false},
    {"about needs nothing", Cmd::kAbout, [](ViewState& s) { s.services = 0; }, true},
    {"stereo parameters of two channels", Cmd::kStereoSet, nullptr, true},
    {"stereo parameters of one channel", Cmd::kStereoSet, [](ViewState& s) { s.chnlCount = 1; }, false},
    {"clear a selection", Cmd::kSelClear, [](ViewState& s) { s.selection = true; }, true},
    {"clear without a selection", Cmd::kSelClear, nullptr, false},
};

// Takes its parameter from kRows, so every row runs as a test of its own and a failing row does
// not keep the later ones from running.
class ViewCmdRulesTest : public ::testing::TestWithParam<Row> { };

// Asks the rules directly with a plain ViewState, without a window or a program, so a failure here
// points to the rule and not to the way the view fills in its state.
TEST_P(ViewCmdRulesTest, RuleDecides)
{
    const Row& r = GetParam();
    // Built anew for each row; a state shared between rows would carry changes from one case to
    // the next.
    ViewState s = OpenFile();
    // Calling an empty std::function throws std::bad_function_call, so rows without a change have
    // to skip the call.
    if (r.change)
        r.change(s);
    EXPECT_EQ(CViewCmdRules::IsCommandEnabled(s, r.id), r.enabled) << r.what;
}

// The tests are numbered by position in the table, starting at 0. A row put into the middle
// renumbers those after it, which matters to anyone who filters by test name.
INSTANTIATE_TEST_SUITE_P(Rows, ViewCmdRulesTest, ::testing::ValuesIn(kRows));

// One click on a channel: the mask before it, how the click came, and the mask that has to result.
// Masks are signed, and -1, with all bits set, stands for all channels.
struct MaskRow {
    int32_t current;
    // Zero-based, so channel 2 is bit 0x4; -1 is the choice of all channels.
    int chnl;
    bool byMouse, shift, ctrl, joined;
    int32_t expected;
};

// Toggling channel 2 turns 0x3 into 0x7 and 0x7 back into 0x3. Two results keep the mask useful:
// Shift on the single selected channel leaves 0x4 and does not empty the mask, and Shift on
// channel 5 with all channels selected gives 0x20, since adding a bit to -1 would change nothing.
// Channel 32 has no bit in a 32-bit mask and falls back to all channels.
TEST(ViewChnlSelect, ClicksSelectToggleOrKeep)
{
    const MaskRow rows[] = {
        {0x3, 2, true, false, false, false, 0x4}, // a plain click selects only that channel
        {0x3, 2, true, true, false, false, 0x7},  // Shift adds it
        {0x7, 2, true, false, true, false, 0x3},  // Ctrl removes it
        {0x3, 2, true, true, true, false, 0x4},   // both keys with the mouse: only that one
        {0x3, 2, false, true, true, false, 0x7},  // both keys from the keyboard toggle
        {0x3, 0, false, false, false, true, 0x2}, // mixing mode toggles every click
        {0x4, 2, true, true, false, false, 0x4},  // the single selected channel stays
        {-1, 5, true, true, false, false, 0x20},  // from all channels: only that one
        {0x3, -1, true, false, false, false, -1}, // All channels
        {0x3, 32, true, false, false, false, -1}, // no such channel bit
    };
    // EXPECT lets the loop go on after a wrong row, so one run shows all failing clicks. The mask
    // is printed in decimal.
    for (const MaskRow& r : rows)
        EXPECT_EQ(CViewCmdRules::NextChnlMask(r.current, r.chnl, r.byMouse, r.shift, r.ctrl, r.joined), r.expected)
            << r.current << " " << r.chnl;
}

} // namespace
