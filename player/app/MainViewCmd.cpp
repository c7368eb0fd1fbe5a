// The player view's command dispatch: one table of id range, log name and handler.
#include "MainView.h"

#include "CommandTable.h"
#include "LogFont.h"
#include "MainOpt.h"
#include "STLHelper.h"
#include "ViewCmdRules.h"
#include "ViewHost.h"
#include "ViewPlayer.h"

#include <QGuiApplication>
#include <QSlider>

// One row covers a block of ids and the code that answers them. DoCommand finds the row by its
// range and calls run with the raw id, so a handler for a block has to subtract the base itself.
// Whatever a handler appends to log ends up in the closing log line.
struct CMainView::CmdEntry {
    // Both ends belong to the range; a single command has lo equal to hi.
    int lo, hi;
    // The form's controls name themselves; a command is logged by its row's name in the command
    // table (null here). Either may carry one %d: the id's channel or stream.
    const char* logName;
    // A plain function pointer, so the handlers must capture nothing and get the view as a
    // parameter. It also lets DoCommand compare a row's handler with ToFrame.
    void (*run)(CMainView& v, int id, bool byMouse, std::string& log);
};

namespace {

// Commands whose windows and dialogs belong to other parts of the program: the view only
// hands them on.
void ToFrame(CMainView&, int, bool, std::string&);

} // namespace

