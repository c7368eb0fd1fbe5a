// Opening a foot control: the kind and the support mask, the library of the kind, then the
// device itself; and finding a joystick again under another id.
#include "ErrTexts.h"
#include "FCtrlIdentity.h"
#include "FCtrlWnd.h"
#include "FootCtrl.h"
#include "FootCtrlMap.h"
#include "FootSwApi.h"
#include "OlympusReg.h"
#include "STLHelper.h"

using namespace hvk::platform;

namespace {
// Used where no device call has supplied an error number of its own; OpenOlympus also takes its
// system text from it.
constexpr uint32_t kErrInvalidHandle = 6;
constexpr unsigned kUnpluggedWaitMs = 100;

bool IsFCtrlKindSupported(int code)
{
    switch (FCtrlKind(code)) {
    case kFCtrlKindJoystick:
    case kFCtrlKindHid: return true;
    case kFCtrlKindOlympus: return FCtrlSubKind(code) == kOlympusSubSerial || FCtrlSubKind(code) == kOlympusSubUsb;
    default: return false;
    }
}

std::string HexOf(uint32_t v)
{
    // Low byte first whatever the machine's byte order: 0x01000002 is handed on as 02, 00, 00, 01.
    const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return BinToHexText(bytes, 4);
}
} // namespace

// Records the failure but does not end the opening; the caller has to return or fall through
// itself. An empty ext is replaced by the device text.
void CFootCtrl::OpenFailed(int status, const char* site, uint32_t code, const std::string& text, std::string ext)
{
    m_status = status;
    m_err.SetError(site, code, text, ext.empty() ? DeviceText() : ext);
}

void CFootCtrl::Open()
{
    // Success is assumed at the start and each failing step overwrites it. OpenJoystick relies on
    // this when it tests m_status after its checks.
    m_status = kFCtrlOpen;
    m_err.Clear();
    if (!IsFCtrlKindSupported(m_code)) {
        OpenFailed(kFCtrlNotSupported, "P2D2MNASYW5SHPE", kErrInvalidHandle, {});
        return;
    }
    const uint32_t mask = m_map_owner.Params().maskSupp;
    const int kind = FCtrlKind(m_code);
    // Collects the mask bits that hit this code, from the kind down. The sub-kind counts only for
    // vendor switches, and the low byte only for serial ones, where it is a port bit: mask 0x4
    // stops the serial switch on port bit 4. A USB low byte is an index, and comparing it would
    // let a port bit switch off the wrong device.
    uint32_t off = mask & (uint32_t(m_code) & 0xFF000000u);
    if (kind == kFCtrlKindOlympus) {
        off |= mask & (uint32_t(m_code) & 0xFF00u);
        if (FCtrlSubKind(m_code) == kOlympusSubSerial)
            off |= mask & (uint32_t(m_code) & 0xFFu);
    }
    if (off != 0) {
        OpenFailed(kFCtrlSwitchedOff, "9D8NKC9LRZSE4TY", kErrInvalidHandle, {});
        return;
    }
    // Comes after the mask test, so a kind that is switched off never gets its library loaded from
    // here. The method has set the status and error itself when it fails.
    if (!LoadLibraryOfKind())
        return;
    switch (kind) {
    case kFCtrlKindHid: OpenHid(); break;
    case kFCtrlKindOlympus: OpenOlympus(); break;
    default: OpenJoystick(); break;
    }
}

bool CFootCtrl::LoadLibraryOfKind()
{
    // Stays null for a joystick, which needs no library. That is sound because ok then stays true,
    // and the pointer is used only after a failure in a branch that set it.
    CMessError* libErr = nullptr;
    bool ok = true;
    if (FCtrlKind(m_code) == kFCtrlKindHid) {
        ok = m_map_owner.InitHID();
        libErr = &m_map_owner.ErrHid();
    } else if (FCtrlKind(m_code) == kFCtrlKindOlympus && FCtrlSubKind(m_code) == kOlympusSubSerial) {
        ok = m_map_owner.LoadOlympusCom();
        libErr = &m_map_owner.ErrCom();
    } else if (FCtrlKind(m_code) == kFCtrlKindOlympus) {
        ok = m_map_owner.LoadOlympusUsb();
        libErr = &m_map_owner.ErrUsb();
    }
    if (ok)
        return true;
    m_status = kFCtrlNoLibrary;
    // The library's error belongs to the map and is shared by the controls of that kind; this
    // control takes it into its own error before adding its place and device text.
    m_err.SetFrom(*libErr);
    m_err.AddPoint("9WGTASZJWETA72G");
    m_err.AddTextExt(DeviceText());
    return false;
}

void CFootCtrl::OpenHid()
{
    // The pedal is the map's single HIDDevice, so one that the listing has already opened counts
    // as success at once.
    if (m_map_owner.IsHIDConnected())
        return;
    m_status = kFCtrlOpenFailed;
    m_err.SetNoProt(1);
    m_err.SetError(
        "V79ISESD32J5BSR", kErrInvalidHandle, {}, FormatStr("[%s ,id=0x%X]", m_name.c_str(), uint32_t(m_code)));
    m_err.RestoreNoProt();
}

