/*
 * Holds the player's fixed table of commands and answers lookups over it. A command id goes in
 * through Find, which returns the row of that id or of the family containing it; the caller then
 * reads the row's text, key, service bits or rule. The rules above the table decide from the
 * ViewState and the id they are handed and keep nothing between calls. A family shares one row, so
 * its rules and MenuText work out the member from the distance between the id and the family's
 * first id. The table is constant, so the lookups can run in any order.
 */
#include "CommandTable.h"

#include "MenuStrings.h"
#include "STLHelper.h"
#include "ViewCmdRules.h"

#include <cmath>
#include <iterator>

namespace {

using MM = MainMenuId;
using namespace CmdSvc;
using namespace CmdFlag;

// ---- the rules (a recording's state in, enabled out)

bool Open(const ViewState& s, int)
{
    // Many rules ignore the id, but they still take it because CmdRow::enabled has one function
    // type for every row. A row with no rule at all keeps that pointer null.
    return s.open;
}
bool Writable(const ViewState& s, int)
{
    // Detects, BookData, Attach, Highlight, WritableNotPlaying and Docket build on the same
    // ViewState::Writable() call, so a change to its meaning moves all of those commands together.
    return s.Writable();
}
bool NotPlaying(const ViewState& s, int)
{
    // No open recording is required, so Options, Export Settings and Debug stay available in an
    // empty player and are held back only during playing.
    return !s.playing;
}
bool OpenNotPlaying(const ViewState& s, int)
{
    // Find in Notes uses this rule because searching changes nothing; Replace in Notes uses
    // WritableNotPlaying, which adds the write condition.
    return s.open && !s.playing;
}
bool OpenGrowingOrData(const ViewState& s, int)
{
    // A growing recording passes even while its data flag is still false, so a selection can be
    // set and bookmarks stepped through before that flag comes on.
    return s.open && (s.growing || s.data);
}
bool OpenNotGrowing(const ViewState& s, int)
{
    // Keeps the bookmark history and the text export, copy and print commands off while the
    // recording is still growing.
    return s.open && !s.growing;
}
bool OpenSelection(const ViewState& s, int)
{
    // Without a selection there is nothing to go to or to clear, so the three commands that act on
    // an existing one share this test.
    return s.open && s.selection;
}
bool Playing(const ViewState& s, int)
{
    // Reads the playing flag alone, without testing open; Pause and Stop depend on nothing else.
    return s.playing;
}
bool NoServerChange(const ViewState& s)
{
    // Any one of the three flags is enough to refuse. It does not look at open, so the callers
    // Sign, Seal and OpenNoServerChange test that themselves.
    return !s.growing && !s.readOnly && !s.serverWritable;
}
bool SpeedIs(double a, double b)
{
    // Compares with a tolerance because fractional steps rarely add up exactly: ten additions of
    // 0.1 give 0.9999999999999999, which == would call different from 1 but which passes here.
    return std::fabs(a - b) < 1e-9;
}
bool WebEditBegin(const ViewState& s, int)
{
    // Differs from WebEditEnd in the webEdit flag alone, so at most one of the two menu items is
    // enabled for a given state. Keep the other conditions equal in both when changing either.
    return s.open && s.network && s.editAddress && !s.webEdit;
}
bool WebEditEnd(const ViewState& s, int)
{
    return s.open && s.network && s.editAddress && s.webEdit;
}
bool ExportWav(const ViewState& s, int)
{
    // Unlike ExportComplete this does not refuse a growing recording, so the part that already has
    // data can be exported. In exchange it refuses one that was opened online.
    return s.open && !s.network && s.data && !s.openedOnline;
}
bool ExportComplete(const ViewState& s, int)
{
    // Shared by the audio CD, PDF, DVD and MPEG-4 exports, which need a recording that has stopped
    // growing.
    return s.open && !s.network && s.data && !s.growing;
}
bool Sign(const ViewState& s, int)
{
    // Needs format version 1100 or later: 1099 is refused, 1100 passes. NoServerChange also rules
    // out growing and read-only recordings.
    return s.open && !s.playing && s.version >= 1100 && NoServerChange(s);
}
bool Verify(const ViewState& s, int)
{
    // The version limit is the same as in Sign, but readOnly is not tested: checking a signature
    // does not need write access. The recording must already carry one.
    return s.open && !s.playing && s.version >= 1100 && !s.network && !s.growing && s.signedFile;
}
bool Play(const ViewState& s, int)
{
    // Does not test playing, so the command stays enabled during playing. It waits while cadBusy
    // is set and needs a wave device; a growing recording qualifies without the data flag.
    return s.open && (s.growing || s.data) && !s.cadBusy && s.waveDevice;
}
bool Back(const ViewState& s, int)
{
    // Serves both Home and Left by Step: at second 0 there is nothing before the position, so both
    // go off together.
    return s.open && s.curSec > 0;
}
bool Forward(const ViewState& s, int)
{
    // The counterpart of Back for Right by Step and End. It relies on the atEnd flag rather than
    // comparing the position with a length.
    return s.open && !s.atEnd;
}
bool Faster(const ViewState& s, int)
{
    // The comparison is strict, so the command goes off as soon as the speed reaches kSpeedMax.
    // Slower mirrors this at kSpeedMin.
    return s.open && s.playing && s.speed < CViewCmdRules::kSpeedMax;
}
bool Slower(const ViewState& s, int)
{
    return s.open && s.playing && s.speed > CViewCmdRules::kSpeedMin;
}
bool NormalSpeed(const ViewState& s, int)
{
    // Goes through SpeedIs so that a speed a rounding error away from 1 does not leave the command
    // enabled with nothing to reset.
    return s.open && s.playing && !SpeedIs(s.speed, 1);
}
bool Stereo(const ViewState& s, int)
{
    // Stereo needs at least two channels to spread. Both the switch and its parameters are locked
    // during playing.
    return s.open && !s.playing && s.chnlCount > 1;
}
bool PlayAll(const ViewState& s, int)
{
    // Playing is not tested, so the command is not withheld during playback. A recording with zero
    // channels disables it.
    return s.open && s.chnlCount > 0;
}
bool PlayChnl(const ViewState& s, int id)
{
    // HasChnl takes a zero-based index, so the family's first id stands for channel 0. For example
    // kChnlFirst + 4 asks for index 4, which the menu shows as channel 5.
    return s.open && s.HasChnl(id - Cmd::kChnlFirst);
}
bool Detects(const ViewState& s)
{
    // Common ground of Cad and NextActivity: a writable recording of version 1900 or later. It
    // lacks the id parameter, so it cannot stand in a row's enabled field itself.
    return s.open && s.version >= 1900 && s.Writable();
}
bool Cad(const ViewState& s, int)
{
    // The detector dialog is refused during playing, while NextActivity below allows playing and
    // instead waits for cadBusy to clear.
    return Detects(s) && !s.playing;
}
bool NextActivity(const ViewState& s, int id)
{
    // The index is counted from kNextActFirst, not kChnlFirst: the two channel families have
    // separate id ranges, and each rule must subtract its own base.
    return Detects(s) && !s.cadBusy && s.HasChnl(id - Cmd::kNextActFirst);
}
bool Jump(const ViewState& s, int)
{
    // An open recording is not enough; the jump also waits until bookLoaded is set.
    return s.open && s.bookLoaded;
}
bool Video(const ViewState& s, int)
{
    // One set bit in the mask is enough to enable the window and its popup; VideoStream then
    // decides for each stream separately.
    return s.open && s.videoMask != 0;
}
bool VideoStream(const ViewState& s, int id)
{
    // As with channels, the stream index is zero-based and counted from the family's first id.
    return s.open && s.HasVideoStrm(id - Cmd::kVideoFirst);
}
bool NotesFont(const ViewState& s, int)
{
    // Depends on the font setting alone, so the item can be enabled with no recording open.
    return s.fontNoteUse;
}
bool SoundImage(const ViewState& s, int)
{
    // With no recording the pane can still be switched. The network and growing flags count only
    // once one is open.
    return !s.open || (!s.network && !s.growing);
}
bool Analyse(const ViewState& s, int)
{
    // Also enabled without a recording. An open one blocks it only when it comes from the network,
    // and playing blocks it in either case.
    return !s.playing && (!s.open || !s.network);
}
bool Seal(const ViewState& s, int id)
{
    // Sealing needs an unchanged-by-others recording plus one of two permissions: securEnab or
    // unlocked. Failing any of these ends the check before the id matters.
    if (!s.open || !NoServerChange(s) || !(s.securEnab || s.unlocked))
        return false;
    // One rule serves two rows. The kAttachSeal command passes here even without audio data, while
    // the ids from kSealBegin to kSealEnd also need it.
    return id == Cmd::kAttachSeal || s.data;
}
bool BookData(const ViewState& s, int)
{
    // Repositioning a bookmark needs data to point into, which is why plain Writable does not
    // suffice for it.
    return s.Writable() && s.data;
}
bool Attach(const ViewState& s, int)
{
    // Attachments need version 800 or later, so a recording of version 799 is refused even when it
    // is writable.
    return s.Writable() && s.version >= 800;
}
bool ServerItem(const ViewState& s, int)
{
    // A local recording passes whatever its write state; one from the network passes only while
    // serverWritable is set.
    return s.open && (!s.network || s.serverWritable);
}
bool Highlight(const ViewState& s, int)
{
    // Used by both the highlight commands and the colour family, so they go on and off together.
    // Besides version 700 it needs the display16 flag.
    return s.Writable() && s.version >= 700 && s.display16;
}
bool WritableNotPlaying(const ViewState& s, int)
{
    return s.open && !s.playing && s.Writable();
}
bool OpenNoServerChange(const ViewState& s, int)
{
    return s.open && NoServerChange(s);
}
// An auto-bookmark file adds to the session marks of the recording: one without has none.
bool ImportKtb(const ViewState& s, int id)
{
    // The id is passed on only to satisfy the shared signature; OpenNoServerChange ignores it.
    return OpenNoServerChange(s, id) && s.autoBooks;
}
// Settings that take effect only without a recording (imported settings, the assistive view).
bool NoFileNotPlaying(const ViewState& s, int)
{
    return !s.open && !s.playing;
}
bool Docket(const ViewState& s, int)
{
    // The limit of 900 concerns creating a docket. Editing an existing one uses plain Writable and
    // has no version test.
    return s.Writable() && s.version >= 900;
}

// Builds a row's default key with command 0, since the row already holds the id; Accelerators()
// fills it in. This keeps the id from being written twice and drifting apart.
constexpr ACCEL Key(uint8_t mods, uint16_t vk)
{
    // FVIRTKEY marks the code as a virtual key rather than a character. Letters therefore have to
    // be given in upper case, as in 'O', because those match the virtual key codes. The OR widens
    // to int, hence the cast back to 8 bits.
    return {uint8_t(FVIRTKEY | mods), vk, 0};
}
// Windows virtual key codes. The function keys run in sequence from F1, so F5 is 0x70 + 4 = 0x74.
constexpr uint16_t kF1 = 0x70, kF4 = 0x73, kF5 = 0x74, kF6 = 0x75, kF7 = 0x76, kHomeKey = 0x24, kEndKey = 0x23;
constexpr uint16_t kLeftKey = 0x25, kUpKey = 0x26, kRightKey = 0x27, kDownKey = 0x28, kEnter = 0x0D;

// clang-format off
const CmdRow kRows[] = {
    // ---- File
    {.id = Cmd::kOpen, .name = "ID_MENU_FILE_OPEN", .menu = MM::File, .text = "&Open...", .flags = kFileCmd,
        .tipId = 58380, .descId = 58730, .key = Key(FCONTROL, 'O')},
    {.id = Cmd::kOpenUrl, .name = "ID_MENU_FILE_URL", .menu = MM::File, .text = "Open &URL...", .flags = kFileCmd,
        .tipId = 58448, .descId = 58767, .key = Key(FCONTROL, 'U'), .service = kUrlOpen},
    {.id = Cmd::kClose, .name = "ID_MENU_FILE_CLOSE", .menu = MM::File, .text = "&Close", .flags = kFileCmd,
        .tipId = 58434, .descId = 58752, .key = Key(FCONTROL, kF4), .enabled = Open},
    {.id = Cmd::kWebEditBegin, .name = "ID_MENU_FILE_FWEB_EDTBGN", .menu = MM::File, .text = "&Begin Editing on the Server",
        .flags = kSepBefore | kFileCmd, .service = kWebEdit, .enabled = WebEditBegin},
    {.id = Cmd::kWebEditEnd, .name = "ID_MENU_FILE_FWEB_EDTEND", .menu = MM::File, .text = "&End Editing on the Server",
        .flags = kFileCmd, .service = kWebEdit, .enabled = WebEditEnd},
    {.id = Cmd::kExport, .name = "ID_MENU_FILE_EXPWAV", .menu = MM::File, .text = "Ex&port...", .flags = kSepBefore,
        .tipId = 58400, .descId = 58731, .service = kExport, .enabled = ExportWav},
    {.id = Cmd::kExportCd, .name = "ID_MENU_FILE_EXPCDDA", .menu = MM::File, .text = "Export to &Audio CD...", .tipId = 58435,
        .descId = 58753, .service = kExport | kBurner | kExportCdDlg, .enabled = ExportComplete},
    {.id = Cmd::kExportPdf, .name = "ID_MENU_FILE_EXPPDF", .menu = MM::File, .text = "Export to A&dobe PDF...", .tipId = 58436,
        .descId = 58754, .service = kExport | kExportPdfDlg, .enabled = ExportComplete},
    {.id = Cmd::kExportDvd, .menu = MM::File, .text = "Export to &Video DVD (MPEG-2)...",
        .tipId = 58442, .descId = 58760, .service = kExport | kBurner, .enabled = ExportComplete},
    {.id = Cmd::kExportMp4, .name = "ID_MENU_FILE_EXPMP4", .menu = MM::File, .text = "Export to &MPEG-4...", .tipId = 58457,
        .descId = 58769, .service = kExport | kExportMp4Dlg, .enabled = ExportComplete},
    {.id = Cmd::kSign, .name = "ID_MENU_FILE_SIGN", .menu = MM::File, .text = "&Sign...", .flags = kSepBefore,
        .tipId = 58445, .descId = 58765, .enabled = Sign},
    {.id = Cmd::kVerify, .name = "ID_MENU_FILE_VERIFY", .menu = MM::File, .text = "Veri&fy Signature", .tipId = 58446,
        .descId = 58766, .enabled = Verify},
    {.id = Cmd::kProperties, .name = "ID_MENU_FILE_PROP", .menu = MM::File, .text = "P&roperties...", .flags = kSepBefore,
        .key = Key(FALT, kEnter), .enabled = Open},
    {.id = Cmd::kRecentFirst, .last = Cmd::kRecentLast, .menu = MM::File, .text = "Recent File",
        .flags = kSepBefore | kFileCmd},
    {.id = Cmd::kExit, .menu = MM::File, .text = "E&xit", .flags = kSepBefore | kAlways},

    // ---- Audio
    {.id = Cmd::kPlay, .name = "ID_MENU_AUDIO_PLAY", .menu = MM::Audio, .text = "&Play", .tipId = 58369, .icon = 379,
        .key = Key(0, kF5), .enabled = Play},
    {.id = Cmd::kPause, .name = "ID_MENU_AUDIO_PAUSE", .menu = MM::Audio, .text = "Pa&use", .tipId = 58370, .icon = 362,
        .key = Key(0, kF6), .enabled = Playing},
    {.id = Cmd::kStop, .name = "ID_MENU_AUDIO_STOP", .menu = MM::Audio, .text = "&Stop", .tipId = 58371, .icon = 365,
        .key = Key(0, kF7), .enabled = Playing},
    {.id = Cmd::kHome, .name = "ID_MENU_AUDIO_BEG", .menu = MM::Audio, .text = "Go to &Home", .flags = kSepBefore,
        .tipId = 58372, .icon = 375, .key = Key(FCONTROL, kHomeKey), .enabled = Back},
    {.id = Cmd::kLeft, .name = "ID_MENU_AUDIO_LEFT", .menu = MM::Audio, .text = "&Left by Step", .tipId = 58373,
        .icon = 371, .key = Key(FCONTROL, kLeftKey), .enabled = Back},
    {.id = Cmd::kRight, .name = "ID_MENU_AUDIO_RIGHT", .menu = MM::Audio, .text = "&Right by Step", .tipId = 58375,
        .icon = 373, .key = Key(FCONTROL, kRightKey), .enabled = Forward},
    {.id = Cmd::kEnd, .name = "ID_MENU_AUDIO_END", .menu = MM::Audio, .text = "Go to &End", .tipId = 58421, .icon = 377,
        .key = Key(FCONTROL, kEndKey), .enabled = Forward},
    {.id = Cmd::kFaster, .name = "ID_MENU_AUDIO_ISPEED", .menu = MM::Audio, .text = "&Increase Speed", .flags = kSepBefore,
        .tipId = 58376, .icon = 368, .key = Key(FCONTROL, kUpKey), .enabled = Faster},
    {.id = Cmd::kSlower, .name = "ID_MENU_AUDIO_DSPEED", .menu = MM::Audio, .text = "&Decrease Speed", .tipId = 58377,
        .icon = 367, .key = Key(FCONTROL, kDownKey), .enabled = Slower},
    {.id = Cmd::kNormalSpeed, .name = "ID_MENU_AUDIO_NSPEED", .menu = MM::Audio, .text = "&Normal Speed", .tipId = 58378,
        .key = Key(FCONTROL, 'N'), .enabled = NormalSpeed},
    {.id = Cmd::kAPauseUse, .name = "ID_MENU_AUDIO_APAUSEUSE", .menu = MM::Audio, .text = "Aut&omatic Pauses",
        .flags = kSepBefore, .tipId = 58395, .descId = 58750, .checkOpt = "PlayAPauseUse"},
    {.id = Cmd::kAPauseSet, .name = "ID_MENU_AUDIO_APAUSESET", .menu = MM::Audio, .text = "Autopause Para&meters..."},
    {.id = Cmd::kJump, .name = "ID_MENU_AUDIO_JUMP", .menu = MM::Audio, .text = "&Jump to Time...", .tipId = 58403,
        .descId = 58751, .key = Key(FCONTROL, 'J'), .enabled = Jump},
    {.id = Cmd::kNextActFirst, .last = Cmd::kNextActLast, .name = "MENU_AUDIO_CADCH: %d", .menu = MM::Audio, .text = "Channel &%d",
        .popup = "Jump to Next Acti&vity", .flags = kChnlName, .enabled = NextActivity},
    {.id = Cmd::kPlayAll, .name = "ID_MENU_AUDIO_PLAYALL", .menu = MM::Audio, .text = "Play &All Channels",
        .flags = kSepBefore, .tipId = 58397, .enabled = PlayAll},
    {.id = Cmd::kChnlFirst, .last = Cmd::kChnlLast, .name = "MENU_AUDIO_PLAYCH? %d", .menu = MM::Audio, .text = "Play Channel &%d",
        .flags = kChnlName, .enabled = PlayChnl},
    {.id = Cmd::kJoined, .name = "ID_MENU_AUDIO_PLAYJOIN", .menu = MM::Audio, .text = "Mi&xed Mode", .tipId = 58402,
        .checkOpt = "PlayJoined", .enabled = Open},
    {.id = Cmd::kStereo, .name = "ID_MENU_AUDIO_STEREOPLAY", .menu = MM::Audio, .text = "Stereo Playbac&k",
        .flags = kSepBefore, .checkOpt = "PlayStereo", .enabled = Stereo},
    {.id = Cmd::kStereoSet, .name = "ID_MENU_AUDIO_STEREOSET", .menu = MM::Audio, .text = "S&tereo Parameters...",
        .enabled = Stereo},

    // ---- Selection
    {.id = Cmd::kSelShow, .name = "ID_MENU_SELECT_SHOW", .menu = MM::Select, .text = "&Show Selection Panel",
        .flags = kAlways, .checkOpt = "ViewShowSelect"},
    {.id = Cmd::kSelBegin, .name = "ID_MENU_SELECT_BGNSEL", .menu = MM::Select, .text = "Set &Beginning of Selection",
        .flags = kSepBefore, .tipId = 58412, .enabled = OpenGrowingOrData},
    {.id = Cmd::kSelEnd, .name = "ID_MENU_SELECT_ENDSEL", .menu = MM::Select, .text = "Set &End of Selection",
        .tipId = 58413, .enabled = OpenGrowingOrData},
    {.id = Cmd::kSelGoBegin, .name = "ID_MENU_SELECT_GOBGN", .menu = MM::Select, .text = "Go to Be&ginning of Selection",
        .tipId = 58414, .enabled = OpenSelection},
    {.id = Cmd::kSelGoEnd, .name = "ID_MENU_SELECT_GOEND", .menu = MM::Select, .text = "Go to E&nd of Selection",
        .tipId = 58415, .enabled = OpenSelection},
    {.id = Cmd::kSelClear, .name = "ID_MENU_SELECT_CLEAR", .menu = MM::Select, .text = "&Clear Selection", .tipId = 58416,
        .enabled = OpenSelection},
    {.id = Cmd::kSelStop, .name = "ID_MENU_SELECT_PLAYSTOP", .menu = MM::Select, .text = "Stop Playing at Selection Bo&undary",
        .tipId = 58417, .checkOpt = "PlaySelectStop"},

    // ---- View
    {.id = Cmd::kBookPane, .name = "ID_MENU_VIEW_BOOK", .menu = MM::View, .text = "Boo&kmarks", .tipId = 58382,
        .descId = 58734, .service = kPanes, .checkOpt = "ViewShowBook"},
    {.id = Cmd::kNotesPane, .name = "ID_MENU_VIEW_FNOTE", .menu = MM::View, .text = "File &Notes", .tipId = 58392,
        .descId = 58733, .service = kPanes, .checkOpt = "ViewShowFNote"},
    {.id = Cmd::kSndImgPane, .name = "ID_MENU_VIEW_SOUNDIM", .menu = MM::View, .text = "Soun&d Image Window", .tipId = 58458,
        .service = kPanes, .checkOpt = "ViewShowSoundIm", .enabled = SoundImage},
    {.id = Cmd::kVideo, .name = "ID_MENU_VIEW_VIDEO", .menu = MM::View, .text = "&Video Window", .tipId = 58404,
        .descId = 58735, .enabled = Video},
    {.id = Cmd::kVideoMenu, .menu = MM::View, .text = "Vid&eo Window displays",
        .flags = kPopup, .enabled = Video},
    {.id = Cmd::kVideoFirst, .last = Cmd::kVideoLast, .name = "ID_MENU_VIEW_VIDEOX %d", .enabled = VideoStream},
    {.id = Cmd::kThinView, .name = "ID_MENU_VIEW_THIN", .menu = MM::View, .text = "T&hin View", .flags = kAlways,
        .tipId = 58396, .descId = 58737, .service = kThinView},
    {.id = Cmd::kMenuBar, .name = "ID_MENU_VIEW_MENUBAR", .menu = MM::View, .text = "&Menu Bar", .flags = kSepBefore | kAlways},
    {.id = Cmd::kToolbar, .name = "ID_MENU_VIEW_MAINBAR", .menu = MM::View, .text = "&Toolbar", .flags = kAlways},
    {.id = Cmd::kToolItemsMenu, .menu = MM::View, .text = "&Show/Hide Toolbar Items",
        .flags = kPopup | kAlways},
    {.id = Cmd::kToolItemFirst, .last = Cmd::kToolItemLast, .name = "ID_MENU_VIEW_TOOL %d", .flags = kAlways},
    {.id = Cmd::kCustomize, .name = "ID_MENU_VIEW_CUSTOM", .menu = MM::View, .text = "C&ustomize Toolbars...", .flags = kAlways},
    {.id = Cmd::kShowPlayCh, .name = "ID_MENU_VIEW_PLAYCH", .menu = MM::View, .text = "&Channel Buttons", .flags = kSepBefore | kAlways,
        .checkOpt = "ViewShowPlayCh"},
    {.id = Cmd::kShowRecLv1, .name = "ID_MENU_VIEW_RECLV1", .menu = MM::View, .text = "Recording &Levels 1", .flags = kAlways,
        .checkOpt = "ViewShowRecLv1"},
    {.id = Cmd::kShowRecLv2, .name = "ID_MENU_VIEW_RECLV2", .menu = MM::View, .text = "Recording Levels &2", .flags = kAlways,
        .checkOpt = "ViewShowRecLv2"},
    {.id = Cmd::kTips, .name = "ID_MENU_VIEW_TIPS", .menu = MM::View, .text = "Tool T&ips", .checkOpt = "ViewShowTips"},
    {.id = Cmd::kNotesFont, .name = "ID_MENU_VIEW_FONTNOTE", .menu = MM::View, .text = "&Font of the Notes...", .enabled = NotesFont},
    {.id = Cmd::kWordWrap, .name = "ID_MENU_VIEW_WORDWRAP", .menu = MM::View, .text = "Word W&rap in Notes",
        .checkOpt = "ViewNoteWordWrap"},
    {.id = Cmd::kAlwaysTop, .name = "ID_MENU_VIEW_ALWAYSTOP", .menu = MM::View, .text = "&Always on Top",
        .flags = kSepBefore | kAlways, .checkOpt = "ViewAlwaysTop"},
    {.id = Cmd::kAccMode, .name = "ID_MENU_VIEW_ACCMODE", .menu = MM::View, .text = "Assistive Vie&w...",
        .checkOpt = "ViewAccMode", .enabled = NoFileNotPlaying},
    {.id = Cmd::kOptions, .name = "ID_MENU_VIEW_OPT", .menu = MM::View, .text = "&Options...", .flags = kSepBefore,
        .tipId = 58381, .descId = 58732, .enabled = NotPlaying},

    // ---- Tools
    {.id = Cmd::kFindFiles, .name = "ID_MENU_TOOL_FFIND", .menu = MM::Tools, .text = "&Find in Files", .tipId = 58407,
        .descId = 58739, .service = kFindFiles},
    {.id = Cmd::kFindVqs, .name = "ID_MENU_TOOL_FWEB", .menu = MM::Tools, .text = "Find in &Vqs", .tipId = 58454,
        .descId = 58770, .service = kFindOnServer},
    {.id = Cmd::kFindInNotes, .name = "ID_MENUBOOK_EDIT_FIND", .menu = MM::Tools, .text = "Find in &Notes...", .tipId = 58391,
        .descId = 58738, .key = Key(FCONTROL, 'F'), .service = kFindNotes, .enabled = OpenNotPlaying},
    {.id = Cmd::kReplaceInNotes, .name = "ID_MENUBOOK_EDIT_REPLACE", .menu = MM::Tools, .text = "&Replace in Notes...",
        .key = Key(FCONTROL, 'H'), .service = kFindNotes, .enabled = WritableNotPlaying},
    {.id = Cmd::kInsertSymbol, .name = "ID_MENU_TOOL_INSSYMB", .menu = MM::Tools, .text = "Insert &Symbol...", .tipId = 58437,
        .descId = 58755, .service = kSymbols},
    {.id = Cmd::kSpeech, .name = "ID_MENU_TOOL_SPEECH", .menu = MM::Tools, .text = "Speec&h Enhancements...",
        .flags = kSepBefore},
    {.id = Cmd::kCad, .name = "ID_MENU_TOOL_CAD", .menu = MM::Tools, .text = "Channel &Activity Detector...", .enabled = Cad},
    {.id = Cmd::kExportOpt, .name = "ID_MENU_TOOL_EXPORT", .menu = MM::Tools, .text = "&Export Settings...", .flags = kSepBefore,
        .enabled = NotPlaying},
    {.id = Cmd::kImportOpt, .name = "ID_MENU_TOOL_IMPORT", .menu = MM::Tools, .text = "&Import Settings...", .enabled = NoFileNotPlaying},

    // ---- Help
    {.id = Cmd::kHelpTopics, .menu = MM::Help, .text = "&Help Topics", .flags = kAlways, .tipId = 58438,
        .descId = 58756, .key = Key(0, kF1), .service = kHelp},
    {.id = Cmd::kValidate, .name = "ID_MENU_HELP_VALIDATE", .menu = MM::Help, .text = "&Validate File...", .flags = kSepBefore,
        .service = kFileAnalyzer, .enabled = Analyse},
    {.id = Cmd::kDebug, .name = "ID_MENU_HELP_DEBUG", .menu = MM::Help, .text = "&Debug...", .service = kDiagnostics,
        .enabled = NotPlaying},
    {.id = Cmd::kAbout, .name = "ID_MENU_HELP_ABOUT", .menu = MM::Help, .text = "&About Halvern Player...",
        .flags = kSepBefore},

    // ---- the frame's own, without a menu item
    {.id = Cmd::kMenuPopup, .flags = kAlways, .tipId = 58456},
    {.id = Cmd::kTrayRestore, .flags = kAlways},
    {.id = Cmd::kTrayQuit, .flags = kAlways},

    // ---- the bookmark window's (its toolbar and its keys)
    {.id = Cmd::kBookHistory, .name = "ID_MENUBOOK_FILE_HISTORY", .tipId = 58447, .service = kBookHistory, .enabled = OpenNotGrowing},
    {.id = Cmd::kImportKtb, .enabled = ImportKtb},
    {.id = Cmd::kExpTxt, .name = "ID_MENUBOOK_FILE_EXPTXT", .tipId = 58440, .descId = 58758,
        .service = kBookDialogs | kTextExport, .enabled = OpenNotGrowing},
    {.id = Cmd::kCopyTxt, .name = "ID_MENUBOOK_FILE_COPYTXT", .tipId = 58441, .descId = 58759,
        .service = kBookDialogs | kTextExport, .enabled = OpenNotGrowing},
    {.id = Cmd::kPrintTxt, .name = "ID_MENUBOOK_FILE_PRINTTXT", .tipId = 58439, .descId = 58757, .service = kPrinter,
        .enabled = OpenNotGrowing},
    {.id = Cmd::kBookClose, .name = "ID_MENUBOOK_FILE_CLOSE"},
    {.id = Cmd::kEditDocket, .service = kPanes, .enabled = Writable},
    {.id = Cmd::kNewBookmark, .name = "ID_MENUBOOK_EDIT_NEW", .tipId = 58383, .descId = 58740, .enabled = Writable},
    {.id = Cmd::kBookDelete, .tipId = 58384, .descId = 58743, .service = kPanes,
        .enabled = Writable},
    {.id = Cmd::kBookReposition, .tipId = 58385, .descId = 58744, .service = kPanes,
        .enabled = BookData},
    {.id = Cmd::kSealBegin, .last = Cmd::kSealEnd, .tipId = 58408, .descId = 58741, .service = kPanes,
        .enabled = Seal},
    {.id = Cmd::kHighlight, .last = Cmd::kUpdColor, .tipId = 58425, .descId = 58745,
        .service = kPanes, .enabled = Highlight},
    {.id = Cmd::kAttach, .name = "ID_MENUBOOK_EDIT_ATTACH", .tipId = 58449, .descId = 58768, .enabled = Attach},
    {.id = Cmd::kOpenAttach, .service = kPanes, .enabled = ServerItem},
    {.id = Cmd::kBookProps, .service = kPanes},
    {.id = Cmd::kAttachSeal, .service = kPanes, .enabled = Seal},
    {.id = Cmd::kNewDocket, .name = "ID_MENUBOOK_EDIT_DOCKET", .tipId = 58443, .descId = 58761, .service = kBookDialogs,
        .enabled = Docket},
    {.id = Cmd::kSelectClosest, .service = kPanes, .enabled = OpenGrowingOrData},
    {.id = Cmd::kGoPrevious, .tipId = 58386, .descId = 58746, .service = kPanes,
        .enabled = OpenGrowingOrData},
    {.id = Cmd::kGoCurrent, .tipId = 58387, .descId = 58747, .service = kPanes,
        .enabled = OpenGrowingOrData},
    {.id = Cmd::kGoNext, .tipId = 58388, .descId = 58748, .service = kPanes,
        .enabled = OpenGrowingOrData},
    {.id = Cmd::kAutoScroll, .tipId = 58390, .descId = 58749, .service = kPanes},
    {.id = Cmd::kShowAuto, .last = Cmd::kShowIcon, .service = kPanes},
    {.id = Cmd::kChooseCols, .last = Cmd::kLastAlways, .service = kPanes},
    {.id = Cmd::kColorFirst, .last = Cmd::kColorLast, .service = kPanes, .enabled = Highlight},
};
// clang-format on

} // namespace

