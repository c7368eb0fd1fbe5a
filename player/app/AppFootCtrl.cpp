/*
 * Adapts the one foot-control map to callers that name their listeners by number, while the map
 * itself works with QObject pointers. Numbers become objects on the way in and numbers again on
 * the way out. Pedal events for the view go to a relay object, which reposts them under the
 * message number they carry. Those numbers reach the map through Setup.
 */
#include "AppFootCtrl.h"

#include "AppMsgEvent.h"
#include "FCWizSheet.h"
#include "FCtrlMsgEvent.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "MainOpt.h"

namespace {
constexpr int kPlaceholderListener = 1;
}

// Takes only the map's own event type and leaves the rest to QObject. The view is held by a
// QPointer, so a pedal message that comes after the view is destroyed is dropped, yet still counts
// as handled.
bool CViewPedalRelay::event(QEvent* e)
{
    if (e->type() != FCtrlMsgEvent::EventType())
        return QObject::event(e);
    const auto* m = static_cast<const FCtrlMsgEvent*>(e);
    PostAppMsg(m_view, Msg(m->Msg()), m->WParam(), m->LParam());
    return true;
}

CAppFootCtrl::CAppFootCtrl(CMainApp& app) : m_app(app) { }

CAppFootCtrl::~CAppFootCtrl() = default;

void CAppFootCtrl::Setup(std::function<void()> notifyOthers)
{
    CMainOpt& o = *m_app.m_pMainOpt;
    FCtrlParams p;
    p.maskSupp = uint32_t(o.GetOptInt("FCMaskSupp"));
    p.pedalMsg = int(Msg::FootCtrl);
    p.devChangedMsg = int(Msg::FootCtrlDev);
    p.notifyOthers = std::move(notifyOthers);
    // The floor keeps a zero or negative option from making the interval vanish: 0 or 3 gives 10,
    // 50 stays 50.
    p.pollMs = std::max(10, int(o.GetOptInt("FCTimeScan")));
    p.serialSettleMs = std::max(10, int(o.GetOptInt("FCTimeCloseCOM")));
    m_map.SetParams(p);
}

// Number 0 means no object. Any other number but the view's gives the placeholder, so 7 would read
// back as 1 from ListenerNumber.
QObject* CAppFootCtrl::ListenerObject(int listener)
{
    if (listener == IViewFootCtrl::kViewListener)
        return &m_relay;
    return listener == 0 ? nullptr : FCtrlPlaceholder();
}

int CAppFootCtrl::ListenerNumber(QObject* wnd)
{
    if (wnd == &m_relay)
        return IViewFootCtrl::kViewListener;
    return wnd == FCtrlPlaceholder() ? kPlaceholderListener : 0;
}

// A failed lookup also gives 0, so the result does not tell it from a control whose status is 0.
int CAppFootCtrl::StatusOf(int id)
{
    int status = 0;
    return id != 0 && m_map.GetFCtrlStatus(id, &status, nullptr) ? status : 0;
}

int CAppFootCtrl::ConnectFCtrl(int devCode, const std::string& name, int listener, int value)
{
    return m_map.ConnectFCtrl(devCode, name, ListenerObject(listener), value);
}

void CAppFootCtrl::DisconnectFCtrl(int id, int listener)
{
    m_map.DisconnectFCtrl(id, ListenerObject(listener));
}

bool CAppFootCtrl::GetFCtrlInfo(int id, int* devCode, std::string* name, int* listener, int* value)
{
    QObject* wnd = nullptr;
    if (!m_map.GetFCtrlInfo(id, devCode, name, &wnd, value))
        return false;
    if (listener)
        *listener = ListenerNumber(wnd);
    return true;
}

bool CAppFootCtrl::GetFCtrlStatus(int id, int* status, CMessError* err)
{
    CMessError* own = nullptr;
    // The map's error is copied only when there is one; otherwise err keeps what the caller had in
    // it.
    if (!m_map.GetFCtrlStatus(id, status, &own))
        return false;
    if (err && own)
        err->SetFrom(*own);
    return true;
}

std::vector<FCtrlList> CAppFootCtrl::GetFoundFCtrls()
{
    std::vector<CFootMap::FCtrlList> found;
    m_map.GetFoundFCtrls(found);
    std::vector<FCtrlList> out;
    for (const CFootMap::FCtrlList& d : found)
        out.push_back({d.devCode, d.name});
    return out;
}

bool CAppFootCtrl::IsHeldElsewhere(int devCode, const std::string& name)
{
    return m_map.IsFCtrlBusy(devCode, name);
}

// The sheet works on a copy: unless it finishes, the caller's values stay as they were. On finish
// only the four fields below are copied back.
int CAppFootCtrl::RunWizard(QWidget* parent, FootWizValues& values)
{
    FCWizContext ctx;
    ctx.map = &m_map;
    ctx.values = values;
    ctx.found = values.found;
    ctx.virtualFC = values.virtualFC;
    ctx.setPedalForward = [this](QObject* target) {
        if (m_app.m_pMainWnd)
            m_app.m_pMainWnd->SetPedalForward(target);
    };
    ctx.errBox = [this](QWidget* over) { m_app.MessErrBox(nullptr, over); };
    CFCWizSheet sheet(parent, std::move(ctx));
    if (sheet.Run() != CFCWizSheet::kFinish)
        return 0;
    const FootWizValues result = sheet.Values();
    values.devCode = result.devCode;
    values.devName = result.devName;
    values.numbPedal = result.numbPedal;
    values.pedalEvent = result.pedalEvent;
    return kWizardFinish;
}

bool CAppFootCtrl::SetFCtrlEvents(int id, const int* table, int count)
{
    return m_map.SetFCtrlMap(id, table, count);
}

bool CAppFootCtrl::EnableFCtrl(int id, bool on)
{
    return m_map.EnableFCtrl(id, on, false);
}
