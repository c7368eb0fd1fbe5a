// The player view's command dispatch: one table of id range, log name and handler.
#include "MainView.h"

#include "LogFont.h"
#include "MainOpt.h"
#include "STLHelper.h"
#include "ViewCmdRules.h"
#include "ViewHost.h"
#include "ViewPlayer.h"

#include <QGuiApplication>
#include <QSlider>

struct CMainView::CmdEntry {
    int lo, hi;
    const char* logName; // may carry one %d: the id's channel or stream
    void (*run)(CMainView& v, int id, bool byMouse, std::string& log);
};

namespace {

// Commands whose windows and dialogs belong to other parts of the program: the view only
// hands them on.
void ToFrame(CMainView&, int, bool, std::string&);

} // namespace

const std::vector<CMainView::CmdEntry>& CMainView::Commands()
{
    using V = CMainView;
    // clang-format off
    static const std::vector<CmdEntry> table = {
        {1013, 1013, "IDC_MAIN_BUTTON_CANCEL", [](V& v, int, bool, std::string&) {
            if (v.m_longOp.nKind.load() != 0) v.CancelLongOp(); }},
        {32792, 32792, "ID_MENU_AUDIO_PLAYALL", [](V& v, int, bool m, std::string&) { v.ChnlSelect(-1, m); }},
        {1019, 1026, "MAIN_BUTTON_PLAYCH? %d", [](V& v, int id, bool m, std::string&) {
            v.ChnlSelect(id - 1019 + v.m_nPlayChFirst, m); }},
        {32793, 32800, "MENU_AUDIO_PLAYCH? %d", [](V& v, int id, bool m, std::string&) { v.ChnlSelect(id - 32793, m); }},
        {1027, 1027, "IDC_MAIN_BUTTON_PLAYCHUP", [](V& v, int, bool, std::string&) {
            v.SelectChnlPage(std::max(0, v.m_nPlayChFirst - 8)); }},
        {1028, 1028, "IDC_MAIN_BUTTON_PLAYCHDN", [](V& v, int, bool, std::string&) {
            v.SelectChnlPage(std::min(24, v.m_nPlayChFirst + 8)); }},
        {1043, 1043, "IDC_MAIN_BUTTON_RECLVUP1|RECLVUP2", [](V& v, int, bool, std::string&) {
            v.SetRecLvPage(std::max(0, v.m_nRecLvFirst - 16)); }},
        {1049, 1049, "IDC_MAIN_BUTTON_RECLVUP1|RECLVUP2", [](V& v, int, bool, std::string&) {
            v.SetRecLvPage(std::max(0, v.m_nRecLvFirst - 16)); }},
        {1044, 1044, "IDC_MAIN_BUTTON_RECLVDN1|RECLVDN2", [](V& v, int, bool, std::string&) {
            v.SetRecLvPage(std::min(16, v.m_nRecLvFirst + 16)); }},
        {1050, 1050, "IDC_MAIN_BUTTON_RECLVDN1|RECLVDN2", [](V& v, int, bool, std::string&) {
            v.SetRecLvPage(std::min(16, v.m_nRecLvFirst + 16)); }},
        {1045, 1045, "IDC_MAIN_BUTTON_RECLVRESET", [](V& v, int, bool, std::string&) { v.ResetChnlLevels(); }},
        {32768, 32768, "ID_MENU_FILE_OPEN", [](V& v, int, bool, std::string&) { v.OnFileOpen(); }},
        {32769, 32769, "ID_MENU_FILE_FWEB_EDTBGN", [](V& v, int, bool, std::string&) { v.BeginWebEdit(); }},
        {32770, 32770, "ID_MENU_FILE_FWEB_EDTEND", [](V& v, int, bool, std::string&) { v.EndWebEdit(true); }},
        {32771, 32771, "ID_MENU_FILE_EXPWAV", [](V& v, int, bool, std::string&) { v.ExpWav(); }},
        {32772, 32772, "ID_MENU_FILE_CLOSE", [](V& v, int, bool, std::string&) { v.CloseFile(0, 1, 1); }},
        {32773, 32773, "ID_MENU_FILE_PROP", ToFrame},
        {32774, 32774, "ID_MENU_FILE_EXPCDDA", [](V& v, int, bool, std::string&) { v.ExpCDDA(); }},
        {32775, 32775, "ID_MENU_FILE_EXPPDF", [](V& v, int, bool, std::string&) { v.ExpPDF(); }},
        {32777, 32777, "ID_MENU_FILE_EXPMP4", [](V& v, int, bool, std::string&) { v.ExpMP4(); }},
        {32778, 32778, "ID_MENU_FILE_SIGN", ToFrame},
        {32779, 32779, "ID_MENU_FILE_VERIFY", ToFrame},
        {32780, 32780, "ID_MENU_AUDIO_PLAY", [](V& v, int, bool, std::string& log) {
            log += FormatStr(" %d", int(v.m_bPlaying));
            if (v.m_bPlaying) v.StopPlay(); else v.StartPlay(0, 0, 0); }},
        {32781, 32781, "ID_MENU_AUDIO_STOP", [](V& v, int, bool, std::string&) { v.StopPlay(); }},
        {32782, 32782, "ID_MENU_AUDIO_PAUSE", [](V& v, int, bool, std::string&) {
            if (v.m_pWorkFile) v.m_player.PlayPause(*v.m_pWorkFile, 0); }},
        {32783, 32783, "ID_MENU_AUDIO_BEG", [](V& v, int, bool, std::string&) { v.GoToPoint(0, 0); }},
        {32784, 32784, "ID_MENU_AUDIO_LEFT", [](V& v, int, bool, std::string& log) {
            const double step = v.m_opts.GetOptDouble("ViewStepValue");
            log += FormatStr(" %0.3f", step);
            v.GoToPoint(2, -step); }},
        {32785, 32785, "ID_MENU_AUDIO_RIGHT", [](V& v, int, bool, std::string& log) {
            const double step = v.m_opts.GetOptDouble("ViewStepValue");
            log += FormatStr(" %0.3f", step);
            v.GoToPoint(2, step); }},
        {32786, 32786, "ID_MENU_AUDIO_END", [](V& v, int, bool, std::string&) {
            v.GoToPoint(1, 0); }},
        {32787, 32789, "ID_MENU_AUDIO_ISPEED|DSPEED|NSPEED", [](V& v, int id, bool, std::string&) { v.ChangeSpeed(id); }},
        {32790, 32790, "ID_MENU_AUDIO_APAUSEUSE", [](V& v, int, bool, std::string& log) {
            v.ToggleOpt("PlayAPauseUse", log);
            if (v.m_pWorkFile) v.m_pWorkFile->PlayAPauseOff(); }},
        {32801, 32801, "ID_MENU_AUDIO_PLAYJOIN", [](V& v, int, bool, std::string& log) { v.ToggleOpt("PlayJoined", log); }},
        {32802, 32802, "ID_MENU_AUDIO_JUMP", ToFrame},
        {32803, 32803, "ID_MENU_FILE_URL", [](V& v, int, bool, std::string&) { v.OnFileOpenUrl(); }},
        {32807, 32807, "ID_MENU_VIEW_FONTNOTE", [](V& v, int, bool, std::string& log) { v.NotesFont(log); }},
        {32810, 32810, "ID_MENU_VIEW_OPT", ToFrame},
        {32811, 32811, "ID_MENU_VIEW_TIPS", [](V& v, int, bool, std::string& log) { v.ToggleOpt("ViewShowTips", log); }},
        {32812, 32812, "ID_MENU_VIEW_BOOK", [](V& v, int, bool, std::string& log) {
            v.ToggleBookPane(); log += FormatStr(" %d", int(v.m_opts.GetOptBool("ViewShowBook"))); }},
        {32816, 32816, "ID_MENU_VIEW_PLAYCH", [](V& v, int, bool, std::string& log) { v.ToggleOpt("ViewShowPlayCh", log); }},
        {32817, 32817, "ID_MENU_VIEW_RECLV1", [](V& v, int, bool, std::string& log) {
            if (!v.m_opts.GetOptBool("ViewShowRecLv1")) v.m_opts.SetOptBool("ViewShowRecLv2", 0);
            v.ToggleOpt("ViewShowRecLv1", log); }},
        {32818, 32818, "ID_MENU_VIEW_RECLV2", [](V& v, int, bool, std::string& log) {
            if (!v.m_opts.GetOptBool("ViewShowRecLv2")) v.m_opts.SetOptBool("ViewShowRecLv1", 0);
            v.ToggleOpt("ViewShowRecLv2", log); }},
        {32819, 32819, "ID_MENU_VIEW_VIDEO", [](V& v, int, bool, std::string&) { v.ToggleAllVideo(); }},
        {32822, 32822, "ID_MENU_VIEW_FNOTE", [](V& v, int, bool, std::string& log) {
            v.ToggleNotePane(); log += FormatStr(" %d", int(v.m_opts.GetOptBool("ViewShowFNote"))); }},
        {32829, 32829, "ID_MENU_TOOL_EXPORT", ToFrame},
        {32830, 32830, "ID_MENU_TOOL_IMPORT", ToFrame},
        {32831, 32831, "ID_MENU_SELECT_SHOW", [](V& v, int, bool, std::string& log) { v.ToggleOpt("ViewShowSelect", log); }},
        {32832, 32832, "ID_MENU_SELECT_BGNSEL", [](V& v, int, bool, std::string&) { v.SetSelBound(1, 0, 0); }},
        {32833, 32833, "ID_MENU_SELECT_GOBGN", [](V& v, int, bool, std::string&) { v.GoToSelBound(1); }},
        {32834, 32834, "ID_MENU_SELECT_ENDSEL", [](V& v, int, bool, std::string&) { v.SetSelBound(2, 0, 0); }},
        {32835, 32835, "ID_MENU_SELECT_GOEND", [](V& v, int, bool, std::string&) { v.GoToSelBound(0); }},
        {32836, 32836, "ID_MENU_SELECT_CLEAR", [](V& v, int, bool, std::string&) { v.ClearSelection(); }},
        {32837, 32837, "ID_MENU_SELECT_PLAYSTOP", [](V& v, int, bool, std::string& log) { v.ToggleOpt("PlaySelectStop", log); }},
        {32838, 32838, "ID_MENU_HELP_ABOUT", ToFrame},
        {32839, 32839, "ID_MENU_HELP_DEBUG", ToFrame},
        {32840, 32840, "ID_MENU_HELP_VALIDATE", [](V& v, int id, bool, std::string&) {
            v.CheckSaveFile(0);
            v.m_host.FrameCommand(id); }},
        {32842, 32849, "MENU_AUDIO_CADCH: %d", ToFrame},
        {32853, 32853, "ID_MENU_VIEW_SOUNDIM", [](V& v, int, bool, std::string& log) {
            v.ToggleSndImgPane(); log += FormatStr(" %d", int(v.m_opts.GetOptBool("ViewShowSoundIm"))); }},
        {32854, 32854, "ID_MENU_AUDIO_STEREOPLAY", [](V& v, int, bool, std::string& log) { v.ToggleOpt("PlayStereo", log); }},
        {32855, 32855, "ID_MENU_AUDIO_STEREOSET", ToFrame},
        {32861, 32861, "ID_MENUBOOK_FILE_HISTORY", [](V& v, int, bool, std::string&) { v.ShowBookHistory(); }},
        {32863, 32863, "ID_MENUBOOK_FILE_EXPTXT", ToFrame},
        {32864, 32864, "ID_MENUBOOK_FILE_COPYTXT", ToFrame},
        {32865, 32865, "ID_MENUBOOK_FILE_PRINTTXT", ToFrame},
        {32868, 32868, "ID_MENUBOOK_EDIT_NEW", ToFrame},
        {32876, 32876, "ID_MENUBOOK_EDIT_ATTACH", [](V& v, int, bool, std::string&) { v.AttachFile(); }},
        {32882, 32882, "ID_MENUBOOK_EDIT_DOCKET", ToFrame},
        {33001, 33032, "ID_MENU_VIEW_VIDEOX %d", [](V& v, int id, bool, std::string&) { v.ToggleVideoWnd(id - 33001); }},
    };
    // clang-format on
    return table;
}

