// Find in Files: the find window is a top-level frame of its own that the main frame knows
// while it exists; the command makes it, or brings an existing one back.
#include "FFindFrame.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "MainView.h"
#include "ViewCommands.h"

void CViewCommands::ShowFindFiles()
{
    CMainFrame* main = m_app.m_pMainWnd;
    if (!main)
        return;
    m_app.Prot("ID_MENU_TOOL_FFIND");
    if (auto* open = qobject_cast<CFFindFrame*>(main->FindFilesWnd())) {
        open->Restore();
        return;
    }
    auto* frame = new CFFindFrame(main, MakeFindHost());
    main->SetFindFilesWnd(frame);
    frame->ShowFirst();
}

FFindHost CViewCommands::MakeFindHost()
{
    FFindHost host;
    host.opts = m_app.m_pMainOpt;
    CMainView* view = &m_view;
    CMainApp* app = &m_app;
    host.docketDef = [view] { return &view->DocketDef(); };
    host.openFile = [view](std::unique_ptr<COpenRequest>& req) { return view->SendOpenFileReq(req); };
    host.messageBox = [app](const std::string& text, uint32_t type, const std::string& title, QWidget* owner) {
        return app->ShowMessage(text, type, title, owner);
    };
    host.errorBox = [app](CMessError* err, QWidget* owner) { app->MessErrBox(err, owner); };
    host.lastEdit = [app](QWidget* edit, int start, int end) {
        if (start >= 0)
            app->SetLastEdit(edit, start, end);
        else if (app->GetLastEdit(nullptr, nullptr) == edit)
            app->SetLastEdit(nullptr, 0, 0);
    };
    host.installInfo = [app] { return app->GetInstallInfo(); };
    host.prot = [app](const std::string& text) { app->Prot(text, false); };
    host.appName = m_app.m_AppInfo.GetProductName();
    return host;
}
