/*
 * Turns the application messages posted to the compact window into updates of its icon, title,
 * buttons and channel box. Icon and title are read from the main window when the message arrives.
 */
#include "AppThinFrame.h"

#include "AppMsgEvent.h"
#include "ThinView.h"

CAppThinFrame::CAppThinFrame(IThinHost& host, QWidget* mainWnd) : CThinFrame(host), m_main(mainWnd) { }

bool CAppThinFrame::event(QEvent* e)
{
    // This test must come first: the cast below is valid for this event type alone.
    if (e->type() != AppMsgEvent::EventType())
        return CThinFrame::event(e);
    switch (static_cast<AppMsgEvent*>(e)->GetMsg()) {
    case Msg::ThinIcons:
        setWindowIcon(m_main->windowIcon());
        View()->SetStateIcon(m_main->windowIcon());
        break;
    case Msg::ThinCreated: setWindowTitle(m_main->windowTitle()); break;
    case Msg::CompactRefresh: View()->UpdateButtons(); break;
    case Msg::CompactChnlPage: View()->SelectChnlBox(); break;
    case Msg::CompactOpened: View()->FillChnlBox(); break;
    default: break;
    }
    return true;
}
