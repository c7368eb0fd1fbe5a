// How the main frame gets its docked pane windows: the libraries of the bookmark, notes and
// sound-image windows install a factory; without one the frame makes no pane and the view's
// toggles only record what the user chose.
#pragma once

class CDockFrame;
class QWidget;

// The panes by their docking slots.
enum class PaneKind { Book = 1, Note = 2, SndImg = 35 };

class IPaneFactory {
public:
    virtual ~IPaneFactory() = default;
    // A new window of the kind in the kind's slot, owned by the caller, not yet shown; null
    // when none can be made. mainWnd: the main frame.
    virtual CDockFrame* CreatePane(PaneKind kind, QWidget* mainWnd) = 0;
};

// The factory the program uses (none: null); not owned. UI thread only.
void InstallPaneFactory(IPaneFactory* factory);
IPaneFactory* InstalledPaneFactory();
