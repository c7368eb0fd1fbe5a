// A foot-control layer that records what the view asks of it; connections get the id answer.
#pragma once
#include "ViewFootCtrl.h"

#include <string>
#include <utility>
#include <vector>

// Connects, disconnects and enables pile up in call order, while the event table keeps only its
// latest call.
class FakeFootCtrl : public IViewFootCtrl {
public:
    // Repeated connects get the same id whatever the arguments; a test that needs another result
    // sets answer before the call.
    int ConnectFCtrl(int devCode, const std::string& name, int listener, int value) override
    {
        connects.push_back({devCode, name, listener, value});
        return answer;
    }
    void DisconnectFCtrl(int id, int listener) override { disconnects.push_back({id, listener}); }
    bool SetFCtrlEvents(int id, const int* table, int count) override
    {
        eventsOf = id;
        // Copies count entries, so the caller's table may go away afterwards, but it must hold at
        // least that many.
        events.assign(table, table + count);
        return true;
    }
    bool EnableFCtrl(int id, bool on) override
    {
        enabled.push_back({id, on});
        return true;
    }

    struct Connect {
        int devCode;
        std::string name;
        int listener, value;
    };
    int answer = 7;
    std::vector<Connect> connects;
    std::vector<std::pair<int, int>> disconnects;
    int eventsOf = 0;
    std::vector<int> events;
    std::vector<std::pair<int, bool>> enabled;
};
