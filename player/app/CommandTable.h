// The player's commands, one row each: id (or a family of ids), log name, where the main menu
// shows it and with which text, tool tip and status text, menu icon, default accelerator, the
// service it needs, the option that checks it and the rule that enables it. The main menu, the
// accelerators, the tool tips, the menu icons and the rule pass (CViewCmdRules) all read this
// table; a new command is one new row here (and its handler in the frame's or the view's
// dispatch).
#pragma once
#include "AccelTable.h"
#include "CommandIds.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct ViewState;

// The services a command may need: what another part of the program installs at start-up.
// A command whose service is missing is disabled by the rule pass.
namespace CmdSvc {
enum : uint32_t {
    kNone = 0,
    kExport = 1u << 0,        // the export engine and its dialogs
    kBurner = 1u << 1,        // the disc burner
    kTextExport = 1u << 2,    // the notes and bookmarks as text
    kBookDialogs = 1u << 3,   // the bookmark window's dialogs (new bookmark, docket, copy, export)
    kBookHistory = 1u << 4,   // the bookmark history dialog
    kWebEdit = 1u << 5,       // the server-editing server
    kPanes = 1u << 6,         // the pane factory (bookmarks, notes, sound image)
    kFootCtrl = 1u << 7,      // the foot-control device layer
    kUrlOpen = 1u << 8,       // opening a recording by its network address
    kSymbols = 1u << 9,       // the symbol dialog
    kDiagnostics = 1u << 10,  // the debug dialog and the file analyser
    kPrinter = 1u << 11,      // printing notes and bookmarks
    kFindFiles = 1u << 12,    // the find-in-files window
    kHelp = 1u << 13,         // the help topic pages
    kThinView = 1u << 14,     // the thin window's factory
    kExportCdDlg = 1u << 15,  // the audio-CD export dialog
    kExportPdfDlg = 1u << 16, // the PDF export dialog
    kExportMp4Dlg = 1u << 17, // the MPEG-4 export dialog
    kFindNotes = 1u << 18,    // the find and replace dialog over the open recording's notes
    kFileAnalyzer = 1u << 19, // the recording-file analyser's dialog
    kFindOnServer = 1u << 20, // the server find window
};
} // namespace CmdSvc

enum class MainMenuId : uint8_t { None, File, Audio, Select, View, Tools, Help };

namespace CmdFlag {
enum : uint8_t {
    kSepBefore = 1, // the menu shows a separator before the item
    kAlways = 2,    // enabled whatever the view's state (long operations too), once its service is there
    kFileCmd = 4,   // opens or closes: waits while the work file looks a position up
    kPopup = 8,     // the item opens a popup the frame fills (video windows, toolbar items)
    kChnlName = 16, // a family of channel items: the text takes the channel's name
};
} // namespace CmdFlag

struct CmdRow {
    int id = 0;
    int last = 0; // the family's last id (0: one id)
    const char* name = "";
    MainMenuId menu = MainMenuId::None;
    const char* text = nullptr;  // the menu text with its mnemonic; a family's takes "%d" or "%s"
    const char* popup = nullptr; // the family's items sit in a submenu of this text
    uint8_t flags = 0;
    int tipId = 0, descId = 0;
    int icon = 0; // the menu's icon resource (0: the toolbar's image, if any)
    ACCEL key {}; // the default accelerator (key 0: none)
    uint32_t service = CmdSvc::kNone;
    const char* checkOpt = nullptr;                        // the option whose value checks the item
    bool (*enabled)(const ViewState& s, int id) = nullptr; // null: always, once the service is there

    bool Names(int cmd) const { return cmd == id || (last != 0 && cmd >= id && cmd <= last); }
};

class CCommandTable {
public:
    static std::span<const CmdRow> Rows();
    // The row of a command (of its family), or null.
    static const CmdRow* Find(int cmd);
    // The default accelerators of every row.
    static std::vector<ACCEL> Accelerators();
    // The menu text of one command of a row; a family's carries the member's number.
    static std::string MenuText(const CmdRow& row, int cmd);
    // What a missing service leaves out: the services of the command not among installed.
    static uint32_t MissingServices(int cmd, uint32_t installed);
};