// The table is built on the first call and kept until the program ends, so pointers to its rows
// stay valid. As lambdas written inside a member function, the handlers may use the view's
// non-public members.
const std::vector<CMainView::CmdEntry>& CMainView::Commands()
{
    using V = CMainView;
    // clang-format off
    static const std::vector<CmdEntry> table = {
        {1013, 1013, "IDC_MAIN_BUTTON_CANCEL", [](V& v, int, bool, std::string&) {
            // An nKind of 0 means that no long operation is running, and then the button does
            // nothing.
            if (v.m_longOp.nKind.load() != 0) v.CancelLongOp(); }},
        {Cmd::kPlayAll, Cmd::kPlayAll, nullptr, [](V& v, int, bool m, std::string&) { v.ChnlSelect(-1, m); }},
        {1019, 1026, "MAIN_BUTTON_PLAYCH? %d", [](V& v, int id, bool m, std::string&) {
            // Eight buttons serve 32 channels through a page. With the page starting at channel 8,
            // id 1021 gives 1021 - 1019 + 8 = 10, counted from 0.
            v.ChnlSelect(id - 1019 + v.m_nPlayChFirst, m); }},
        {Cmd::kChnlFirst, Cmd::kChnlLast, nullptr, [](V& v, int id, bool m, std::string&) { v.ChnlSelect(id - Cmd::kChnlFirst, m); }},
        {1027, 1027, "IDC_MAIN_BUTTON_PLAYCHUP", [](V& v, int, bool, std::string&) {
            v.SelectChnlPage(std::max(0, v.m_nPlayChFirst - 8)); }},
        {1028, 1028, "IDC_MAIN_BUTTON_PLAYCHDN", [](V& v, int, bool, std::string&) {
            // 24 is the 32 channels less the eight on a page, so the last page shows 24 to 31.
            v.SelectChnlPage(std::min(24, v.m_nPlayChFirst + 8)); }},
        {1043, 1043, "IDC_MAIN_BUTTON_RECLVUP1|RECLVUP2", [](V& v, int, bool, std::string&) {
            v.SetRecLvPage(std::max(0, v.m_nRecLvFirst - 16)); }},
        {1049, 1049, "IDC_MAIN_BUTTON_RECLVUP1|RECLVUP2", [](V& v, int, bool, std::string&) {
            v.SetRecLvPage(std::max(0, v.m_nRecLvFirst - 16)); }},
        {1044, 1044, "IDC_MAIN_BUTTON_RECLVDN1|RECLVDN2", [](V& v, int, bool, std::string&) {
            // A page here holds 16 of the 32 levels, which makes 16 the highest start. A higher
            // one would let ResetChnlLevels read past its 32 values.
            v.SetRecLvPage(std::min(16, v.m_nRecLvFirst + 16)); }},
        {1050, 1050, "IDC_MAIN_BUTTON_RECLVDN1|RECLVDN2", [](V& v, int, bool, std::string&) {
            v.SetRecLvPage(std::min(16, v.m_nRecLvFirst + 16)); }},
        {1045, 1045, "IDC_MAIN_BUTTON_RECLVRESET", [](V& v, int, bool, std::string&) { v.ResetChnlLevels(); }},
        {Cmd::kOpen, Cmd::kOpen, nullptr, [](V& v, int, bool, std::string&) { v.OnFileOpen(); }},
        {Cmd::kWebEditBegin, Cmd::kWebEditBegin, nullptr, [](V& v, int, bool, std::string&) { v.BeginWebEdit(); }},
        {Cmd::kWebEditEnd, Cmd::kWebEditEnd, nullptr, [](V& v, int, bool, std::string&) { v.EndWebEdit(true); }},
        {Cmd::kExport, Cmd::kExport, nullptr, [](V& v, int, bool, std::string&) { v.ExpWav(); }},
        {Cmd::kClose, Cmd::kClose, nullptr, [](V& v, int, bool, std::string&) { v.CloseFile(0, 1, 1); }},
        {Cmd::kProperties, Cmd::kProperties, nullptr, ToFrame},
        {Cmd::kExportCd, Cmd::kExportCd, nullptr, [](V& v, int, bool, std::string&) { v.ExpCDDA(); }},
        {Cmd::kExportPdf, Cmd::kExportPdf, nullptr, [](V& v, int, bool, std::string&) { v.ExpPDF(); }},
        {Cmd::kExportMp4, Cmd::kExportMp4, nullptr, [](V& v, int, bool, std::string&) { v.ExpMP4(); }},
        {Cmd::kSign, Cmd::kSign, nullptr, ToFrame},
        {Cmd::kVerify, Cmd::kVerify, nullptr, ToFrame},
        {Cmd::kPlay, Cmd::kPlay, nullptr, [](V& v, int, bool, std::string& log) {
            // The state is logged before it changes: 1 means that this command stops the playing.
            log += FormatStr(" %d", int(v.m_bPlaying));
            if (v.m_bPlaying) v.StopPlay(); else v.StartPlay(0, 0, 0); }},
        {Cmd::kStop, Cmd::kStop, nullptr, [](V& v, int, bool, std::string&) { v.StopPlay(); }},
        {Cmd::kPause, Cmd::kPause, nullptr, [](V& v, int, bool, std::string&) {
            if (v.m_pWorkFile) v.m_player.PlayPause(*v.m_pWorkFile, 0); }},
        {Cmd::kHome, Cmd::kHome, nullptr, [](V& v, int, bool, std::string&) { v.GoToPoint(0, 0); }},
        {Cmd::kLeft, Cmd::kLeft, nullptr, [](V& v, int, bool, std::string& log) {
            // GoToPoint gets 2 together with a signed step, here and for the right move, but 0
            // with an absolute second as in OnPosSliderScroll.
            const double step = v.m_opts.GetOptDouble("ViewStepValue");
            log += FormatStr(" %0.3f", step);
            v.GoToPoint(2, -step); }},
        {Cmd::kRight, Cmd::kRight, nullptr, [](V& v, int, bool, std::string& log) {
            const double step = v.m_opts.GetOptDouble("ViewStepValue");
            log += FormatStr(" %0.3f", step);
            v.GoToPoint(2, step); }},
        {Cmd::kEnd, Cmd::kEnd, nullptr, [](V& v, int, bool, std::string&) {
            v.GoToPoint(1, 0); }},
        {Cmd::kFaster, Cmd::kNormalSpeed, nullptr, [](V& v, int id, bool, std::string&) { v.ChangeSpeed(id); }},
        {Cmd::kAPauseUse, Cmd::kAPauseUse, nullptr, [](V& v, int, bool, std::string& log) {
            v.ToggleOpt("PlayAPauseUse", log);
            // The open recording gets this call whether the option has just gone on or off.
            if (v.m_pWorkFile) v.m_pWorkFile->PlayAPauseOff(); }},
        {Cmd::kJoined, Cmd::kJoined, nullptr, [](V& v, int, bool, std::string& log) { v.ToggleOpt("PlayJoined", log); }},
        {Cmd::kJump, Cmd::kJump, nullptr, ToFrame},
        {Cmd::kOpenUrl, Cmd::kOpenUrl, nullptr, [](V& v, int, bool, std::string&) { v.OnFileOpenUrl(); }},
        {Cmd::kNotesFont, Cmd::kNotesFont, nullptr, [](V& v, int, bool, std::string& log) { v.NotesFont(log); }},
        {Cmd::kOptions, Cmd::kOptions, nullptr, ToFrame},
        {Cmd::kTips, Cmd::kTips, nullptr, [](V& v, int, bool, std::string& log) { v.ToggleOpt("ViewShowTips", log); }},
        {Cmd::kBookPane, Cmd::kBookPane, nullptr, [](V& v, int, bool, std::string& log) {
            v.ToggleBookPane(); log += FormatStr(" %d", int(v.m_opts.GetOptBool("ViewShowBook"))); }},
        {Cmd::kShowPlayCh, Cmd::kShowPlayCh, nullptr, [](V& v, int, bool, std::string& log) { v.ToggleOpt("ViewShowPlayCh", log); }},
        {Cmd::kShowRecLv1, Cmd::kShowRecLv1, nullptr, [](V& v, int, bool, std::string& log) {
            // The two level options exclude each other: when this one is off and about to go on,
            // the other is cleared first. The test must come before ToggleOpt, which flips the
            // value it looks at.
            if (!v.m_opts.GetOptBool("ViewShowRecLv1")) v.m_opts.SetOptBool("ViewShowRecLv2", 0);
            v.ToggleOpt("ViewShowRecLv1", log); }},
        {Cmd::kShowRecLv2, Cmd::kShowRecLv2, nullptr, [](V& v, int, bool, std::string& log) {
            if (!v.m_opts.GetOptBool("ViewShowRecLv2")) v.m_opts.SetOptBool("ViewShowRecLv1", 0);
            v.ToggleOpt("ViewShowRecLv2", log); }},
        {Cmd::kVideo, Cmd::kVideo, nullptr, [](V& v, int, bool, std::string&) { v.ToggleAllVideo(); }},
        {Cmd::kNotesPane, Cmd::kNotesPane, nullptr, [](V& v, int, bool, std::string& log) {
            v.ToggleNotePane(); log += FormatStr(" %d", int(v.m_opts.GetOptBool("ViewShowFNote"))); }},
        {Cmd::kExportOpt, Cmd::kExportOpt, nullptr, ToFrame},
        {Cmd::kImportOpt, Cmd::kImportOpt, nullptr, ToFrame},
        {Cmd::kSelShow, Cmd::kSelShow, nullptr, [](V& v, int, bool, std::string& log) { v.ToggleOpt("ViewShowSelect", log); }},
        {Cmd::kSelBegin, Cmd::kSelBegin, nullptr, [](V& v, int, bool, std::string&) { v.SetSelBound(1, 0, 0); }},
        {Cmd::kSelGoBegin, Cmd::kSelGoBegin, nullptr, [](V& v, int, bool, std::string&) { v.GoToSelBound(1); }},
        {Cmd::kSelEnd, Cmd::kSelEnd, nullptr, [](V& v, int, bool, std::string&) { v.SetSelBound(2, 0, 0); }},
        {Cmd::kSelGoEnd, Cmd::kSelGoEnd, nullptr, [](V& v, int, bool, std::string&) { v.GoToSelBound(0); }},
        {Cmd::kSelClear, Cmd::kSelClear, nullptr, [](V& v, int, bool, std::string&) { v.ClearSelection(); }},
        {Cmd::kSelStop, Cmd::kSelStop, nullptr, [](V& v, int, bool, std::string& log) { v.ToggleOpt("PlaySelectStop", log); }},
        {Cmd::kAbout, Cmd::kAbout, nullptr, ToFrame},
        {Cmd::kDebug, Cmd::kDebug, nullptr, ToFrame},
        {Cmd::kValidate, Cmd::kValidate, nullptr, [](V& v, int id, bool, std::string&) {
            // The frame gets the command whatever CheckSaveFile returns. Because of this extra
            // step the row calls FrameCommand itself instead of naming ToFrame.
            v.CheckSaveFile(0);
            v.m_host.FrameCommand(id); }},
        {Cmd::kNextActFirst, Cmd::kNextActLast, nullptr, ToFrame},
        {Cmd::kSndImgPane, Cmd::kSndImgPane, nullptr, [](V& v, int, bool, std::string& log) {
            v.ToggleSndImgPane(); log += FormatStr(" %d", int(v.m_opts.GetOptBool("ViewShowSoundIm"))); }},
        {Cmd::kStereo, Cmd::kStereo, nullptr, [](V& v, int, bool, std::string& log) { v.ToggleOpt("PlayStereo", log); }},
        {Cmd::kStereoSet, Cmd::kStereoSet, nullptr, ToFrame},
        {Cmd::kBookHistory, Cmd::kBookHistory, nullptr, [](V& v, int, bool, std::string&) { v.ShowBookHistory(); }},
        {Cmd::kExpTxt, Cmd::kExpTxt, nullptr, ToFrame},
        {Cmd::kCopyTxt, Cmd::kCopyTxt, nullptr, ToFrame},
        {Cmd::kPrintTxt, Cmd::kPrintTxt, nullptr, ToFrame},
        {Cmd::kNewBookmark, Cmd::kNewBookmark, nullptr, ToFrame},
        {Cmd::kAttach, Cmd::kAttach, nullptr, [](V& v, int, bool, std::string&) { v.AttachFile(); }},
        {Cmd::kNewDocket, Cmd::kNewDocket, nullptr, ToFrame},
        {Cmd::kVideoFirst, Cmd::kVideoLast, nullptr, [](V& v, int id, bool, std::string&) { v.ToggleVideoWnd(id - Cmd::kVideoFirst); }},
    };
    // clang-format on
    return table;
}

