/*
 * Keeps the list of opened foot controls and decides when each one starts and ends. Connecting,
 * attaching and disconnecting change the listeners first and then call DestroyUnlistened, which
 * drops the controls nobody listens to any more. A window is taken off the other controls before
 * it is added to a new one. The query and table methods look a control up through Find and pass
 * the call on; an unknown id gives false, or 1 from CheckFCtrlMap. The HID pedal and the vendor
 * libraries are started on demand.
 */
#include "FootCtrlMap.h"

#include "FCtrlIdentity.h"
#include "FCtrlLog.h"
#include "NamedMutex.h"

#include <algorithm>

namespace {
hvk::platform::IJoystickLayer& SystemJoysticks()
{
    static hvk::platform::JoydevLayer layer;
    return layer;
}

// Fills in only the layers the caller left null, so a test can replace one and keep the other
// real. Joystick() dereferences its pointer unchecked and relies on this.
FCtrlDevices WithSystemDefaults(FCtrlDevices d)
{
    if (!d.joystick)
        d.joystick = &SystemJoysticks();
    if (!d.hid)
        d.hid = &hvk::platform::SystemHidLayer();
    return d;
}
} // namespace

CFootMap::CFootMap() : CFootMap(FCtrlDevices {}) { }

// m_hid takes its layer from m_devices, not from the argument, which may hold nulls. This works
// because m_devices is declared before m_hid and so is built first.
CFootMap::CFootMap(const FCtrlDevices& devices)
    : m_devices(WithSystemDefaults(devices)), m_hid(kHidVendor, kHidProduct, *m_devices.hid)
{ }

CFootMap::~CFootMap()
{
    // The controls must go here, in the body: m_items is declared first, so left to itself it
    // would be destroyed last, after m_hid and the vendor libraries. Each control leaves the list
    // before it is destroyed.
    while (!m_items.empty()) {
        std::unique_ptr<CFootCtrl> newest = std::move(m_items.back().ctrl);
        m_items.pop_back();
    }
}

void CFootMap::SetParams(const FCtrlParams& params)
{
    m_params = params;
}

void CFootMap::Log(const std::string& text)
{
    FCtrlProt(text);
}

CFootCtrl* CFootMap::Find(int id)
{
    for (FCtrlItem& item : m_items)
        if (item.id == id)
            return item.ctrl.get();
    return nullptr;
}

void CFootMap::DeviceReleased()
{
    // The callback is tested as well as the number, since calling an empty std::function throws.
    if (m_params.devChangedMsg != 0 && m_params.notifyOthers)
        m_params.notifyOthers();
}

void CFootMap::RemoveListener(QObject* wnd)
{
    for (FCtrlItem& item : m_items)
        item.ctrl->RemoveCall(wnd);
}

void CFootMap::DestroyUnlistened()
{
    std::vector<std::unique_ptr<CFootCtrl>> gone;
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (it->ctrl->HasCalls()) {
            ++it;
            continue;
        }
        gone.push_back(std::move(it->ctrl));
        it = m_items.erase(it);
    }
    // The controls go after the list is consistent again: telling the others may re-enter.
    gone.clear();
}

int CFootMap::ConnectFCtrl(int code, const std::string& name, QObject* wnd, int pedals)
{
    for (FCtrlItem& item : m_items) {
        CFootCtrl& c = *item.ctrl;
        // A joystick is recognised by name, because its id, and with it the code, can change;
        // other kinds are matched by code.
        const bool match = (FCtrlKind(c.Code()) == kFCtrlKindJoystick && !name.empty())
            ? IsSameJoystickName(c.Name(), name)
            : c.Code() == code;
        if (!match)
            continue;
        const int id = item.id;
        // The window may already listen to this very control. It is removed and added again to
        // become the newest listener, and only then are unlistened controls destroyed, so this one
        // survives.
        RemoveListener(wnd);
        c.AddCall(wnd, pedals);
        DestroyUnlistened();
        return id;
    }
    // The vendor's libraries drive one switch of each sub-kind at a time.
    if (FCtrlKind(code) == kFCtrlKindOlympus && GetOpenedSwitch(FCtrlSubKind(code)) != 0)
        return 0;
    auto ctrl = std::make_unique<CFootCtrl>(*this, code, name, wnd, pedals);
    // Tested before any listener is touched, so a busy device leaves the window with the control
    // it had.
    if (ctrl->IsBusy())
        return 0;
    // The window leaves every other device, so that it never listens to two.
    RemoveListener(wnd);
    DestroyUnlistened();
    ctrl->Init();
    // Counting up before use makes the first id 1, which keeps 0 free to mean failure.
    const int id = ++m_lastId;
    m_items.push_back({id, std::move(ctrl)});
    return id;
}

