// Find in Vqs: the server find window is a top-level frame of its own; the command makes it,
// or brings an existing one back. A hit opens in the view by its address, with its reference on
// the server as the context that server editing needs.
#include "FWebFrame.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "MainView.h"
#include "ViewCommands.h"

void CViewCommands::ShowFindVqs()
{
    CMainFrame* main = m_app.m_pMainWnd;
    if (!main)
        return;
    m_app.Prot("ID_MENU_TOOL_FWEB");
    if (auto* open = qobject_cast<CFWebFrame*>(m_fwebWnd.data())) {
        open->Restore();
        return;
    }
    FWebHost host;
    host.base = MakeFindHost();
    CMainView* view = &m_view;
    host.openUrl = [view](std::unique_ptr<std::string>& url, std::unique_ptr<std::string>& context) {
        return view->SendOpenUrlReq(url, context);
    };
    auto* frame = new CFWebFrame(main, std::move(host));
    m_fwebWnd = frame;
    frame->ShowFirst();
}