namespace {

// A marker with no effect of its own: DoCommand recognises the pointer and calls the host's
// FrameCommand in its place.
void ToFrame(CMainView& v, int id, bool, std::string&)
{
    (void)v;
    (void)id;
}

} // namespace

void CMainView::DoCommand(int id, bool byMouse)
{
    // Tested before anything else, so a disabled command is neither logged nor passed on.
    if (!IsCommandEnabled(id))
        return;
    const CmdEntry* entry = nullptr;
    // The loop does not stop at the first hit, so with overlapping ranges the later row would win.
    // Keep the ranges apart when adding rows.
    for (const CmdEntry& c : Commands())
        if (id >= c.lo && id <= c.hi)
            entry = &c;
    // An id without a row goes to the host with no log lines and without the UpdateView below.
    if (!entry) {
        m_host.FrameCommand(id);
        return;
    }
    std::string log = FormatStr("COMMAND_MainView: %d ", id);
    // Written before the handler runs, so an opening line without its closing one points to a
    // command that did not come back.
    Prot(log + ">>", true, false);
    // The number for a %d in the name, counted from the start of the id's block. The kVideoFirst
    // test has no upper end and therefore has to come after the other ranges; an id that fits none
    // stands for itself.
    const int n = id >= Cmd::kChnlFirst && id <= Cmd::kChnlLast ? id - Cmd::kChnlFirst
        : id >= 1019 && id <= 1026                              ? id - 1019 + m_nPlayChFirst
        : id >= Cmd::kNextActFirst && id <= Cmd::kNextActLast   ? id - Cmd::kNextActFirst
        : id >= Cmd::kVideoFirst                                ? id - Cmd::kVideoFirst
                                                                : id;
    // The row's own name wins, and the command table is asked only when that is null. An id
    // unknown there is logged with an empty name.
    const CmdRow* row = entry->logName ? nullptr : CCommandTable::Find(id);
    const char* logName = entry->logName ? entry->logName : row ? row->name : "";
    // Only a name with a percent sign is used as a format. It gets exactly one integer, so it must
    // not hold any other specifier.
    log += std::strchr(logName, '%') ? FormatStr(logName, n) : std::string(logName);
    if (entry->run == ToFrame)
        m_host.FrameCommand(id);
    else
        entry->run(*this, id, byMouse, log);
    // Follows forwarded commands as well as the view's own.
    UpdateView();
    Prot(log + " <<", true, false);
}

