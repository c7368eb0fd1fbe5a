// The foot-control map's listing of the present devices and its section of the support report.
#include "DebugProtText.h"
#include "FCtrlIdentity.h"
#include "FootCtrlMap.h"
#include "FootSwApi.h"
#include "OlympusReg.h"
#include "STLHelper.h"

#include <chrono>
#include <thread>

using namespace hvk::platform;

namespace {
const FootSwWnd* ProbeWnd()
{
    return reinterpret_cast<const FootSwWnd*>(uintptr_t(1)); // no messages wanted
}

std::string ErrorBlock(const CMessError& err)
{
    // No error gives an empty string, so GetTraceText can append the result without a test.
    if (!err.IsError())
        return {};
    return "\r\nInit error -------------------\r\n" + err.FormatInfo(true, true)
        + "------------------------------\r\n\r\n";
}
} // namespace

bool CFootMap::GetFoundFCtrls(std::vector<FCtrlList>& list)
{
    list.clear();
    // The order of the tests matters: a pedal that is switched off is neither initialised nor
    // opened.
    if (!IsOff(0x04000000u) && InitHID() && IsHIDConnected())
        list.push_back({kFCtrlCodeHid, kHidPedalName});
    // The kind bit covers both vendor libraries, the two lower bits one each. A mask of 0x400
    // leaves out the USB switches but still lists the serial ones.
    if (!IsOff(0x02000000u)) {
        if (!IsOff(0x400u) && LoadOlympusUsb())
            ListOlympusUsb(list);
        if (!IsOff(0x100u) && LoadOlympusCom())
            ListOlympusCom(list);
    }
    if (!IsOff(0x01000000u))
        ListJoysticks(list);
    // Finding nothing is no failure: the list is simply empty.
    return true;
}

void CFootMap::ListOlympusUsb(std::vector<FCtrlList>& list)
{
    // Probing opens and closes each switch, which would disturb one in use, so an open switch is
    // reported from the map's own record and the probe is skipped.
    if (const int open = GetOpenedSwitch(kOlympusSubUsb)) {
        list.push_back({open, OlympusSwitchName(open)});
        return;
    }
    int32_t count = 0;
    const int info = reinterpret_cast<FootSwGetFootSWInfo>(m_libUsb.Entry(0))(&count);
    if (info != FOOTSW_OK || count == 0) {
        Log(FormatStr("CFootMap::GetFoundFCtrls_1(%d, %d)", info, count));
        return;
    }
    const auto openSw = reinterpret_cast<FootSwOpenUSBFootSW>(m_libUsb.Entry(1));
    const auto closeSw = reinterpret_cast<FootSwCloseUSBFootSW>(m_libUsb.Entry(2));
    // A switch is listed only if it both opens and closes again; a failure is logged and the next
    // index is tried.
    for (int32_t i = 0; i < count; ++i) {
        const int r = openSw(ProbeWnd(), i);
        if (r != FOOTSW_OK) {
            Log(FormatStr("CFootMap::GetFoundFCtrls_2(%d, %d)", r, i));
            continue;
        }
        const int c = closeSw(i);
        if (c != FOOTSW_OK) {
            Log(FormatStr("CFootMap::GetFoundFCtrls_3(%d, %d)", c, i));
            continue;
        }
        // The index goes into the code, so the second switch (i = 1) gets kFCtrlCodeOlympusUsb +
        // 1. OpenOlympus takes the index back out with FCtrlLow.
        const int code = kFCtrlCodeOlympusUsb + i;
        list.push_back({code, OlympusSwitchName(code)});
    }
}

