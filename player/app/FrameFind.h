// The main frame's side of the find and replace dialog: the dialog itself (one at a time, in
// either form) and the three callbacks through which it asks where the caret is, which texts
// are visible and has a place shown or replaced, answered over the bookmark and notes panes.
// Without the pane of a place (no pane factory installed) a replacement goes straight into the
// open recording's models. UI thread only.
#pragma once
#include "FindDlg.h"

#include <QPointer>

class CMainApp;
class CMainFrame;
class QWidget;

class CFrameFind {
public:
    CFrameFind(CMainApp& app, CMainFrame& frame);
    ~CFrameFind();
    CFrameFind(const CFrameFind&) = delete;
    CFrameFind& operator=(const CFrameFind&) = delete;

    // Find (form 0) or Replace (form 1) on the open recording; owner: the window it belongs to.
    void Open(int form, QWidget* owner);
    // The dialog follows the open recording (none: its buttons go off).
    void Retarget();
    CFindDlg* Dialog() const { return m_dlg; }
    // Destroys the dialog (its texts and check boxes go into the options).
    void Close() { delete m_dlg; }

    static void GetPos(CFindPos* out, void* context);
    static int IsShown(int part, int* wndShown, void* context);
    static void Show(const FindShowPrm* prm, void* context);

private:
    void ShowPlace(const FindShowPrm& prm);

    CMainApp& m_app;
    CMainFrame& m_frame;
    CFindDlg* m_dlg = nullptr; // cleared by the dialog when it goes
};
