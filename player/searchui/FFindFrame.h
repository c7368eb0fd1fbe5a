// The top-level window of find in files: a window of its own beside the main frame (never
// docked), holding the find window. It keeps its placement under "ListWnd\FFindMain" (a frame
// closed maximized opens maximized), follows the main frame's "Always on Top", passes
// Ctrl+Space (details of the selected row) and a changed docket definition on to the find
// window, and deletes itself when closed; closing stops a running search.
#pragma once
#include "FFindHost.h"
#include "FindTopFrame.h"

class CFFindView;

class CFFindFrame : public CFindTopFrame {
    Q_OBJECT
public:
    CFFindFrame(QWidget* mainFrame, FFindHost host);
    ~CFFindFrame() override;

    CFFindView* View() const { return m_view; }

    // The player view's docket definition changed.
    Q_INVOKABLE void OnDocketDefChange();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    CFFindView* m_view = nullptr;
    bool m_bClosed = false;
};
