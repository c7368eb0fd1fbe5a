// What the main frame asks of the player view it holds: the command rules and dispatch, and
// the steps of closing and of a session's end. The view (or an adapter over it) implements
// this; tests hand in a fake.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CAccelTable;
class CHotKeys;
class CWorkFile;

class IFrameView {
public:
    virtual ~IFrameView() = default;
    virtual bool IsCommandEnabled(int id) const = 0;
    // While held, the answers come from one snapshot of the view's state (a pass over every
    // menu item and button takes it once).
    virtual void HoldCmdState(bool hold) { (void)hold; }
    // The frame goes away: the view closes its recording and writes the settings.
    virtual void OnFrameDestroy() { }
    // The video window of stream index (0..31) is open.
    virtual bool IsVideoWndOpen(int index) const { return (void)index, false; }
    virtual void DoCommand(int id, bool byMouse) = 0;
    virtual void StopPlay() = 0;
    // 1 when the running long operation may go (interrupted or none), else 0.
    virtual int CancelLongOp() = 0;
    // Saves pending changes, asking the user when ask is set; false keeps the recording open.
    virtual bool CheckSaveFile(int ask) = 0;
    // Non-zero when sealed data must still be written: the view has started that as a long
    // operation and the close waits for it.
    virtual int SealBeforeClose(int kind) = 0;
    virtual void CloseFile(int step, int manual, int videoWnd) = 0;
    virtual void OnOpenFileMsg(const std::string& path) = 0;
    virtual int OpenDropFile(const std::string& path) = 0;
    // The foot control's device is to be (re)connected or released.
    virtual void ConnectFootCtrl(bool on) = 0;
    // Non-zero while the foot control has a fault worth a reconnect.
    virtual int FootCtrlStatus() const = 0;
    virtual void UpdateView() = 0;

    // What the frame's menus, title and tray show of the open recording.
    enum PlayState { kNoFile = 0, kStopped = 1, kPlaying = 2, kPaused = 3 };
    virtual PlayState GetPlayState() const { return kNoFile; }
    // The recording's part of the window title (empty without one).
    virtual std::string GetTitleText() const { return {}; }
    // The video streams of the open recording, by bit.
    virtual uint32_t GetVideoMask() const { return 0; }
    // A video window of the open recording is shown.
    virtual bool HasVideoWindow() const { return false; }
    // The open recording (none without one), for the tool dialogs the frame runs over it.
    virtual CWorkFile* GetWorkFile() const { return nullptr; }
    // The open recording came from the server with an editing address.
    virtual bool HasEditAddress() const { return false; }
    // The names of the recording's channels 1..8 (empty without a recording).
    virtual std::vector<std::string> GetChnlNames() const { return {}; }
    // The open recording's selection in seconds; false when there is none.
    virtual bool GetSelection(double* startSec, double* endSec) const { return (void)startSec, (void)endSec, false; }
    // Set around a modal dialog the frame runs, so the view asks nothing meanwhile.
    virtual void SetModalOpen(bool on) { (void)on; }
    // The frame's shortcut and hot-key tables (owned by the frame, either may be null), for
    // the view's tips that name a command's keys.
    virtual void SetKeyTables(const CAccelTable* accel, const CHotKeys* hotKeys) { (void)accel, (void)hotKeys; }
};
