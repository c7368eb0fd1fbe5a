// The player view as the running program builds it: the view with the program's services and
// playback, over the application's option set. The main frame takes View() as its central
// widget (then owns it) and hands its Msg::OpenFile on to it; the setup itself, which holds
// the services the view calls, lives as long as the frame.
#pragma once
#include "MainView.h"
#include "ViewHostQt.h"
#include "ViewPlayerEngine.h"

#include <QPointer>

class CMainApp;

class CMainViewSetup {
public:
    // longOp: the application's long operation (the one its frame and the work file watch).
    CMainViewSetup(CMainApp& app, CWorkFile::LongOp& longOp, QWidget* parent = nullptr);
    // Deletes the view unless its parent did so already.
    ~CMainViewSetup();
    CMainViewSetup(const CMainViewSetup&) = delete;
    CMainViewSetup& operator=(const CMainViewSetup&) = delete;

    CMainView* View() const { return m_view; }
    CViewHostQt& Host() { return m_host; }

private:
    CViewHostQt m_host;
    CViewPlayerEngine m_player;
    QPointer<CMainView> m_view;
};