std::span<const CmdRow> CCommandTable::Rows()
{
    // The span refers to the constant array itself, without a copy, so it and pointers to its rows
    // stay valid while the program runs.
    return kRows;
}

const CmdRow* CCommandTable::Find(int cmd)
{
    // The first matching row wins, so id ranges must not overlap: an earlier family would hide a
    // later row. The scan is linear over a small table.
    for (const CmdRow& r : kRows)
        if (r.Names(cmd))
            return &r;
    // Reached for an id that no row names; callers have to be ready for null.
    return nullptr;
}

std::vector<ACCEL> CCommandTable::Accelerators()
{
    std::vector<ACCEL> out;
    // A zero key code means the row has no default accelerator. Only the row's first id is used,
    // so a key given to a family would trigger its first member. The id is narrowed to 16 bits and
    // must fit in them.
    for (const CmdRow& r : kRows)
        if (r.key.key != 0)
            out.push_back({r.key.fVirt, r.key.key, uint16_t(r.id)});
    return out;
}

std::string CCommandTable::MenuText(const CmdRow& row, int cmd)
{
    // Rows without a menu text, such as the tray commands, can end up with null here, and the
    // caller then gets an empty string.
    const char* text = MenuRowText(row);
    if (!text)
        return {};
    // Only a family whose text has a placeholder is formatted; the recent files, whose text has
    // none, come back unchanged. Numbers start at 1: for cmd = kChnlFirst + 4 the result is "Play
    // Channel &5". The argument is an int, so the placeholder reaching this call must be %d.
    return row.last != 0 && std::strchr(text, '%') ? FormatStr(text, cmd - row.id + 1) : std::string(text);
}

uint32_t CCommandTable::MissingServices(int cmd, uint32_t installed)
{
    // Find also resolves family members, so each of them reports the services of the shared row.
    const CmdRow* row = Find(cmd);
    // The result keeps the needed bits that are not installed. Export to Audio CD needs kExport |
    // kBurner | kExportCdDlg = 0x8003; with only kExport (0x1) installed this gives 0x8002. An
    // unknown command yields 0, the same as one with nothing missing, so 0 does not prove that the
    // command exists.
    return row ? row->service & ~installed : 0;
}