// Starts from the stored option, not from the look of a button, and logs the new value as 0 or 1.
// The value is stored before ShowPanelOfOpt is called, so code reached from there already reads
// the new state.
void CMainView::ToggleOpt(const char* name, std::string& log)
{
    const bool on = !m_opts.GetOptBool(name);
    m_opts.SetOptBool(name, on);
    log += FormatStr(" %d", int(on));
    ShowPanelOfOpt(name, on);
}

void CMainView::ReadModifiers(bool* shift, bool* ctrl) const
{
    // With m_bTestMods set, the two stored flags stand in for the keyboard.
    if (m_bTestMods) {
        *shift = m_bShift, *ctrl = m_bCtrl;
        return;
    }
    const Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
    *shift = mods & Qt::ShiftModifier;
    *ctrl = mods & Qt::ControlModifier;
}

// Channels count from 0, and -1 stands for all of them, as the play-all command passes it.
// NextChnlMask works out the new mask from the old one, the keys, the mouse and PlayJoined.
void CMainView::ChnlSelect(int chnl, bool byMouse)
{
    bool shift = false, ctrl = false;
    ReadModifiers(&shift, &ctrl);
    const int32_t cur = m_opts.GetOptInt("PlayChnls");
    const int32_t mask = CViewCmdRules::NextChnlMask(cur, chnl, byMouse, shift, ctrl, m_opts.GetOptBool("PlayJoined"));
    m_opts.SetOptInt("PlayChnls", mask);
    // The -1 takes the place of a page start and the channel is given instead; the paging buttons
    // do it the other way round.
    SelectChnlPage(-1, chnl);
    // The choice is stored even with no recording open; only the player needs one.
    if (m_pWorkFile)
        m_player.SetChnlPlay(*m_pWorkFile, mask);
}

