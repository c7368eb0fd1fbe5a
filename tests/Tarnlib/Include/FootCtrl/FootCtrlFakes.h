// Devices of the foot-control tests: joysticks and a HID pedal whose state the test sets, a
// listener that keeps the pedal messages it gets, and one QCoreApplication for posted events.
#pragma once
#include "FCtrlIdentity.h"
#include "FCtrlMsgEvent.h"
#include "FCtrlWnd.h"
#include "FootCtrlMap.h"
#include "HidLayer.h"
#include "JoystickLayer.h"

#include <QCoreApplication>
#include <QObject>

#include <cstdlib>

#include <deque>
#include <string>
#include <utility>
#include <vector>

// The application (the one already made, if any); the devices' locks go to a folder of this
// process, so that tests running side by side never hold each other's devices.
inline QCoreApplication& FootTestApp()
{
    static int argc = 1;
    static char name[] = "FootCtrlTests";
    static char* argv[] = {name, nullptr};
    static const bool ownLocks = [] {
        static char dir[] = "/tmp/hvkfootlocks-XXXXXX";
        return mkdtemp(dir) && setenv("XDG_RUNTIME_DIR", dir, 1) == 0;
    }();
    (void)ownLocks;
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

struct FakeJoystick {
    FakeJoystick(std::string n, uint32_t b = 0, uint32_t caps = 0, std::deque<uint32_t> errs = {})
        : name(std::move(n)), buttons(b), capsErr(caps), posErrs(std::move(errs))
    { }
    std::string name;
    uint32_t buttons = 0;
    uint32_t capsErr = 0;
    std::deque<uint32_t> posErrs; // results of the next reads, then 0
};

class FakeJoystickLayer : public hvk::platform::IJoystickLayer {
public:
    std::vector<FakeJoystick> joy; // index = id; an empty name is a gap
    int waits = 0;

    uint32_t GetNumDevs() override { return uint32_t(joy.size()); }
    uint32_t GetDevCaps(uint32_t id, std::string* name) override
    {
        if (id >= joy.size() || joy[id].name.empty())
            return hvk::platform::kJoyErrParms;
        if (joy[id].capsErr)
            return joy[id].capsErr;
        *name = joy[id].name;
        return 0;
    }
    uint32_t GetPos(uint32_t id, uint32_t* buttons) override
    {
        if (id >= joy.size() || joy[id].name.empty())
            return hvk::platform::kJoyErrUnplugged;
        if (!joy[id].posErrs.empty()) {
            const uint32_t r = joy[id].posErrs.front();
            joy[id].posErrs.pop_front();
            if (r)
                return r;
        }
        *buttons = joy[id].buttons;
        return 0;
    }
    void Wait(unsigned) override { ++waits; }
};

// One pedal: reports queued by the test; -1 is a failed read.
class FakeHidLayer : public hvk::platform::IHidLayer {
public:
    struct Device { };
    int initResult = 0;
    bool present = true;
    bool initialized = false;
    int opens = 0;
    std::deque<std::vector<uint8_t>> reports;
    std::deque<int> failures; // a read that fails instead of the next report
    std::string errText = "Input/output error";

    bool IsInitialized() override { return initialized; }
    int Init() override
    {
        initialized = initResult >= 0;
        return initResult;
    }
    IHidLayer::Device* Open(uint16_t vid, uint16_t pid) override
    {
        if (!initialized || !present || vid != 0x05F3 || pid != 0x00FF)
            return nullptr;
        ++opens;
        return reinterpret_cast<IHidLayer::Device*>(&m_dev);
    }
    bool SetNonBlocking(IHidLayer::Device*, bool) override { return true; }
    int Read(IHidLayer::Device*, uint8_t* buf, size_t len) override
    {
        if (!failures.empty()) {
            const int r = failures.front();
            failures.pop_front();
            m_failed = r < 0;
            return r;
        }
        if (reports.empty())
            return 0;
        const std::vector<uint8_t> r = reports.front();
        reports.pop_front();
        const size_t n = std::min(len, r.size());
        std::copy(r.begin(), r.begin() + long(n), buf);
        return int(n);
    }
    void Close(IHidLayer::Device*) override { }
    std::string LastError(IHidLayer::Device*, uint32_t* number, std::string* op) override
    {
        if (number)
            *number = m_failed ? 1167 : 0;
        if (op)
            *op = m_failed ? "hid_read" : "";
        return m_failed ? errText : std::string();
    }
    std::string LibraryFile() override { return "/nonexistent/libhidapi-test.so"; }

private:
    Device m_dev;
    bool m_failed = false;
};

class PedalListener : public QObject {
public:
    std::vector<std::pair<int, int>> got;
    int lastMsg = 0;

    // Delivers what was posted and hands the messages over.
    std::vector<std::pair<int, int>> Take()
    {
        QCoreApplication::sendPostedEvents(this);
        return std::exchange(got, {});
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != FCtrlMsgEvent::EventType())
            return QObject::event(e);
        const auto* m = static_cast<FCtrlMsgEvent*>(e);
        lastMsg = m->Msg();
        got.emplace_back(int(m->WParam()), int(m->LParam()));
        return true;
    }
};

// A map over the fakes, with the pedal message 1038.
struct FakeFootMap {
    FakeJoystickLayer joy;
    FakeHidLayer hid;
    CFootMap map {FCtrlDevices {&joy, &hid}};
    int notified = 0;

    FakeFootMap()
    {
        FootTestApp();
        FCtrlParams p;
        p.pedalMsg = 1038;
        p.devChangedMsg = 1039;
        p.notifyOthers = [this] { ++notified; };
        p.pollMs = 0;
        map.SetParams(p);
    }
    void SetMask(uint32_t mask)
    {
        FCtrlParams p = map.Params();
        p.maskSupp = mask;
        map.SetParams(p);
    }
};