void CFootCtrl::OpenOlympus()
{
    const int low = FCtrlLow(m_code);
    const std::string sysText = SysErrText(kErrInvalidHandle);
    // The library posts its switch messages to this window, so m_wnd must exist before Open is
    // called.
    const FootSwWnd* wnd = m_wnd->SwitchWnd();
    if (FCtrlSubKind(m_code) == kOlympusSubUsb) {
        COlympusLib& lib = m_map_owner.OlympusUsb();
        SetRegConnect_Olympus(kOlympusSubUsb, low);
        int32_t count = 0;
        const int info = reinterpret_cast<FootSwGetFootSWInfo>(lib.Entry(0))(&count);
        if (info != FOOTSW_OK || count == 0) {
            // The number is the library's answer, not a system error. If the call succeeded but
            // found no switch, FOOTSW_OK (2) is what gets recorded.
            OpenFailed(kFCtrlOpenFailed, "KWIEWKNEKCNB2RI", uint32_t(info), sysText);
            return;
        }
        const int r = reinterpret_cast<FootSwOpenUSBFootSW>(lib.Entry(1))(wnd, low);
        if (r != FOOTSW_OK) {
            OpenFailed(kFCtrlOpenFailed, "2B55IIDREJZKSRL", uint32_t(r), sysText);
            return;
        }
    } else {
        COlympusLib& lib = m_map_owner.OlympusCom();
        // Must come before the library calls: the serial open has no port argument and goes by
        // this setting.
        SetRegConnect_Olympus(kOlympusSubSerial, low);
        int32_t out = 0;
        reinterpret_cast<FootSwCheckFootSwitch>(lib.Entry(0))(&out);
        const int r = reinterpret_cast<FootSwOpenRSFootSW>(lib.Entry(1))(wnd);
        if (r != FOOTSW_OK) {
            OpenFailed(kFCtrlOpenFailed, "JMXTG7CJ8MM8DU7", uint32_t(r), sysText);
            return;
        }
    }
    // Reached only when the library has opened the switch, as every failure above returns first.
    m_switchOpen = true;
}

void CFootCtrl::OpenJoystick()
{
    IJoystickLayer& joy = m_map_owner.Joystick();
    const uint32_t id = uint32_t(FCtrlLow(m_code));
    const uint32_t count = joy.GetNumDevs();
    std::string product;
    uint32_t buttons = 0;
    uint32_t r = 0;
    // The checks run from cheap to telling: id in range, capabilities, name, then position. The
    // name check catches another joystick that now sits at the old id. The first failure is
    // recorded and none returns, so the search by name below gets its turn.
    if (id >= count) {
        OpenFailed(kFCtrlOpenFailed, "EH47P3P8V59SWVC", kErrInvalidHandle, {},
            HexOf(uint32_t(m_code)) + HexOf(count) + BracketLine(m_name.c_str()));
    } else if ((r = joy.GetDevCaps(id, &product)) != kJoyOk) {
        OpenFailed(kFCtrlOpenFailed, "9GNTNUHLLT2JZ7F", r, MmErrText(r));
    } else if (!IsSameJoystickName(FCtrlFieldName(product), m_name)) {
        OpenFailed(kFCtrlOpenFailed, "MI8N7HGBY43HI37", kErrInvalidHandle, {},
            HexOf(uint32_t(m_code)) + BracketLine(FCtrlFieldName(product).c_str()) + BracketLine(m_name.c_str()));
    } else if ((r = joy.GetPos(id, &buttons)) != kJoyOk && r != kJoyErrUnplugged) {
        OpenFailed(kFCtrlOpenFailed, "DLJBTJY8RXHWTAS", r, MmErrText(r));
    } else if (r == kJoyErrUnplugged) {
        // Here r still holds the unplugged answer from the condition above; the second try must
        // succeed outright.
        joy.Wait(kUnpluggedWaitMs);
        if ((r = joy.GetPos(id, &buttons)) != kJoyOk)
            OpenFailed(kFCtrlOpenFailed, "2TMY4X7JIVJX9FV", r, MmErrText(r));
    }
    if (m_status == kFCtrlOpen)
        return;
    // A stick that moved from id 0 to id 2 fails above and is found here by name, with m_code set
    // to kFCtrlCodeJoystick + 2. The recorded failure then no longer applies and is cleared; if
    // nothing is found, it stays as the reason.
    if (SetNewJoystick()) {
        m_err.Clear();
        m_status = kFCtrlOpen;
    }
}

bool CFootCtrl::SetNewJoystick()
{
    IJoystickLayer& joy = m_map_owner.Joystick();
    bool taken = false;
    const uint32_t count = joy.GetNumDevs();
    for (uint32_t id = 0; id < count; ++id) {
        std::string product;
        uint32_t r = joy.GetDevCaps(id, &product);
        // One id that does not answer does not end the search, as the wanted joystick may sit at a
        // higher one.
        if (r != kJoyOk) {
            Log(FormatStr("CFootCtrl::SetNewJoystick_1(%u)", r));
            continue;
        }
        if (!IsSameJoystickName(FCtrlFieldName(product), m_name))
            continue;
        uint32_t buttons = 0;
        r = joy.GetPos(id, &buttons);
        if (r == kJoyErrUnplugged) {
            joy.Wait(kUnpluggedWaitMs);
            r = joy.GetPos(id, &buttons);
            Log(FormatStr("CFootCtrl::SetNewJoystick_3(%u)", r));
            if (r == kJoyErrUnplugged)
                continue;
        } else if (r != kJoyOk) {
            Log(FormatStr("CFootCtrl::SetNewJoystick_2(%u)", r));
            break;
        }
        // The code changes only on a match, so a failed search leaves the old one in place.
        m_code = kFCtrlCodeJoystick + int(id);
        taken = true;
    }
    return taken;
}
