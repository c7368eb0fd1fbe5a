// What the wizard asks of the foot-control map: the control it works with, connected through
// the placeholder listener, and the page as a listener while it captures. Kept apart from the
// map so that the capture logic stays free of the toolkit; FCWizMapAdapter puts the map and
// the page behind it.
#pragma once
#include <string>

class CMessError;

class IFCWizMap {
public:
    virtual ~IFCWizMap() = default;
    // The control's id with the placeholder listener; 0 when the device is busy.
    virtual int Connect(int code, const std::string& name, int pedals) = 0;
    virtual bool GetStatus(int id, int* status, CMessError** err) = 0;
    virtual bool GetInfo(int id, int* code, std::string* name, int* pedals) = 0;
    // The page becomes (stops being) the control's newest listener.
    virtual bool AttachPage(int id, int pedals) = 0;
    virtual void DetachPage(int id) = 0;
    // The control with all its listeners.
    virtual void DisconnectAll(int id) = 0;
    virtual bool Enable(int id, bool on, bool learn) = 0;
    virtual int CheckMap(int id) = 0;
    virtual bool GetMap(int id, int* table) = 0;
};