namespace {

void ToFrame(CMainView& v, int id, bool, std::string&)
{
    (void)v;
    (void)id;
}

} // namespace

void CMainView::DoCommand(int id, bool byMouse)
{
    if (!IsCommandEnabled(id))
        return;
    const CmdEntry* entry = nullptr;
    for (const CmdEntry& c : Commands())
        if (id >= c.lo && id <= c.hi)
            entry = &c;
    if (!entry) {
        m_host.FrameCommand(id);
        return;
    }
    std::string log = FormatStr("COMMAND_MainView: %d ", id);
    Prot(log + ">>", true, false);
    const int n = id >= 32793 && id <= 32800 ? id - 32793
        : id >= 1019 && id <= 1026           ? id - 1019 + m_nPlayChFirst
        : id >= 32842 && id <= 32849         ? id - 32842
        : id >= 33001                        ? id - 33001
                                             : id;
    log += std::strchr(entry->logName, '%') ? FormatStr(entry->logName, n) : std::string(entry->logName);
    if (entry->run == ToFrame)
        m_host.FrameCommand(id);
    else
        entry->run(*this, id, byMouse, log);
    UpdateView();
    Prot(log + " <<", true, false);
}

void CMainView::ToggleOpt(const char* name, std::string& log)
{
    const bool on = !m_opts.GetOptBool(name);
    m_opts.SetOptBool(name, on);
    log += FormatStr(" %d", int(on));
    ShowPanelOfOpt(name, on);
}

