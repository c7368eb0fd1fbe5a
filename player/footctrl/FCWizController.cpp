/*
 * Steers the wizard from the device choice to the result. DeviceNext connects a control and keeps
 * its id in m_id, where 0 means none; ActActivate then takes the pedal count, StartStop starts
 * capturing, OnPedal moves the prompts and colours along, and EndCapture has the map check its
 * table. m_success keeps that verdict for the last page, and Finish reads the values out of the
 * control.
 */
#include "FCWizController.h"

#include "FCWizMap.h"
#include "FCWizStrings.h"
#include "FCtrlIdentity.h"
#include "MessError.h"
#include "STLHelper.h"
#include "StringTable.h"

namespace {
constexpr unsigned IDS_PRESS = 58642, IDS_RELEASE = 58643, IDS_CAPTURED = 58648, IDS_NO_EVENTS = 58649;
constexpr unsigned IDS_TWICE = 58650, IDS_CANNOT_CONNECT = 58657, IDS_READ_FAILED = 58658, IDS_BUSY = 58659;
constexpr unsigned IDS_START = 60272, IDS_STOP = 60273, IDS_LEFT = 60291, IDS_MIDDLE = 60292, IDS_RIGHT = 60293;
constexpr uint32_t kMbIconExclamation = 48;

std::string Prompt(unsigned strId, const std::string& pedal)
{
    return LoadStr(strId, pedal.c_str());
}
} // namespace

CFCWizController::CFCWizController(
    IFCWizMap& map, IFCWizView& view, const FootWizValues& values, const std::vector<FCtrlList>& found, bool virtualFC)
    : m_map(map), m_view(view), m_values(values), m_found(found), m_virtual(virtualFC), m_pedals(values.numbPedal)
{
    RegisterFCWizStrings();
}

std::string CFCWizController::PedalName(int pedals, int p)
{
    if (p == 1)
        return LoadStr(IDS_LEFT);
    if (pedals > 2 && p == 2)
        return LoadStr(IDS_MIDDLE);
    return LoadStr(IDS_RIGHT);
}

int CFCWizController::PedalLabel(int pedals, int p)
{
    // With three pedals, pedal 2 is label 1; with two it is label 2, so the last pedal is on the
    // right either way. PedalName makes the same choice.
    if (p == 1)
        return 0;
    return (pedals > 2 && p == 2) ? 1 : 2;
}

std::vector<FCtrlList> CFCWizController::DeviceEntries() const
{
    std::vector<FCtrlList> out;
    // Being first, it is what DeviceToSelect picks through its fallback to index 0 when no entry
    // matches.
    if (m_virtual)
        out.push_back({0, kVirtualName});
    out.insert(out.end(), m_found.begin(), m_found.end());
    return out;
}

int CFCWizController::DeviceToSelect() const
{
    int code = m_values.devCode;
    std::string name = m_values.devName;
    // Once connected, the control's own data replaces the opening values, so Back shows what was
    // chosen.
    if (m_id != 0)
        m_map.GetInfo(m_id, &code, &name, nullptr);
    const std::vector<FCtrlList> entries = DeviceEntries();
    for (size_t i = 0; i < entries.size(); ++i)
        if (IsSameFCtrl(code, name, entries[i].devCode, entries[i].name))
            return int(i);
    return 0;
}

int CFCWizController::PedalsToShow() const
{
    int pedals = m_values.numbPedal;
    if (m_id != 0)
        m_map.GetInfo(m_id, nullptr, nullptr, &pedals);
    return pedals;
}

bool CFCWizController::DeviceNext(int code, const std::string& name, int pedals)
{
    m_id = m_map.Connect(code, name, pedals);
    if (m_id == 0) {
        g_MessErr.SetError("H7458UTV9XYWEIZ", 0, LoadStr(IDS_BUSY), FCtrlDeviceText(code, name), kMbIconExclamation);
        m_view.ShowErrBox();
        return false;
    }
    if (m_virtual)
        return true;
    int status = 0;
    CMessError* err = nullptr;
    m_map.GetStatus(m_id, &status, &err);
    if (status == 0)
        return true;
    ControlFailed(err, "UKZAGB54JCZLFDY", IDS_CANNOT_CONNECT);
    return false;
}