void CFootMap::ListOlympusCom(std::vector<FCtrlList>& list)
{
    if (const int open = GetOpenedSwitch(kOlympusSubSerial)) {
        list.push_back({open, OlympusSwitchName(open)});
        return;
    }
    const auto check = reinterpret_cast<FootSwCheckFootSwitch>(m_libCom.Entry(0));
    const auto openSw = reinterpret_cast<FootSwOpenRSFootSW>(m_libCom.Entry(1));
    const auto closeSw = reinterpret_cast<FootSwCloseRSFootSW>(m_libCom.Entry(2));
    int32_t out = 0;
    {
        const COlympusRegGuard restore; // the vendor's settings as they were, however the probe ends
        for (int port = 0; port < 4; ++port) {
            // Ports 0 to 3 give 1, 2, 4 and 8. The same value serves as mask bit, vendor setting
            // and low part of the code, so a mask of 0x5 skips ports 0 and 2.
            const int bit = 1 << port;
            if (IsOff(uint32_t(bit)))
                continue;
            // The open call takes no port, so the port has to be in the vendor's settings before
            // it.
            SetRegConnect_Olympus(kOlympusSubSerial, bit);
            check(&out);
            const int r = openSw(ProbeWnd());
            if (r != FOOTSW_OK) {
                Log(FormatStr("CFootMap::GetFoundFCtrls_4(%d, %d)", r, port));
                continue;
            }
            // This blocks the UI thread once for each port that opens: with serialSettleMs at 250,
            // four ports cost a full second.
            std::this_thread::sleep_for(std::chrono::milliseconds(m_params.serialSettleMs));
            const int c = closeSw();
            if (c != FOOTSW_OK) {
                Log(FormatStr("CFootMap::GetFoundFCtrls_5(%d, %d)", c, port));
                continue;
            }
            const int code = kFCtrlCodeOlympusSerial + bit;
            list.push_back({code, OlympusSwitchName(code)});
        }
    }
    // Runs after the inner block on purpose: the guard has ended by then, so the library is asked
    // with the vendor's own settings back in place.
    check(&out);
}

void CFootMap::ListJoysticks(std::vector<FCtrlList>& list)
{
    IJoystickLayer& joy = *m_devices.joystick;
    const uint32_t count = joy.GetNumDevs();
    for (uint32_t id = 0; id < count; ++id) {
        std::string product;
        uint32_t r = joy.GetDevCaps(id, &product);
        if (r != kJoyOk) {
            Log(FormatStr("CFootMap::GetFoundFCtrls_6(%u, %u)", r, id));
            continue;
        }
        uint32_t buttons = 0;
        r = joy.GetPos(id, &buttons);
        // A joystick reported as unplugged gets one more try after a short wait, and is left out
        // only if it still says so.
        if (r == kJoyErrUnplugged) {
            joy.Wait(100);
            r = joy.GetPos(id, &buttons);
            Log(FormatStr("CFootMap::GetFoundFCtrls_8(%u, %u)", r, id));
            if (r == kJoyErrUnplugged)
                continue;
        } else if (r != kJoyOk) {
            Log(FormatStr("CFootMap::GetFoundFCtrls_7(%u, %u)", r, id));
            continue;
        }
        // The name is stored in the form FCtrlFieldName gives, the same form OpenJoystick compares
        // against later.
        list.push_back({kFCtrlCodeJoystick + int(id), FCtrlFieldName(product)});
    }
}

void CFootMap::GetTraceText(std::string& text)
{
    // Replaces whatever text held. The section only reports errors already kept and the library
    // files; it loads and probes nothing, and leaves out the kinds that are switched off.
    text = "FOOTCONTROL =================\r\n";
    text += FormatStr("MaskSupp = 0x%X\r\n", m_params.maskSupp);
    if (!IsOff(0x04000000u)) {
        text += "Infinity --------------------\r\n";
        text += ErrorBlock(m_errHid);
        text += GetFileInfoText(m_hid.LibraryFile());
    }
    // Both vendor blocks hang on this kind bit, so nothing is left to write once it is set.
    if (IsOff(0x02000000u))
        return;
    if (!IsOff(0x400u)) {
        text += "Olympus USB -----------------\r\n";
        text += ErrorBlock(m_errUsb);
        text += GetFileInfoText(m_libUsb.Path());
    }
    if (!IsOff(0x100u)) {
        text += "Olympus COM -----------------\r\n";
        text += ErrorBlock(m_errCom);
        text += GetFileInfoText(m_libCom.Path());
    }
}
