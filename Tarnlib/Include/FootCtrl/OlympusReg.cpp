/*
 * Selects the vendor library's device and port through two string values under one
 * HKEY_CURRENT_USER key. A plain function writes them for the switch about to be opened, while a
 * guard object copies them in its constructor and puts the copy back in its destructor, so the
 * guard must be created before the first write. Failures go to the debug log with a step number
 * and the error code; callers get no result.
 */
#include "OlympusReg.h"

#include "FCtrlIdentity.h"
#include "FCtrlLog.h"
#include "MessError.h"
#include "RegAccess.h"
#include "STLHelper.h"

namespace {
constexpr const char* kDeviceValue = "SelectFootSWDevice";
constexpr const char* kPortsValue = "SelectComPorts";
constexpr uint32_t kAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

// A non-empty string value, or none.
std::optional<std::string> ReadValue(CRegAccess& reg, const char* name)
{
    std::string text;
    // An empty text counts as absent, so a later restore deletes the value.
    if (reg.ReadStr(name, &text) == 1 && !text.empty())
        return text;
    return std::nullopt;
}

// Puts one value back: the text it had, or no value at all.
bool RestoreValue(CRegAccess& reg, const char* name, const std::optional<std::string>& value)
{
    return value ? reg.SetStr(name, value->c_str()) != 0 : reg.DeleteValue(name) != 0;
}
} // namespace

void SetRegConnect_Olympus(int subKind, int portOrIndex)
{
    CMessError err(1);
    CRegAccess reg(&err);
    if (!reg.Open(HKEY_CURRENT_USER, kOlympusRegKey, kAccess)) {
        FCtrlProt(FormatStr("CFootCtrl::SetRegConnect_Olympus_1(%u)", err.GetCode()));
        return;
    }
    if (!reg.SetStr(kDeviceValue, subKind == kOlympusSubSerial ? "RS232C" : "USB")) {
        FCtrlProt(FormatStr("CFootCtrl::SetRegConnect_Olympus_2(%u)", err.GetCode()));
        return;
    }
    // USB needs no port, so the port value keeps what it had.
    if (subKind != kOlympusSubSerial)
        return;
    const std::string port = FormatStr("COM%d", OlympusPortNumber(portOrIndex));
    if (!reg.SetStr(kPortsValue, port.c_str()))
        FCtrlProt(FormatStr("CFootCtrl::SetRegConnect_Olympus_3(%u)", err.GetCode()));
}

COlympusRegGuard::COlympusRegGuard()
{
    CMessError err(1);
    CRegAccess reg(&err);
    if (!reg.Open(HKEY_CURRENT_USER, kOlympusRegKey, kAccess)) {
        FCtrlProt(FormatStr("CFootCtrl::SaveRegConnect_Olympus_1(%u)", err.GetCode()));
        return;
    }
    // Set once the key is open; without it the destructor writes nothing. A value missing here
    // stays an empty optional, which RestoreValue turns into a delete.
    m_saved.read = true;
    m_saved.device = ReadValue(reg, kDeviceValue);
    m_saved.ports = ReadValue(reg, kPortsValue);
}

COlympusRegGuard::~COlympusRegGuard()
{
    if (!m_saved.read)
        return;
    CMessError err(1);
    CRegAccess reg(&err);
    if (!reg.Open(HKEY_CURRENT_USER, kOlympusRegKey, kAccess)) {
        FCtrlProt(FormatStr("CFootCtrl::ResetRegConnect_Olympus_1(%u)", err.GetCode()));
        return;
    }
    if (!RestoreValue(reg, kDeviceValue, m_saved.device)) {
        FCtrlProt(FormatStr("CFootCtrl::ResetRegConnect_Olympus_2(%u)", err.GetCode()));
        return;
    }
    if (!RestoreValue(reg, kPortsValue, m_saved.ports))
        FCtrlProt(FormatStr("CFootCtrl::ResetRegConnect_Olympus_3(%u)", err.GetCode()));
}
