// What a running foot control makes of its device's reports: presses and releases of numbered
// pedals, or, while learning, the pedal table; and the check of a learned table.
#include "ErrTexts.h"
#include "FCtrlIdentity.h"
#include "FootCtrl.h"
#include "FootCtrlMap.h"
#include "STLHelper.h"

using namespace hvk::platform;

namespace {
constexpr size_t kHidReportMax = 15;

uint32_t PressOf(int32_t slot)
{
    return uint32_t(slot) >> 16;
}
uint32_t ReleaseOf(int32_t slot)
{
    return uint32_t(slot) & 0xFFFFu;
}
bool Contains(uint32_t outer, uint32_t inner)
{
    return (inner & outer) == inner;
}
} // namespace

void CFootCtrl::OnEvent(uint32_t value)
{
    if (!m_running || m_map_owner.Params().pedalMsg == 0)
        return;
    const CallItem* to = Newest();
    if (!to || !to->alive)
        return; // the placeholder (or a listener that is gone) silences the device
    switch (FCtrlKind(m_code)) {
    case kFCtrlKindOlympus: OnSwitchCode(value); break;
    case kFCtrlKindJoystick: PollJoystick(); break;
    case kFCtrlKindHid: PollHid(); break;
    default: break;
    }
}

void CFootCtrl::OnSwitchCode(uint32_t value)
{
    const int n = NewestPedals();
    if (m_learning) {
        const int k = m_learnCount++;
        const bool press = k == 0 || k == 2 || k == 4;
        const int step = k < 2 ? 1 : (k < 4 ? 2 : 3);
        Post(press ? 1 : 0, step);
        const int slot = (n == 2 && step == 2) ? 3 : step;
        if (press)
            m_map[size_t(slot)] = int32_t((value & 0xFFFFu) << 16);
        else
            m_map[size_t(slot)] = int32_t((uint32_t(m_map[size_t(slot)]) & 0xFFFF0000u) | (value & 0xFFFFu));
        if (!press && step == n) {
            Enable(false, false);
            Post(0, 0);
        }
        return;
    }
    const uint32_t p1 = PressOf(m_map[1]), p2 = PressOf(m_map[2]), p3 = PressOf(m_map[3]);
    const bool press = value == p1 || value == p2 || value == p3;
    int pedal = 0;
    if (value == p1 || value == ReleaseOf(m_map[1]))
        pedal = 1;
    else if (n > 2 && (value == p2 || value == ReleaseOf(m_map[2])))
        pedal = 2;
    else if (value == p3 || value == ReleaseOf(m_map[3]))
        pedal = 3;
    else
        return;
    if (press && m_lastState == 0) {
        Post(1, pedal);
        m_lastState = uint32_t(pedal);
    } else if (!press && m_lastState == uint32_t(pedal)) {
        Post(0, pedal);
        m_lastState = 0;
    }
}

void CFootCtrl::PollJoystick()
{
    uint32_t buttons = 0;
    const uint32_t r = m_map_owner.Joystick().GetPos(uint32_t(FCtrlLow(m_code)), &buttons);
    if (r != kJoyOk) {
        Enable(false, false);
        m_status = kFCtrlReadFailed;
        m_err.SetError("M2PLDBFXCUKXNKX", r, MmErrText(r), DeviceText());
        Post(kFCtrlReadError, 0);
        return;
    }
    OnState(buttons & 0xFu);
}

void CFootCtrl::PollHid()
{
    uint8_t report[kHidReportMax] = {};
    HIDDevice& hid = m_map_owner.Hid();
    const int r = hid.Read(report, sizeof(report));
    if (r == 0)
        return;
    if (r < 0 || r == 1) {
        Enable(false, false);
        m_status = kFCtrlReadFailed;
        std::string text;
        if (r < 0) {
            uint32_t number = 0;
            std::string operation;
            const std::string why = hid.GetLastError(&number, &operation);
            if (!why.empty())
                text = FormatStr(
                    "HID err. %u in %s func. (%s)", number, operation.empty() ? "?" : operation.c_str(), why.c_str());
        }
        m_err.SetError("A8TANMMA5TMY5S2", 0, text);
        return;
    }
    OnState(report[2 * (size_t(r) / 2) - 2]);
}

void CFootCtrl::OnState(uint32_t state)
{
    const uint32_t last = m_lastState;
    if (state == last || (state != 0 && last != 0))
        return; // a second pedal while one is down is not an event
    if (m_learning) {
        LearnState(state);
        return;
    }
    const int pedal = ClassifyPedal(state != 0 ? state : last);
    if (pedal != 0)
        Post(state != 0 ? 1 : 0, pedal);
    m_lastState = state;
}

void CFootCtrl::LearnState(uint32_t state)
{
    const int n = NewestPedals();
    if (state != 0) {
        ++m_learnCount;
        Post(1, m_learnCount);
        const int slot = (n == 2 && m_learnCount == 2) ? 3 : m_learnCount;
        if (slot >= 1 && slot <= 3)
            m_map[size_t(slot)] = int32_t(state << 16);
        m_lastState = state;
        return;
    }
    Post(0, m_learnCount);
    if (m_learnCount == n) {
        Enable(false, false);
        Post(0, 0);
        return;
    }
    m_lastState = 0;
}

int CFootCtrl::ClassifyPedal(uint32_t t) const
{
    const uint32_t P1 = PressOf(m_map[1]), P2 = PressOf(m_map[2]), P3 = PressOf(m_map[3]);
    bool p1 = (t & P1) == P1;
    bool p2 = NewestPedals() > 2 && (t & P2) == P2;
    bool p3 = (t & P3) == P3;
    if (!p1 && !p2 && !p3)
        return 0;
    if (p1 && p2) {
        if (Contains(P2, P1))
            p1 = false;
        else if (Contains(P1, P2))
            p2 = false;
    }
    if (p2 && p3) {
        if (Contains(P3, P2))
            p2 = false;
        else if (Contains(P2, P3))
            p3 = false;
    }
    if (p1 && p3) {
        if (Contains(P3, P1))
            p1 = false;
        else if (Contains(P1, P3))
            p3 = false;
    }
    if (p1)
        return (p2 && p3) ? 2 : 1;
    return (p2 && !p3) ? 2 : 3;
}

int CFootCtrl::CheckMap() const
{
    const int n = NewestPedals();
    const uint32_t P1 = PressOf(m_map[1]), P2 = PressOf(m_map[2]), P3 = PressOf(m_map[3]);
    const uint32_t R1 = ReleaseOf(m_map[1]), R2 = ReleaseOf(m_map[2]), R3 = ReleaseOf(m_map[3]);
    switch (FCtrlKind(m_code)) {
    case kFCtrlKindJoystick:
    case kFCtrlKindHid:
        if (n == 2)
            return (P1 == 0 || P3 == 0) ? 1 : (P1 == P3 ? 2 : 0);
        if (P1 == 0 || P2 == 0 || P3 == 0)
            return 1;
        return (P1 == P2 || P1 == P3 || P2 == P3) ? 2 : 0;
    case kFCtrlKindOlympus:
        if (n == 2) {
            if (P1 == 0 || P3 == 0 || R1 == 0 || R3 == 0)
                return 1;
            return (P1 == P3 || R1 == R3) ? 2 : 0;
        }
        if (P1 == 0 || P2 == 0 || P3 == 0 || R1 == 0 || R2 == 0 || R3 == 0)
            return 1;
        return (P1 == P2 || P1 == P3 || P2 == P3 || R1 == R2 || R1 == R3 || R2 == R3) ? 2 : 0;
    default: return 0; // the virtual foot control has no table of its own
    }
}
