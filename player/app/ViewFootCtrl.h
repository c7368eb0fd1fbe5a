// What the player view needs of the foot control: a connection to the configured device with
// the view as its listener, the pedal events, and starting or stopping it. The foot-control
// subsystem supplies the implementation; tests supply a fake.
#pragma once
#include <string>

class IViewFootCtrl {
public:
    // The listener id of the player view (the options dialog's test connection uses 1).
    static constexpr int kViewListener = 2;

    virtual ~IViewFootCtrl() = default;
    // The connection id, 0 when refused (device absent or held by another process).
    virtual int ConnectFCtrl(int devCode, const std::string& name, int listener, int value) = 0;
    // Removes the listener from the connection (id 0: the first); connections left without
    // listeners go.
    virtual void DisconnectFCtrl(int id, int listener) = 0;
    // The five pedal events; false for an unknown id.
    virtual bool SetFCtrlEvents(int id, const int* table, int count) = 0;
    virtual bool EnableFCtrl(int id, bool on) = 0;
};