void CFCWizController::ControlFailed(CMessError* err, const char* site, unsigned strId)
{
    // Has to precede SetText: the final text is the message of strId, a blank line and the text
    // already in g_MessErr.
    if (err)
        g_MessErr.SetFrom(*err);
    g_MessErr.AddPoint(site);
    g_MessErr.SetText(LoadStr(strId) + "\r\n\r\n" + g_MessErr.GetText());
    m_map.DisconnectAll(m_id);
    // With the id at 0, ActLeave has nothing to detach and Finish returns the opening values.
    m_id = 0;
    m_view.ShowErrBox();
}

void CFCWizController::ActActivate()
{
    m_view.SetWizButtons(FCWizBtn::kBack);
    if (!m_virtual) {
        m_map.GetInfo(m_id, nullptr, nullptr, &m_pedals);
        m_map.AttachPage(m_id, m_pedals);
    } else {
        m_pedals = m_values.numbPedal;
    }
    for (int label = 0; label < 3; ++label)
        m_view.SetLabelColor(label, kGrey);
}

void CFCWizController::StartStop()
{
    if (m_capturing) {
        EndCapture(true);
        return;
    }
    m_capturing = true;
    for (int label = 0; label < 3; ++label)
        m_view.SetLabelColor(label, kGrey);
    if (!m_virtual)
        m_map.Enable(m_id, true, true);
    m_view.SetWizButtons(FCWizBtn::kBack | FCWizBtn::kNext);
    m_view.SetStartText(LoadStr(IDS_STOP));
    m_view.SetPrompt(Prompt(IDS_PRESS, LoadStr(IDS_LEFT)));
}

// w is nonzero for a press and 0 for a release; p counts pedals from 1. With three pedals, (1, 1)
// asks to release Left and paints label 0 red; (0, 1) paints it dark red and asks for Middle; (0,
// 3) is the last release and brings no new prompt.
void CFCWizController::OnPedal(int w, int p)
{
    if (w == kReadError) {
        int status = 0;
        CMessError* err = nullptr;
        m_map.GetStatus(m_id, &status, &err);
        if (status != 0) {
            ControlFailed(err, "PU7ITH8CPRUH7KE", IDS_READ_FAILED);
            EndCapture(false);
            return;
        }
        p = 0;
    }
    // The forwarding can reach the page before Start and after Stop too, so those messages are
    // dropped here.
    if (m_virtual && !m_capturing)
        return;
    if (w == 0 && p == 0) {
        EndCapture(true);
        return;
    }
    if (w == 0 && p == m_pedals) {
        // The end is posted rather than run here, so the last label turns dark red before
        // EndCapture shows its message.
        if (m_virtual)
            m_view.PostToSelf(0, 0);
    } else if (w != 0) {
        m_view.SetPrompt(Prompt(IDS_RELEASE, PedalName(m_pedals, p)));
    } else {
        m_view.SetPrompt(Prompt(IDS_PRESS, PedalName(m_pedals, p + 1)));
    }
    m_view.SetLabelColor(PedalLabel(m_pedals, p), w != 0 ? kRed : kDarkRed);
}

void CFCWizController::EndCapture(bool check)
{
    if (!m_capturing)
        return;
    // Cleared before the message appears: a (0, 0) handled while the box is open then returns at
    // the check above.
    m_capturing = false;
    m_map.Enable(m_id, false, false);
    m_view.SetStartText(LoadStr(IDS_START));
    m_view.SetPrompt({});
    if (!check)
        return;
    // 0 counts as success, 1 as no events and any other result as a pedal pressed twice. A failed
    // later run takes back an earlier success.
    const int r = m_map.CheckMap(m_id);
    m_view.ShowMessage(r == 0 ? IDS_CAPTURED : (r == 1 ? IDS_NO_EVENTS : IDS_TWICE), r != 0);
    m_success = r == 0;
}

void CFCWizController::ActLeave()
{
    EndCapture(false);
    if (!m_virtual && m_id != 0)
        m_map.DetachPage(m_id);
}

FootWizValues CFCWizController::Finish()
{
    FootWizValues v = m_values;
    if (m_id == 0)
        return v;
    m_map.GetInfo(m_id, &v.devCode, &v.devName, &v.numbPedal);
    m_map.GetMap(m_id, v.pedalEvent.data());
    return v;
}
