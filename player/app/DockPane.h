// What the main frame asks of a docked pane window (the bookmark window, the notes window and
// the sound-image window) beyond being a docking frame. A pane window derives from CDockFrame
// and from this; every operation has a do-nothing default, so a pane takes only what it uses.
// Like the factory's, this interface names nothing of the application, so the pane libraries
// can take it over into a layer below it.
#pragma once
#include <cstdint>

class IDockPane {
public:
    virtual ~IDockPane() = default;
    // Once, after the frame made the window and before it is shown for the first time.
    virtual void OnInitialUpdate() { }
    // The open recording's selection in seconds (the sound image marks it).
    virtual void SetSelection(double startSec, double endSec) { (void)startSec, (void)endSec; }
    // The notes view reads the recording's file notes again.
    virtual void ReloadNotes() { }
    // A private window message passed on to the window, by its number (the bookmark list
    // selects a new item on 1030).
    virtual void OnPaneMessage(int msg, intptr_t wParam, intptr_t lParam) { (void)msg, (void)wParam, (void)lParam; }
};
