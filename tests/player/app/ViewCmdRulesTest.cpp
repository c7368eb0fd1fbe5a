// The command rules at each rule's boundary: one row per case, from a plain open recording
// changed in one or two ways.
#include "ViewCmdRules.h"

#include "CommandTable.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr uint32_t kAllServices = ~0u;

// No recording, with every service installed.
ViewState NoFile()
{
    ViewState s;
    s.services = kAllServices;
    return s;
}

// A local, complete, writable version 21.00 recording of two channels with data, stopped, with
// every service installed.
ViewState OpenFile()
{
    ViewState s = NoFile();
    s.open = true;
    s.data = true;
    s.version = 2100;
    s.chnlMask = 0x3;
    s.chnlCount = 2;
    s.maxChnlIndex = 1;
    s.curSec = 5;
    s.waveDevice = true;
    s.bookLoaded = true;
    return s;
}

struct Row {
    const char* what;
    int id;
    std::function<void(ViewState&)> change;
    bool enabled;
};

void Playing(ViewState& s)
{
    s.playing = true;
}

const Row kRows[] = {
    {"play of an open file", 32780, nullptr, true},
    {"play without data", 32780, [](ViewState& s) { s.data = false; }, false},
    {"play of a growing file without data", 32780, [](ViewState& s) { s.data = false, s.growing = true; }, true},
    {"play while activity detection runs", 32780, [](ViewState& s) { s.cadBusy = true; }, false},
    {"play without a wave device", 32780, [](ViewState& s) { s.waveDevice = false; }, false},
    {"stop while stopped", 32781, nullptr, false},
    {"stop while playing", 32781, Playing, true},
    {"sign at version 10.99", 32778, [](ViewState& s) { s.version = 1099; }, false},
    {"sign at version 11.00", 32778, [](ViewState& s) { s.version = 1100; }, true},
    {"sign while playing", 32778, Playing, false},
    {"sign a read-only file", 32778, [](ViewState& s) { s.readOnly = true; }, false},
    {"verify an unsigned file", 32779, nullptr, false},
    {"verify a signed file", 32779, [](ViewState& s) { s.signedFile = true; }, true},
    {"verify a signed network file", 32779, [](ViewState& s) { s.signedFile = s.network = true; }, false},
    {"faster at 2.9", 32787, [](ViewState& s) { s.playing = true, s.speed = 2.9; }, true},
    {"faster at 3", 32787, [](ViewState& s) { s.playing = true, s.speed = 3; }, false},
    {"slower at 0.6", 32788, [](ViewState& s) { s.playing = true, s.speed = 0.6; }, true},
    {"slower at 0.5", 32788, [](ViewState& s) { s.playing = true, s.speed = 0.5; }, false},
    {"normal at 1", 32789, [](ViewState& s) { s.playing = true, s.speed = 1; }, false},
    {"normal at 1.1", 32789, [](ViewState& s) { s.playing = true, s.speed = 1.1; }, true},
    {"normal while stopped", 32789, [](ViewState& s) { s.speed = 1.5; }, false},
    // A long operation: only its cancel button, and Stop of a network wait.
    {"export during an export", 32771, [](ViewState& s) { s.longOpKind = 1; }, false},
    {"open during an export", 32768, [](ViewState& s) { s.longOpKind = 1; }, false},
    {"thin view during an export", 32815, [](ViewState& s) { s.longOpKind = 1; }, true},
    {"cancel of an interruptible operation", 1013, [](ViewState& s) { s.longOpKind = 1, s.longOpCancelable = true; },
        true},
    {"cancel of an operation that cannot stop", 1013, [](ViewState& s) { s.longOpKind = 1; }, false},
    {"cancel without an operation", 1013, nullptr, false},
    {"stop while playing during sealing", 32781, [](ViewState& s) { s.playing = true, s.longOpKind = 10; }, false},
    {"stop while waiting for network data", 32781, [](ViewState& s) { s.playing = true, s.longOpKind = 18; }, true},
    {"pause while waiting for network data", 32782, [](ViewState& s) { s.playing = true, s.longOpKind = 18; }, false},
    {"stop of a network wait while stopped", 32781, [](ViewState& s) { s.longOpKind = 18; }, true},
    // A position look-up pumps events: no open or close meanwhile, the rest as usual.
    {"close during a look-up", 32772, [](ViewState& s) { s.waitState = 2; }, false},
    {"recent file during a look-up", 57620, [](ViewState& s) { s.waitState = 2; }, false},
    {"right during a look-up", 32785, [](ViewState& s) { s.waitState = 2; }, true},
    {"open without a recording", 32768, [](ViewState& s) { s = NoFile(); }, true},
    {"recent files without a recording", 57631, [](ViewState& s) { s = NoFile(); }, true},
    {"analyze without a recording", 32840, [](ViewState& s) { s = NoFile(); }, true},
    {"analyze a network file", 32840, [](ViewState& s) { s.network = true; }, false},
    {"server editing without a recording", 32769, [](ViewState& s) { s = NoFile(); }, false},
    {"finish server editing without a recording", 32770, [](ViewState& s) { s = NoFile(); }, false},
    {"start server editing", 32769, [](ViewState& s) { s.network = s.editAddress = true; }, true},
    {"start server editing while active", 32769, [](ViewState& s) { s.network = s.editAddress = s.webEdit = true; },
        false},
    {"export a file opened while recorded", 32771, [](ViewState& s) { s.openedOnline = true; }, false},
    {"left at 0 s", 32784, [](ViewState& s) { s.curSec = 0; }, false},
    {"right at the end", 32785, [](ViewState& s) { s.atEnd = true; }, false},
    {"channel 2 of the menu", 32794, nullptr, true},
    {"channel 3 of the menu (absent)", 32795, nullptr, false},
    {"channel button 1 on the second page", 1019, [](ViewState& s) { s.playChFirst = 8, s.chnlMask = 0x100; }, true},
    {"channel page forward with 9 channels", 1028, [](ViewState& s) { s.maxChnlIndex = 8; }, true},
    {"channel page forward with 8 channels", 1028, [](ViewState& s) { s.maxChnlIndex = 7; }, false},
    {"new docket at version 8.99", 32882, [](ViewState& s) { s.version = 899; }, false},
    {"new docket at version 9.00", 32882, [](ViewState& s) { s.version = 900; }, true},
    {"new bookmark in a growing file", 32868, [](ViewState& s) { s.growing = true; }, false},
    {"new bookmark in a server-writable network file", 32868,
        [](ViewState& s) { s.network = s.readOnly = s.serverWritable = true; }, true},
    {"seal without the option or a password", 32871, nullptr, false},
    {"seal with the option", 32871, [](ViewState& s) { s.securEnab = true; }, true},
    {"seal a server-writable file", 32871, [](ViewState& s) { s.securEnab = s.serverWritable = true; }, false},
    {"seal an attachment without data", 32879, [](ViewState& s) { s.unlocked = true, s.data = false; }, true},
    {"begin seal without data", 32871, [](ViewState& s) { s.unlocked = true, s.data = false; }, false},
    {"highlight on a 15-bit display", 32873, [](ViewState& s) { s.display16 = false; }, false},
    {"video stream 2 present", 33003, [](ViewState& s) { s.videoMask = 0x4; }, true},
    {"video stream 32 absent", 33032, [](ViewState& s) { s.videoMask = 0x4; }, false},
    {"sound image of a growing file", 32853, [](ViewState& s) { s.growing = true; }, false},
    {"an unknown id", 40000, nullptr, false},
    // A missing service disables its commands, whatever the recording allows.
    {"export without the export engine", 32771, [](ViewState& s) { s.services &= ~CmdSvc::kExport; }, false},
    {"audio CD without the disc burner", 32774, [](ViewState& s) { s.services &= ~CmdSvc::kBurner; }, false},
    {"open by address without its dialog", 32803, [](ViewState& s) { s.services &= ~CmdSvc::kUrlOpen; }, false},
    {"copy as text without the text export", 32864, [](ViewState& s) { s.services &= ~CmdSvc::kTextExport; }, false},
    {"new docket without the bookmark dialogs", 32882, [](ViewState& s) { s.services &= ~CmdSvc::kBookDialogs; },
        false},
    {"history without its dialog", 32861, [](ViewState& s) { s.services &= ~CmdSvc::kBookHistory; }, false},
    {"server editing without the server", 32769,
        [](ViewState& s) { s.network = s.editAddress = true, s.services &= ~CmdSvc::kWebEdit; }, false},
    {"bookmarks pane without the pane factory", 32812, [](ViewState& s) { s.services &= ~CmdSvc::kPanes; }, false},
    {"insert symbol without its dialog", 32825, [](ViewState& s) { s.services &= ~CmdSvc::kSymbols; }, false},
    {"validate without the analyser", 32840, [](ViewState& s) { s.services &= ~CmdSvc::kFileAnalyzer; }, false},
    {"print without a printer service", 32865, [](ViewState& s) { s.services &= ~CmdSvc::kPrinter; }, false},
    {"find in files without its window", 32828, [](ViewState& s) { s.services &= ~CmdSvc::kFindFiles; }, false},
    {"help without pages", 32841, [](ViewState& s) { s.services &= ~CmdSvc::kHelp; }, false},
    {"thin view without its window", 32815, [](ViewState& s) { s.services &= ~CmdSvc::kThinView; }, false},
    {"a missing service during an export", 32815,
        [](ViewState& s) { s.longOpKind = 1, s.services &= ~CmdSvc::kThinView; }, false},
    {"about needs nothing", 32838, [](ViewState& s) { s.services = 0; }, true},
    {"stereo parameters of two channels", 32855, nullptr, true},
    {"stereo parameters of one channel", 32855, [](ViewState& s) { s.chnlCount = 1; }, false},
    {"clear a selection", 32836, [](ViewState& s) { s.selection = true; }, true},
    {"clear without a selection", 32836, nullptr, false},
};

class ViewCmdRulesTest : public ::testing::TestWithParam<Row> { };

TEST_P(ViewCmdRulesTest, RuleDecides)
{
    const Row& r = GetParam();
    ViewState s = OpenFile();
    if (r.change)
        r.change(s);
    EXPECT_EQ(CViewCmdRules::IsCommandEnabled(s, r.id), r.enabled) << r.what;
}

INSTANTIATE_TEST_SUITE_P(Rows, ViewCmdRulesTest, ::testing::ValuesIn(kRows));

struct MaskRow {
    int32_t current;
    int chnl;
    bool byMouse, shift, ctrl, joined;
    int32_t expected;
};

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
    for (const MaskRow& r : rows)
        EXPECT_EQ(CViewCmdRules::NextChnlMask(r.current, r.chnl, r.byMouse, r.shift, r.ctrl, r.joined), r.expected)
            << r.current << " " << r.chnl;
}

} // namespace
