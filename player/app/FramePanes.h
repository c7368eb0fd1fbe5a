// The main frame's slots of the docked panes (bookmarks in slot 1, notes in 2, the sound image
// in 35): a pane is made through the installed factory when first asked for, placed in its
// slot and given its initial update, and shown or hidden as asked; closing destroys it. A pane
// the user closes is gone as well (the slot forgets it by itself). UI thread only.
#pragma once
#include "DockPane.h"
#include "Msg.h"
#include "PaneFactory.h"

#include <QPointer>

#include <array>
#include <functional>

class CDockFrame;
class QWidget;

// Show commands, with the values of the system's window-show codes that callers pass on.
namespace ShowCmd {
constexpr int kHide = 0, kShowNormal = 1, kShow = 5;
}

class CFramePanes {
public:
    // mainWnd: the main frame, whose visibility and minimised state decide what a show does.
    explicit CFramePanes(QWidget* mainWnd);
    ~CFramePanes();
    CFramePanes(const CFramePanes&) = delete;
    CFramePanes& operator=(const CFramePanes&) = delete;

    // Makes the pane when it does not exist, then applies the show command: a minimised main
    // frame hides it; a show while the main frame is not visible leaves it hidden. The sound
    // image also gets the selection when there is one.
    void Show(PaneKind kind, int showCmd);
    // Destroys the pane's window when it exists.
    void Close(PaneKind kind);
    bool Has(PaneKind kind) const { return Frame(kind) != nullptr; }
    CDockFrame* Frame(PaneKind kind) const;
    // The pane's own operations; null when it does not exist or offers none.
    IDockPane* Pane(PaneKind kind) const;
    // Posts a message on to the pane when it exists (it arrives after the current event).
    void PostToPane(PaneKind kind, Msg msg, intptr_t wParam, intptr_t lParam);
    // Where the sound image learns the selection: true with start and end when there is one.
    using SelectionSource = std::function<bool(double* startSec, double* endSec)>;
    void SetSelectionSource(SelectionSource source) { m_selection = std::move(source); }

    // The pane of a docking slot (1, 2, 35); false for any other slot.
    static bool KindOfSlot(int slot, PaneKind* kind);
    // The option that records whether the pane is shown.
    static const char* ShownOption(PaneKind kind);
    static constexpr PaneKind kAll[] = {PaneKind::Book, PaneKind::Note, PaneKind::SndImg};

private:
    static size_t Index(PaneKind kind);
    CDockFrame* Make(PaneKind kind);
    void Apply(CDockFrame& frame, int showCmd) const;

    QWidget* m_main;
    std::array<QPointer<CDockFrame>, 3> m_frames;
    SelectionSource m_selection;
};