void CMainView::ResetChnlLevels()
{
    std::vector<int32_t> def(32, 100);
    m_opts.DefOptIntArray("PlayChLevPlaying", def.data(), 32);
    std::vector<int32_t> cur = m_opts.GetOptIntArray("PlayChLevPlaying");
    // A stored list of another length is brought to 32 entries, with 100 in the gaps, since
    // vectors of unequal length never compare equal.
    cur.resize(32, 100);
    if (cur == def)
        return;
    m_opts.SetOptIntArray("PlayChLevPlaying", def.data(), 32);
    // The 16 sliders show the channels from m_nRecLvFirst on. The paging buttons keep that start
    // at 16 or below, so the highest index is 16 + 15 = 31.
    for (int i = 0; i < 16; ++i)
        SetChLevSlider(i, def[size_t(m_nRecLvFirst + i)]);
    if (m_pWorkFile) {
        std::array<int, 32> levels {};
        std::copy(def.begin(), def.end(), levels.begin());
        m_player.SetChLevPlaying(*m_pWorkFile, levels.data());
    }
}

void CMainView::NotesFont(std::string& log)
{
    std::vector<uint8_t> bytes = m_opts.GetOptBin("ViewFontNoteLog");
    // LogFontFromBytes below is given no length, so unusable bytes have to be turned away here.
    if (!m_opts.GetOptBool("ViewFontNoteUse") || !CMainOpt::IsUsableLogFont(bytes.data(), int(bytes.size())))
        return;
    bool shift = false, ctrl = false;
    ReadModifiers(&shift, &ctrl);
    // Ctrl drops the stored font; otherwise the dialog opens with it as the starting point.
    if (ctrl) {
        m_opts.DeleteOpt("ViewFontNoteLog");
        log += " reset font";
    } else {
        LOGFONT font = CMainOpt::LogFontFromBytes(bytes.data());
        m_bModalOpen = true;
        const bool ok = m_host.ChooseFont(&font, m_opts.GetOptBool("ViewFontScriptSel"));
        // Cleared before the early return, or a cancelled dialog would leave the flag set.
        m_bModalOpen = false;
        if (!ok)
            return;
        // LogFontToBytes is not told the size, so this array and the length given to SetOptBin
        // must stay in step.
        uint8_t out[60];
        CMainOpt::LogFontToBytes(font, out);
        m_opts.SetOptBin("ViewFontNoteLog", out, 60);
        log += " changed font";
    }
    // Reached after a reset or a change, not after a cancel.
    m_host.NotesFontChanged();
}
