// The time the video play thread reads and sleeps on: the steady clock in the program, a
// scripted one in tests.
#pragma once

struct IVPlayClock {
    virtual ~IVPlayClock() = default;
    virtual double NowSec() = 0;
    virtual void SleepMs(int ms) = 0;
};

class CSteadyVPlayClock : public IVPlayClock {
public:
    double NowSec() override;
    void SleepMs(int ms) override;
    static CSteadyVPlayClock& Instance();
};
