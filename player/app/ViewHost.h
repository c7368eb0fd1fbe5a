// What the player view needs of the application around it: boxes, dialogs, the option save at
// exit, the frame's title and recent files, and the parts of the program that other subsystems
// supply (the URL dialog, the disc prompts, server editing). The application implements it
// (CViewHostQt); tests hand in a fake.
#pragma once
#include "CommandIds.h"
#include "Msg.h"

#include <cstdint>
#include <string>

class CMessError;
class CWorkFile;
struct LOGFONT;

// Message-box types and answers, as the boxes of the program use them.
namespace ViewBox {
constexpr uint32_t kOk = 0, kOkCancel = 1, kYesNoCancel = 3, kYesNo = 4;
constexpr uint32_t kIconError = 0x10, kIconQuestion = 0x20, kIconWarning = 0x30, kIconInfo = 0x40;
constexpr uint32_t kDefButton2 = 0x100;
constexpr int kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7;
} // namespace ViewBox

// What the attach dialog offers and what the user chose in it.
struct AttachChoice {
    std::string folder;       // where it starts
    bool sealOffered = false; // the "Seal attachment" box can be ticked
    bool sealChecked = false; // and is ticked at first
    std::string path, name;   // the chosen file and its display name
    std::string notes;        // the attachment's note
    bool seal = false;
};

class IViewHost {
public:
    virtual ~IViewHost() = default;
    virtual void Prot(const std::string& text) = 0;
    // A box with the text; returns the answer (ViewBox::kId*).
    virtual int MessageBox(const std::string& text, uint32_t type) = 0;
    // The error box of an error object.
    virtual void ErrorBox(CMessError& err) = 0;
    // The Open dialog; false when cancelled.
    virtual bool OpenFileDialog(const std::string& folder, std::string* path) = 0;
    // The password dialog for a protected recording: the last check result it made (0 none).
    virtual int EnterPassword(CWorkFile& wf) = 0;
    // The URL dialog over a new network work file; an address is opened without asking.
    // 1 when the recording is open.
    virtual int OpenUrlDialog(CWorkFile& wf, const std::string& address, const std::string& context) = 0;
    // The options at exit: saved only when they were read and not just replaced by an import.
    virtual bool OptionsLoaded() = 0;
    virtual bool NoSaveOnExit() = 0;
    virtual bool SaveOptions(CMessError* err) = 0;
    virtual void UpdateTitle() = 0;
    // The shown percent of a long operation in the title (-1: none).
    virtual void ShowTitleProgress(int percent) { (void)percent; }
    virtual void AddRecentFile(const std::string& path) = 0;
    // The wave output devices the program knows (Play needs one).
    virtual int WaveOutCount() = 0;
    // An automation client's call is being served (no boxes then).
    virtual bool IsAutomationCall() = 0;
    // The disc prompts of the burner; their dialogs' results.
    virtual int InsertDiscDialog(const std::string& prompt) = 0;
    virtual int BurnNextDiscDialog(const std::string& message, const std::string& drives) = 0;
    // Server editing's reopen of the recording at its address; true when it is open again.
    virtual bool ReopenWebFile(const std::string& address) = 0;
    // The font dialog for the notes (screen fonts, no effects); false when cancelled. After a
    // change the notes, bookmark list and docket-field views take the new font.
    virtual bool ChooseFont(LOGFONT* font, bool scriptSel) = 0;
    virtual void NotesFontChanged() = 0;
    // Shows a find hit of the recording just opened in the notes or the bookmark window.
    virtual void ShowBookItem(const struct FindHitRec& hit) = 0;
    // The frame's icon blinks while the recording plays and is not paused.
    virtual void SetFrameBlink(bool on) = 0;
    // What the debug log's status line reads (any thread): the view's playing flag and, by
    // stream bit, the video outputs there are and those with a playback graph.
    virtual void PublishLogState(bool playing, uint32_t outs, uint32_t graphs)
    {
        (void)playing, (void)outs, (void)graphs;
    }
    // A message for the windows around the view (the bookmark list, the notes window, the
    // compact view, foot control, server editing): passed on to the one that takes it.
    virtual void PassOn(Msg msg, intptr_t wParam, intptr_t lParam) = 0;
    // A command the view does not handle itself (the main frame's own and those of windows and
    // dialogs the view only launches).
    virtual void FrameCommand(int id) = 0;
    // The services installed around the view (CmdSvc bits): the frame's, the dialogs'.
    virtual uint32_t InstalledServices() const { return 0; }
    // The signature check right after opening ("SignVerifyOpenFile"): a good signature may
    // only show in the status area.
    virtual void VerifyAfterOpen() { FrameCommand(Cmd::kVerify); }

    // ---- closing and attaching
    // The attach dialog; false when cancelled.
    virtual bool AttachDialog(AttachChoice&) { return false; }
    // A modal window is open over the frame (the end of server editing waits for it).
    virtual bool IsModalActive() { return false; }
    // Before the recording goes: a running channel-activity detection is stopped (waiting for
    // its worker) and its dialog closed, and the sound-image pane lets go of its image.
    virtual void StopChnlActivity() { }
    virtual void ReleaseSoundImage() { }
    // The video windows of the recording are hidden.
    virtual void HideVideoWindows() { }
    // After it went: the video menu, the find dialog's target, the notes and bookmark windows
    // show that no recording is open.
    virtual void RecordingClosed() { }
};
