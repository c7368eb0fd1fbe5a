#include "MainViewSetup.h"

#include "MainApp.h"
#include "MainOpt.h"

CMainViewSetup::CMainViewSetup(CMainApp& app, CWorkFile::LongOp& longOp, QWidget* parent) : m_host(app)
{
    m_view = new CMainView(*app.m_pMainOpt, m_host, m_player, longOp, app.AssistiveView, parent);
    m_host.SetOwner(m_view);
    m_view->OnInitialUpdate();
}

CMainViewSetup::~CMainViewSetup()
{
    delete m_view.data();
}