void CFootMap::DisconnectFCtrl(int id, QObject* wnd)
{
    // Id 0 without a window closes everything, newest first.
    if (id == 0 && !wnd) {
        while (!m_items.empty()) {
            std::unique_ptr<CFootCtrl> newest = std::move(m_items.back().ctrl);
            m_items.pop_back();
        }
        return;
    }
    // Id 0 with a window means the oldest control, as new ones are added at the end.
    CFootCtrl* c = id == 0 ? (m_items.empty() ? nullptr : m_items.front().ctrl.get()) : Find(id);
    if (!c)
        return;
    c->RemoveCall(wnd);
    DestroyUnlistened();
}

bool CFootMap::AttachFCtrl(int id, QObject* wnd, int pedals)
{
    CFootCtrl* c = Find(id);
    if (!c || !wnd)
        return false;
    RemoveListener(wnd);
    c->AddCall(wnd, pedals);
    DestroyUnlistened();
    return true;
}

bool CFootMap::EnableFCtrl(int id, bool on, bool learn)
{
    CFootCtrl* c = Find(id);
    if (!c)
        return false;
    c->Enable(on, learn);
    return true;
}

bool CFootMap::GetFCtrlInfo(int id, int* code, std::string* name, QObject** wnd, int* pedals)
{
    CFootCtrl* c = Find(id);
    if (!c)
        return false;
    // With no listener left to report, the window comes back null and the pedals 0. Each out
    // pointer may be null.
    const CFootCtrl::CallItem* newest = c->Newest();
    if (code)
        *code = c->Code();
    if (name)
        *name = c->Name();
    if (wnd)
        *wnd = newest ? newest->wnd : nullptr;
    if (pedals)
        *pedals = newest ? newest->pedals : 0;
    return true;
}

bool CFootMap::GetFCtrlStatus(int id, int* status, CMessError** err)
{
    CFootCtrl* c = Find(id);
    if (!c)
        return false;
    if (status)
        *status = c->Status();
    if (err)
        *err = &c->Err();
    return true;
}

bool CFootMap::GetFCtrlMap(int id, int* table, int count)
{
    CFootCtrl* c = Find(id);
    if (!c || !table || count != 5)
        return false;
    std::copy(c->Map().begin(), c->Map().end(), table);
    return true;
}

bool CFootMap::SetFCtrlMap(int id, const int* table, int count)
{
    CFootCtrl* c = Find(id);
    if (!c)
        return false;
    c->SetMap(table, count);
    return true;
}

int CFootMap::CheckFCtrlMap(int id)
{
    CFootCtrl* c = Find(id);
    return c ? c->CheckMap() : 1;
}

bool CFootMap::IsFCtrlBusy(int code, const std::string& name)
{
    for (FCtrlItem& item : m_items)
        if (IsSameFCtrl(item.ctrl->Code(), item.ctrl->Name(), code, name))
            return false;
    if (m_params.noMutex)
        return false;
    // The lock is tried without waiting and given back at once, so the answer holds only for that
    // moment; ConnectFCtrl asks the new control itself.
    hvk::platform::NamedMutex probe(CFootCtrl::LockName(code, name));
    const bool free = probe.Lock(0) == 0;
    if (free)
        probe.Unlock();
    return !free;
}

int CFootMap::GetOpenedSwitch(int subKind)
{
    for (FCtrlItem& item : m_items) {
        const int code = item.ctrl->Code();
        if (FCtrlKind(code) == kFCtrlKindOlympus && FCtrlSubKind(code) == subKind)
            return code;
    }
    return 0;
}

bool CFootMap::LoadOlympusCom()
{
    return m_libCom.Load(m_errCom);
}

bool CFootMap::LoadOlympusUsb()
{
    return m_libUsb.Load(m_errUsb);
}

bool CFootMap::InitHID()
{
    if (m_hid.IsInitialized() || m_hid.Init())
        return true;
    m_errHid.SetError("TIMYLBL5XWBLPVK", 2);
    return false;
}

bool CFootMap::IsHIDConnected()
{
    if (m_hid.IsOpen())
        return true;
    // Asking also opens the pedal and leaves it open, so later calls return early and log nothing.
    const bool open = m_hid.Open();
    Log(open ? "Infinity pedal is connected" : "Infinity pedal is not connected");
    return open;
}
