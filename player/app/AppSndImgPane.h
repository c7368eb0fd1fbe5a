// The sound image window as the main frame's pane: the player view's news (a recording opened
// or closed, the selection, jumps, the start of playback, refreshes) and the changed speech
// options reach the frame.
#pragma once
#include "DockPane.h"
#include "SndImgFrame.h"

class CAppSndImgPane : public CSndImgFrame, public IDockPane {
    Q_OBJECT
public:
    using CSndImgFrame::CSndImgFrame;

    void OnInitialUpdate() override { InitialUpdate(); }
    void SetSelection(double startSec, double endSec) override { SetSelArea(startSec, endSec); }
    void RecordingChanged(bool open) override { open ? OpenImage() : CloseImage(); }
    void ClearSelection() override { ClearSel(); }
    void PositionJumped() override { RestartAtPos(); }
    void PlayStarted() override { ShowCurPos(); }
    void Refresh() override { UpdateView(); }
    void OnPaneMessage(int msg, intptr_t wParam, intptr_t lParam) override;
};
