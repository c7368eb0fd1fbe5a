// The program's docked panes, by kind: the notes window so far (the bookmark and sound-image
// windows have none yet, so their kinds make nothing).
#pragma once
#include "PaneFactory.h"

class IBookWndHost;
class CAppInfo;

class CAppPaneFactory : public IPaneFactory {
public:
    CAppPaneFactory(IBookWndHost& host, const CAppInfo& info) : m_host(host), m_info(info) { }
    CDockFrame* CreatePane(PaneKind kind, QWidget* mainWnd) override;

private:
    IBookWndHost& m_host;
    const CAppInfo& m_info;
};
