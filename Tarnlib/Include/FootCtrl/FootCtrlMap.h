// The foot-control map, one per program: it lists the foot controls present (the HID pedal,
// vendor foot switches, joysticks), opens one on request as a CFootCtrl, registers the
// objects that want its pedal messages, keeps each device's pedal table, starts and stops the
// devices, keeps a device with one process through a lock named after it, tells the other
// running instances when it lets a device go, and writes the FOOTCONTROL section of the
// support report. UI thread only.
#pragma once
#include "FootCtrl.h"
#include "HIDDevice.h"
#include "JoystickLayer.h"
#include "MessError.h"
#include "OlympusLib.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;

// What the program hands the map.
struct FCtrlParams {
    uint32_t maskSupp = 0; // a set bit switches a kind, sub-kind or serial port off
    int pedalMsg = 0;      // number of the pedal message (0: none posted)
    int devChangedMsg = 0; // non-zero: other instances are told when a device becomes free
    // Tells the other running instances of the program that a device became free.
    std::function<void()> notifyOthers;
    int noMutex = 0;        // non-zero: no per-device lock
    int pollMs = 0;         // poll period of joysticks and the HID pedal (0: no polling)
    int serialSettleMs = 0; // wait after opening a serial switch while listing
};

// The devices the map reads; tests put fakes in their place.
struct FCtrlDevices {
    hvk::platform::IJoystickLayer* joystick = nullptr;
    hvk::platform::IHidLayer* hid = nullptr;
};

class CFootMap {
public:
    struct FCtrlList {
        int devCode = 0;
        std::string name;
    };
    struct FCtrlItem {
        int id = 0;
        std::unique_ptr<CFootCtrl> ctrl;
    };
    static constexpr uint16_t kHidVendor = 0x05F3;
    static constexpr uint16_t kHidProduct = 0x00FF;

    // The computer's own devices.
    CFootMap();
    explicit CFootMap(const FCtrlDevices& devices);
    ~CFootMap();
    CFootMap(const CFootMap&) = delete;
    CFootMap& operator=(const CFootMap&) = delete;

    void SetParams(const FCtrlParams& params);
    const FCtrlParams& Params() const { return m_params; }

    bool GetFoundFCtrls(std::vector<FCtrlList>& list);
    // The control's id with wnd as its newest listener; 0 when the device is busy.
    int ConnectFCtrl(int code, const std::string& name, QObject* wnd, int pedals);
    void DisconnectFCtrl(int id, QObject* wnd);
    bool AttachFCtrl(int id, QObject* wnd, int pedals);
    bool EnableFCtrl(int id, bool on, bool learn);
    bool GetFCtrlInfo(int id, int* code, std::string* name, QObject** wnd, int* pedals);
    bool GetFCtrlStatus(int id, int* status, CMessError** err);
    bool GetFCtrlMap(int id, int* table, int count);
    bool SetFCtrlMap(int id, const int* table, int count);
    int CheckFCtrlMap(int id);
    // True when another process holds the device (a control of this map is never busy).
    bool IsFCtrlBusy(int code, const std::string& name);
    void GetTraceText(std::string& text);

    // The vendor libraries and the HID library (loaded or initialised on first use).
    bool LoadOlympusCom();
    bool LoadOlympusUsb();
    bool InitHID();
    bool IsHIDConnected();
    int GetOpenedSwitch(int subKind);

    // What the controls use of the map.
    hvk::platform::IJoystickLayer& Joystick() { return *m_devices.joystick; }
    HIDDevice& Hid() { return m_hid; }
    COlympusLib& OlympusCom() { return m_libCom; }
    COlympusLib& OlympusUsb() { return m_libUsb; }
    CMessError& ErrHid() { return m_errHid; }
    CMessError& ErrUsb() { return m_errUsb; }
    CMessError& ErrCom() { return m_errCom; }
    // The control of an id (null when none).
    CFootCtrl* Find(int id);
    // Called by a control that let its device go.
    void DeviceReleased();

private:
    void DestroyUnlistened();
    void RemoveListener(QObject* wnd);
    void ListOlympusUsb(std::vector<FCtrlList>& list);
    void ListOlympusCom(std::vector<FCtrlList>& list);
    void ListJoysticks(std::vector<FCtrlList>& list);
    bool IsOff(uint32_t bits) const { return (m_params.maskSupp & bits) != 0; }
    void Log(const std::string& text);

    std::vector<FCtrlItem> m_items;
    int m_lastId = 0;
    COlympusLib m_libUsb {COlympusLib::kUsb};
    COlympusLib m_libCom {COlympusLib::kSerial};
    FCtrlParams m_params;
    FCtrlDevices m_devices;
    HIDDevice m_hid;
    CMessError m_errHid;
    CMessError m_errUsb;
    CMessError m_errCom;
};
