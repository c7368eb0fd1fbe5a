// What the bookmark window needs of the running program beyond the note windows' services:
// the open recording and its playback, the main frame's command rules and commands, its
// toolbar manager and the sound image. The application implements it; tests put a fake in.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CToolBarMgr;
class CWorkFile;
class IBookSoundImage;
class IHvkDockHistStore;

class IBookFrameHost {
public:
    virtual ~IBookFrameHost() = default;
    virtual CWorkFile* WorkFile() = 0;
    virtual bool IsPlaying() = 0;
    // The play position in seconds.
    virtual double PlaySec() = 0;
    // Playback goes to the time.
    virtual void GoToSec(double sec) = 0;
    // The main frame's rules for a command (the player view's first), and its check mark (-1:
    // none).
    virtual bool IsCmdEnabled(int cmd) = 0;
    virtual int GetCmdCheck(int cmd) = 0;
    // A command the player view or the main frame carries out (new bookmark, new docket,
    // history, copy and print, find and replace with this window as the owner).
    virtual void RunMainCommand(int cmd) = 0;
    // Null in a program without toolbars.
    virtual CToolBarMgr* ToolBars() = 0;
    // The open recording's sound image marks (null: none).
    virtual IBookSoundImage* SoundImage() = 0;
    // Set while a modal dialog of the window runs.
    virtual void SetModalOpen(bool on) = 0;
    // The bookmark window had the focus last (a search starts in it); field: 0 the list, 1
    // speaker, 2 notes, 3 private notes.
    virtual void PaneFocused(int field) = 0;
    virtual IHvkDockHistStore* DocketHistory() = 0;
    // The list's selection changed (ids of the selected rows, in row order).
    virtual void SelectionChanged(const std::vector<uint32_t>& ids) { (void)ids; }
    // Notes and bookmarks came in from outside (an import): the notes window and the player
    // view show them.
    virtual void RecordingTextsChanged() { }
    // The properties dialog of the item (modal).
    virtual void ShowItemProperties(uint32_t id) { (void)id; }
    // A line of the debug log.
    virtual void Prot(const std::string& text) { (void)text; }
};
