// The program's docked panes, by kind: the bookmark window, the notes window and the sound
// image window (made only with a sound image host).
#pragma once
#include "PaneFactory.h"

class IBookFrameHost;
class IBookWndHost;
class CAppInfo;
class CAccelTable;
class ISndImgHost;

class CAppPaneFactory : public IPaneFactory {
public:
    CAppPaneFactory(IBookWndHost& host, IBookFrameHost& bookHost, const CAppInfo& info)
        : m_host(host), m_bookHost(bookHost), m_info(info)
    { }
    CDockFrame* CreatePane(PaneKind kind, QWidget* mainWnd) override;
    // The sound image's view of the player and the main window's shortcuts (every pane takes
    // them); not owned.
    void SetSndImg(ISndImgHost* host, const CAccelTable* accel) { m_sndImgHost = host, m_accel = accel; }

private:
    IBookWndHost& m_host;
    IBookFrameHost& m_bookHost;
    const CAppInfo& m_info;
    ISndImgHost* m_sndImgHost = nullptr;
    const CAccelTable* m_accel = nullptr;
};
