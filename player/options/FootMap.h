// What the options dialog needs of the foot control: the present devices, test connections
// of a configured device and their status, and the wizard. The foot-control subsystem
// supplies the implementation; tests supply a fake.
#pragma once
#include "FCtrlIdentity.h"

#include <array>
#include <string>
#include <vector>

class CMessError;
class QWidget;

// One found device: a device code whose top byte is its kind, and its name.
struct FCtrlList {
    int devCode = 0;
    std::string name;
};

// The values the wizard leaves on the page when it finishes.
struct FootWizValues {
    int devCode = 0;
    std::string devName;
    int numbPedal = 3;
    std::array<int, 5> pedalEvent {};
    // What the wizard offers: the devices the page found, and whether pedal messages come from
    // another program (the virtual foot control).
    std::vector<FCtrlList> found;
    bool virtualFC = false;
};

class IFootMap {
public:
    // What the wizard returns when the user finished it.
    static constexpr int kWizardFinish = 12325;

    virtual ~IFootMap() = default;
    // Connection id, 0 when refused (device absent or held by another process).
    virtual int ConnectFCtrl(int devCode, const std::string& name, int listener, int value) = 0;
    // Removes the listener from the connection (id 0: the first) and drops connections left
    // without listeners.
    virtual void DisconnectFCtrl(int id, int listener) = 0;
    virtual bool GetFCtrlInfo(int id, int* devCode, std::string* name, int* listener, int* value) = 0;
    // 0 working, 1 system not supported, 2 rejected by a setting, 3 support libraries
    // missing, 4 cannot connect, other values a read error. False for an unknown id.
    virtual bool GetFCtrlStatus(int id, int* status, CMessError* err) = 0;
    virtual std::vector<FCtrlList> GetFoundFCtrls() = 0;
    virtual bool IsHeldElsewhere(int devCode, const std::string& name) = 0;
    virtual int RunWizard(QWidget* parent, FootWizValues& values) = 0;
};
