// One open foot control of the map: its listeners (the newest gets the pedal messages), its
// device lock, hidden window and pedal table, its status, and the decoding of what the device
// reports into numbered pedal presses and releases, or, while learning, into the pedal table.
// Everything runs on the UI thread.
#pragma once
#include "MessError.h"
#include "NamedMutex.h"

#include <QPointer>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFootMap;
class CFCtrlWnd;

// The pedal table of one device: [0] the device code, [1..3] pedals left, middle, right (press
// value in the high, release value in the low 16 bits), [4] spare.
using FCtrlPedalMap = std::array<int32_t, 5>;

// A listener that keeps a device open without receiving anything.
QObject* FCtrlPlaceholder();

// Statuses of a control.
enum FCtrlStatus {
    kFCtrlOpen = 0,
    kFCtrlNotSupported = 1,
    kFCtrlSwitchedOff = 2,
    kFCtrlNoLibrary = 3,
    kFCtrlOpenFailed = 4,
    kFCtrlReadFailed = 5,
};

// Pedal messages: wParam of a joystick read failure.
constexpr int kFCtrlReadError = 0xFFFF;

class CFootCtrl {
public:
    struct CallItem {
        QObject* wnd = nullptr;
        QPointer<QObject> alive; // null for the placeholder or once the object is gone
        int pedals = 0;
    };

    // Listener and identity; takes the device's lock without waiting (see IsBusy).
    CFootCtrl(CFootMap& map, int code, std::string name, QObject* wnd, int pedals);
    ~CFootCtrl();
    CFootCtrl(const CFootCtrl&) = delete;
    CFootCtrl& operator=(const CFootCtrl&) = delete;

    // Another process held the device's lock when this control was built: it must go unused.
    bool IsBusy() const { return m_busy; }
    // Creates the hidden window, sets the default table and opens the device.
    void Init();
    // Opens the device: the status and the error object tell how it went.
    void Open();
    void Enable(bool on, bool learn);
    void SetMap(const int* table, int count);
    void AddCall(QObject* wnd, int pedals);
    void RemoveCall(QObject* wnd);
    // Finds the joystick by name under another id; true when found (the code then names it).
    bool SetNewJoystick();

    // One poll tick (0) or one switch code of a vendor switch.
    void OnEvent(uint32_t value);
    // 0 complete and distinct, 1 a value missing, 2 two pedals share a value.
    int CheckMap() const;

    int Code() const { return m_code; }
    const std::string& Name() const { return m_name; }
    int Status() const { return m_status; }
    CMessError& Err() { return m_err; }
    bool HasCalls() const { return !m_calls.empty(); }
    const CallItem* Newest() const { return m_calls.empty() ? nullptr : &m_calls.back(); }
    bool IsRunning() const { return m_running; }
    bool IsLearning() const { return m_learning; }
    const FCtrlPedalMap& Map() const { return m_map; }
    CFCtrlWnd* Wnd() const { return m_wnd.get(); }
    // The extended text of the device's errors: the code's bytes in hex and the name.
    std::string DeviceText() const;

    // The logical name of the device's lock ("KVT_mutex_footctrl_%s" or "..._%d").
    static std::string LockName(int code, const std::string& name);

private:
    void SetDefaultMap();
    void OpenJoystick();
    void OpenHid();
    void OpenOlympus();
    bool LoadLibraryOfKind();
    // Records a failure of Open with the device text; status as given.
    void OpenFailed(int status, const char* site, uint32_t code, const std::string& text, std::string ext = {});
    int NewestPedals() const;
    void Post(intptr_t w, intptr_t l);
    void OnSwitchCode(uint32_t value);
    void PollJoystick();
    void PollHid();
    void OnState(uint32_t state);
    void LearnState(uint32_t state);
    int ClassifyPedal(uint32_t state) const;
    void CloseDevice();
    void Log(const std::string& text);

    CFootMap& m_map_owner;
    std::vector<CallItem> m_calls;
    int m_code;
    std::string m_name;
    int m_defPedals = 3;
    int m_status = kFCtrlOpen;
    std::unique_ptr<hvk::platform::NamedMutex> m_lock;
    bool m_busy = false;
    std::unique_ptr<CFCtrlWnd> m_wnd;
    FCtrlPedalMap m_map {};
    uint32_t m_lastState = 0;
    bool m_running = false;
    bool m_learning = false;
    int m_learnCount = 0;
    bool m_switchOpen = false;
    CMessError m_err;
};
