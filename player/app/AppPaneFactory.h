// The program's docked panes, by kind: the bookmark window and the notes window (the
// sound-image window has none yet, so its kind makes nothing).
#pragma once
#include "PaneFactory.h"

class IBookFrameHost;
class IBookWndHost;
class CAppInfo;

class CAppPaneFactory : public IPaneFactory {
public:
    CAppPaneFactory(IBookWndHost& host, IBookFrameHost& bookHost, const CAppInfo& info)
        : m_host(host), m_bookHost(bookHost), m_info(info)
    { }
    CDockFrame* CreatePane(PaneKind kind, QWidget* mainWnd) override;

private:
    IBookWndHost& m_host;
    IBookFrameHost& m_bookHost;
    const CAppInfo& m_info;
};
