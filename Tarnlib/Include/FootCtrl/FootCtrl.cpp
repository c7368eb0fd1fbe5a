#include "FootCtrl.h"

#include "ErrTexts.h"
#include "FCtrlIdentity.h"
#include "FCtrlLog.h"
#include "FCtrlMsgEvent.h"
#include "FCtrlWnd.h"
#include "FootCtrlMap.h"
#include "FootSwApi.h"
#include "STLHelper.h"

#include <algorithm>
#include <cctype>

QObject* FCtrlPlaceholder()
{
    return reinterpret_cast<QObject*>(uintptr_t(1));
}

std::string CFootCtrl::LockName(int code, const std::string& name)
{
    if (FCtrlKind(code) != kFCtrlKindJoystick)
        return FormatStr("KVT_mutex_footctrl_%d", code);
    // Joystick names match without regard to case, so their locks do as well.
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return "KVT_mutex_footctrl_" + lower;
}

CFootCtrl::CFootCtrl(CFootMap& map, int code, std::string name, QObject* wnd, int pedals)
    : m_map_owner(map), m_code(code), m_name(FCtrlFieldName(name))
{
    m_calls.push_back({wnd, wnd == FCtrlPlaceholder() ? nullptr : wnd, pedals});
    if (map.Params().noMutex)
        return;
    // Never waits: a device another process took since it was listed is busy.
    m_lock = std::make_unique<hvk::platform::NamedMutex>(LockName(m_code, m_name));
    m_busy = m_lock->Lock(0) != 0;
}

void CFootCtrl::Init()
{
    m_wnd = std::make_unique<CFCtrlWnd>(*this);
    SetMap(nullptr, 0);
    Open();
}

CFootCtrl::~CFootCtrl()
{
    Enable(false, false);
    CloseDevice();
    const bool released = !m_busy && m_wnd;
    m_lock.reset();
    m_wnd.reset();
    if (released)
        m_map_owner.DeviceReleased();
}

void CFootCtrl::CloseDevice()
{
    if (!m_wnd)
        return; // never opened
    switch (FCtrlKind(m_code)) {
    case kFCtrlKindHid: m_map_owner.Hid().Close(); break;
    case kFCtrlKindOlympus: {
        if (!m_switchOpen)
            break;
        m_switchOpen = false;
        if (FCtrlSubKind(m_code) == kOlympusSubUsb) {
            if (auto close = reinterpret_cast<FootSwCloseUSBFootSW>(m_map_owner.OlympusUsb().Entry(2))) {
                const int r = close(FCtrlLow(m_code));
                if (r != FOOTSW_OK)
                    Log(FormatStr("CFootCtrl::~CFootCtrl_1(%d)", r));
            }
        } else if (auto close = reinterpret_cast<FootSwCloseRSFootSW>(m_map_owner.OlympusCom().Entry(2))) {
            const int r = close();
            if (r != FOOTSW_OK)
                Log(FormatStr("CFootCtrl::~CFootCtrl_2(%d)", r));
        }
        break;
    }
    default: break;
    }
}

std::string CFootCtrl::DeviceText() const
{
    return FCtrlDeviceText(m_code, m_name);
}

void CFootCtrl::Log(const std::string& text)
{
    m_err.Prot(text);
}

void CFootCtrl::Enable(bool on, bool learn)
{
    if (on == m_running)
        return;
    const int kind = FCtrlKind(m_code);
    const bool polled = kind == kFCtrlKindJoystick || kind == kFCtrlKindHid;
    if (!on) {
        m_learning = false;
        if (polled && m_wnd)
            m_wnd->KillTimer();
        m_running = false;
        return;
    }
    if (m_status != kFCtrlOpen)
        return;
    m_learning = learn;
    m_learnCount = 0;
    if (learn) {
        m_map.fill(0);
        m_map[0] = m_code;
    }
    m_lastState = 0;
    const int period = m_map_owner.Params().pollMs;
    if (polled && period != 0 && m_wnd) {
        if (kind == kFCtrlKindHid)
            m_map_owner.Hid().Flush();
        m_wnd->StartTimer(period);
    }
    m_running = true;
}

void CFootCtrl::SetDefaultMap()
{
    m_map.fill(0);
    switch (FCtrlKind(m_code)) {
    case kFCtrlKindJoystick: m_map = {m_code, 0x00010000, 0x00030000, 0x00020000, 0}; break;
    case kFCtrlKindHid: m_map = {m_code, 0x00010000, 0x00020000, 0x00040000, 0}; break;
    case kFCtrlKindOlympus: m_map = {m_code, 0x00088008, 0x00028002, 0x00048004, 0}; break;
    default: m_map[0] = m_code; break;
    }
}

void CFootCtrl::SetMap(const int* table, int count)
{
    if (table && count == 5 && FCtrlKind(table[0]) == FCtrlKind(m_code)) {
        std::copy(table, table + 5, m_map.begin());
        return;
    }
    SetDefaultMap();
}

void CFootCtrl::AddCall(QObject* wnd, int pedals)
{
    if (!wnd)
        return;
    RemoveCall(wnd);
    if (pedals == 0)
        pedals = m_defPedals;
    else
        m_defPedals = pedals;
    m_calls.push_back({wnd, wnd == FCtrlPlaceholder() ? nullptr : wnd, pedals});
}

void CFootCtrl::RemoveCall(QObject* wnd)
{
    if (!wnd) {
        m_calls.clear();
        return;
    }
    std::erase_if(m_calls, [wnd](const CallItem& c) { return c.wnd == wnd; });
}

int CFootCtrl::NewestPedals() const
{
    return m_calls.empty() ? 0 : m_calls.back().pedals;
}

void CFootCtrl::Post(intptr_t w, intptr_t l)
{
    const CallItem* to = Newest();
    if (to && to->alive)
        PostFCtrlMsg(to->alive, m_map_owner.Params().pedalMsg, w, l);
}
