// What the main frame asks of a docked pane window (the bookmark window, the notes window and
// the sound-image window) beyond being a docking frame. A pane window derives from CDockFrame
// and from this; every operation has a do-nothing default, so a pane takes only what it uses.
// Like the factory's, this interface names nothing of the application, so the pane libraries
// can take it over into a layer below it.
#pragma once
#include "FindSession.h"

#include <QRect>

#include <cstdint>

class IDockPane {
public:
    virtual ~IDockPane() = default;
    // Once, after the frame made the window and before it is shown for the first time.
    virtual void OnInitialUpdate() { }
    // The open recording's selection in seconds (the sound image marks it).
    virtual void SetSelection(double startSec, double endSec) { (void)startSec, (void)endSec; }
    // The sound image's news from the player view: a recording was opened (or is about to be
    // closed), the selection went, the play position jumped, playback started, a refresh.
    virtual void RecordingChanged(bool open) { (void)open; }
    virtual void ClearSelection() { }
    virtual void PositionJumped() { }
    virtual void PlayStarted() { }
    virtual void Refresh() { }
    // The notes view reads the recording's file notes again.
    virtual void ReloadNotes() { }
    // The bookmark list reads the open recording's bookmarks again (another recording, or none).
    virtual void ReloadBooks() { }
    // A private window message passed on to the window, by its number (the bookmark list
    // selects a new item on 1030).
    virtual void OnPaneMessage(int msg, intptr_t wParam, intptr_t lParam) { (void)msg, (void)wParam, (void)lParam; }
    // The find dialog's questions: the caret's place in the pane's texts (its begin the
    // selection's start, plus 1 when text is selected; false when the pane has none), and the
    // screen rectangle of the text that shows a found place (empty: none).
    virtual bool GetFindPlace(CFindPos* out) const { return (void)out, false; }
    virtual QRect FindTextRect() const { return {}; }
    // A found place to select and, with the replace flag, to replace by the text; it comes
    // after the current event, in place of the selection message.
    virtual void ShowFindPlace(const FindShowPrm& prm) { (void)prm; }
};
