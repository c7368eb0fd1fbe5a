// The device model behind the null and file outputs: a ring of a few periods that a clock
// empties in real time (or pace times faster), stopping when it runs dry and while paused, as
// a sound card would. What the clock plays goes to a consumer (the WAV file), so a reset
// drops exactly what a listener would not have heard.
#pragma once
#include "WaveOut.h"

#include <condition_variable>
#include <mutex>

namespace hvk::platform {

class CWaveClockSink : public IWaveSink {
public:
    // Receives the played bytes, in order; runs on the writer thread.
    class IConsumer {
    public:
        virtual ~IConsumer() = default;
        virtual bool Start(const WaveOutFormat& fmt, WaveOutError& err) = 0;
        virtual void Played(const uint8_t* data, size_t bytes) = 0;
        virtual void Finish() = 0;
    };

    CWaveClockSink(double pace, std::unique_ptr<IConsumer> consumer) : m_pace(pace), m_consumer(std::move(consumer)) { }

    bool Open(const WaveOutFormat& fmt, uint32_t& bufferFrames, WaveOutError& err) override;
    long WriteFrames(const uint8_t* data, uint32_t frames) override;
    int64_t DelayFrames() override;
    void Wait(std::chrono::milliseconds most, bool forRoom) override;
    void Wake() override;
    void Drop() override;
    bool Pause(bool on) override;
    bool Recover(int) override { return true; }
    void Close() override;
    bool PlaysAtOnce() const override { return m_pace <= 0.0; }

private:
    using Clock = std::chrono::steady_clock;
    void Advance();
    void Consume(uint64_t frames);

    double m_pace;
    std::unique_ptr<IConsumer> m_consumer;
    WaveOutFormat m_fmt;
    uint32_t m_frameBytes = 1;
    uint64_t m_capacity = 0; // frames
    std::vector<uint8_t> m_ring;
    uint64_t m_head = 0; // frame index of the oldest held frame in the ring
    uint64_t m_held = 0;
    bool m_running = false;
    bool m_paused = false;
    Clock::time_point m_start;
    uint64_t m_consumedSinceStart = 0;

    std::mutex m_wakeLock;
    std::condition_variable m_wakeCv;
    bool m_woken = false;
};

} // namespace hvk::platform
