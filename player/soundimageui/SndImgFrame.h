// The sound image window: a docking frame (slot 35) around the sound image view. It turns
// positions into the time texts the sound image shows (the clock time of the recording's
// time records, else the position), passes the main window's shortcuts on to the main frame
// or the bookmark window, and is where the player tells the sound image about opened and
// closed recordings, jumps, playback and selections. UI thread only.
#pragma once
#include "AccelTable.h"
#include "DockFrame.h"

#include <string>

class CSndImgView;
class ISndImgHost;

class CSndImgFrame : public CDockFrame {
    Q_OBJECT
public:
    static constexpr int kSlot = 35;
    // The private message of changed speech options.
    static constexpr int kMsgSpeechOpt = 1106;

    // owner: the main frame (the default rectangle follows it); accel: the main window's
    // shortcuts (null: none); appTitle follows " - " in the title when not empty.
    CSndImgFrame(ISndImgHost& host, QWidget* owner, const CAccelTable* accel, const QString& appTitle);
    // The window's worker goes with it.
    ~CSndImgFrame() override;

    CSndImgView* View() const { return m_view; }
    void InitialUpdate();

    void OpenImage();
    void CloseImage();
    void ClearSel();
    void SetSelArea(double startSec, double endSec);
    void RestartAtPos();
    void ShowCurPos();
    void UpdateView();
    void OnSpeechOptions();
    // A command of the window's shortcuts: main-menu commands to the main frame, bookmark
    // commands to the bookmark window (the seven the main frame handles to it).
    void OnCommand(int id);

    std::string TimeText(double sec) const;
    bool GetPosFileTime(double sec, uint64_t* fileTime) const;
    // The window's shortcuts: the main window's without the withdrawn commands.
    const CAccelTable& Accelerators() const { return m_accel; }

    // The rectangle the frame opens at first: right of and below the main window by the
    // caption height, twice as wide and as high.
    static DockRect DefaultRect(const DockRect& mainRect, int caption);

private:
    ISndImgHost& m_host;
    CSndImgView* m_view = nullptr;
    CAccelTable m_accel;
};