void CMainView::ReadModifiers(bool* shift, bool* ctrl) const
{
    if (m_bTestMods) {
        *shift = m_bShift, *ctrl = m_bCtrl;
        return;
    }
    const Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
    *shift = mods & Qt::ShiftModifier;
    *ctrl = mods & Qt::ControlModifier;
}

void CMainView::ChnlSelect(int chnl, bool byMouse)
{
    bool shift = false, ctrl = false;
    ReadModifiers(&shift, &ctrl);
    const int32_t cur = m_opts.GetOptInt("PlayChnls");
    const int32_t mask = CViewCmdRules::NextChnlMask(cur, chnl, byMouse, shift, ctrl, m_opts.GetOptBool("PlayJoined"));
    m_opts.SetOptInt("PlayChnls", mask);
    SelectChnlPage(-1, chnl);
    if (m_pWorkFile)
        m_player.SetChnlPlay(*m_pWorkFile, mask);
}

void CMainView::ResetChnlLevels()
{
    std::vector<int32_t> def(32, 100);
    m_opts.DefOptIntArray("PlayChLevPlaying", def.data(), 32);
    std::vector<int32_t> cur = m_opts.GetOptIntArray("PlayChLevPlaying");
    cur.resize(32, 100);
    if (cur == def)
        return;
    m_opts.SetOptIntArray("PlayChLevPlaying", def.data(), 32);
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
    if (!m_opts.GetOptBool("ViewFontNoteUse") || !CMainOpt::IsUsableLogFont(bytes.data(), int(bytes.size())))
        return;
    bool shift = false, ctrl = false;
    ReadModifiers(&shift, &ctrl);
    if (ctrl) {
        m_opts.DeleteOpt("ViewFontNoteLog");
        log += " reset font";
    } else {
        LOGFONT font = CMainOpt::LogFontFromBytes(bytes.data());
        m_bModalOpen = true;
        const bool ok = m_host.ChooseFont(&font, m_opts.GetOptBool("ViewFontScriptSel"));
        m_bModalOpen = false;
        if (!ok)
            return;
        uint8_t out[60];
        CMainOpt::LogFontToBytes(font, out);
        m_opts.SetOptBin("ViewFontNoteLog", out, 60);
        log += " changed font";
    }
    m_host.NotesFontChanged();
}
