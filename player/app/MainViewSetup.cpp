/*
 * Builds the player view with its host and commands, then relays the frame's requests to it. The
 * view sits behind a QPointer because its parent may delete it first, so a request arriving after
 * that does nothing or gets a neutral answer such as false, 0 or an empty list. State questions
 * are answered from the view's open recording at the moment of the call, except that command
 * enabling can be frozen on a held snapshot.
 */
#include "MainViewSetup.h"

#include "AppFootCtrl.h"
#include "CommandTable.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "MainOpt.h"
#include "ViewCmdRules.h"
#include "WorkServices.h"
#include "WorkVideo.h"

// The view needs the host, and the commands need both, which sets the order here. The initial
// update comes last so that anything it triggers finds the host's callbacks in place.
CMainViewSetup::CMainViewSetup(CMainApp& app, CWorkFile::LongOp& longOp, QWidget* parent) : m_host(app)
{
    m_view = new CMainView(*app.m_pMainOpt, m_host, m_player, longOp, app.AssistiveView, parent);
    m_host.SetOwner(m_view);
    m_commands = std::make_unique<CViewCommands>(app, *m_view, m_host);
    m_host.SetFrameCommands([this](int id) { m_commands->Run(id); });
    m_host.SetVerifyAfterOpen([this] { m_commands->VerifySign(0); });
    // The mask is put together at every call, so a main window created later still adds its
    // services.
    m_host.SetServices([this, &app] {
        return m_commands->InstalledServices() | (app.m_pMainWnd ? app.m_pMainWnd->FrameServices() : 0)
            | (CMainApp::HasDiscMasterFactory() ? uint32_t(CmdSvc::kBurner) : 0)
            | (GetWorkNetFileFactory() ? uint32_t(CmdSvc::kUrlOpen) : 0);
    });
    m_view->OnInitialUpdate();
}

CMainViewSetup::~CMainViewSetup()
{
    // The commands hold a reference to the view, so they go first.
    m_commands.reset();
    delete m_view.data();
}

bool CMainViewSetup::IsCommandEnabled(int id) const
{
    if (!m_view)
        return false;
    return m_held ? CViewCmdRules::IsCommandEnabled(*m_held, id) : m_view->IsCommandEnabled(id);
}

// While a snapshot is held, IsCommandEnabled judges by it instead of the live view. Holding again
// replaces it with a fresh one.
void CMainViewSetup::HoldCmdState(bool hold)
{
    m_held.reset();
    if (hold && m_view)
        m_held = m_view->GetViewState();
}

void CMainViewSetup::DoCommand(int id, bool byMouse)
{
    if (m_view)
        m_view->DoCommand(id, byMouse);
}

int CMainViewSetup::FootCtrlStatus() const
{
    const CMainApp* app = CMainApp::Instance();
    CAppFootCtrl* foot = app ? app->FootCtrl() : nullptr;
    return foot && m_view ? foot->StatusOf(m_view->FootCtrlId()) : 0;
}

void CMainViewSetup::StopPlay()
{
    if (m_view)
        m_view->StopPlay();
}

void CMainViewSetup::CloseFile(int step, int manual, int videoWnd)
{
    if (m_view)
        m_view->CloseFile(step, manual, videoWnd);
}

void CMainViewSetup::OnOpenFileMsg(const std::string& path)
{
    if (!m_view)
        return;
    m_view->OnOpenFileMsg(path);
    m_commands->AfterOpenFileMsg();
}

void CMainViewSetup::UpdateView()
{
    if (m_view)
        m_view->UpdateView();
}

IFrameView::PlayState CMainViewSetup::GetPlayState() const
{
    CWorkFile* wf = m_view ? m_view->WorkFile() : nullptr;
    if (!wf)
        return kNoFile;
    if (!m_view->IsPlaying())
        return kStopped;
    // The pause flag counts only while the view reports playing.
    return wf->play->bPaused.load() ? kPaused : kPlaying;
}

// On false the two outputs are left untouched.
bool CMainViewSetup::GetSelection(double* startSec, double* endSec) const
{
    CWorkFile* wf = m_view ? m_view->WorkFile() : nullptr;
    if (!wf || !wf->bPlaySel)
        return false;
    *startSec = wf->dPlaySelBgn, *endSec = wf->dPlaySelEnd;
    return true;
}

void CMainViewSetup::SetModalOpen(bool on)
{
    if (m_view)
        m_view->SetModalOpen(on);
}

std::vector<std::string> CMainViewSetup::GetChnlNames() const
{
    CWorkFile* wf = m_view ? m_view->WorkFile() : nullptr;
    if (!wf)
        return {};
    // Each channel by its own name (the description, often the same for every channel, only
    // without one); a channel with neither keeps its number alone.
    std::vector<std::string> names(8);
    std::vector<CWorkFile::DescChnlBlk> list;
    wf->GetChnlList(list);
    for (const auto& c : list) {
        const std::string& text = c.strName.empty() ? c.strDesc : c.strName;
        // An index outside 0 to 7 is dropped, as it would write past the eight slots.
        if (c.nIndex >= 0 && c.nIndex < 8 && !text.empty())
            names[size_t(c.nIndex)] = text;
    }
    return names;
}

bool CMainViewSetup::HasVideoWindow() const
{
    if (!m_view)
        return false;
    for (int i = 0; i < CWorkVideo::kMaxStreams; ++i)
        if (m_view->IsVideoWndOpen(i))
            return true;
    return false;
}
