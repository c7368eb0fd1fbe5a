// The stage that keeps the last picture of a stream, so that it can be shown again (an
// expose, a pause) and so that pictures arriving during a pause show the paused one; it also
// counts the pictures of each second.
#pragma once
#include "SampleQueue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class CVRePaintFltr {
public:
    using TickFn = std::function<uint32_t()>;
    using PauseFn = std::function<bool()>;
    static constexpr int kStreams = 32;

    // pauseRequested: the owner's pause-requested flag; tick: milliseconds (steady clock when
    // empty); stream: where the rate is published (-1 none).
    CVRePaintFltr(PauseFn pauseRequested, int stream, TickFn tick = {});
    ~CVRePaintFltr();

    // A picture on its way: during a pause a picture of the kept one's size gets its data.
    void Receive(std::shared_ptr<VideoSample>& s);
    void Transform(const std::shared_ptr<VideoSample>& s);
    // The kept picture without time stamps while running, else none.
    std::shared_ptr<VideoSample> GetRepaintSample();

    void Run();
    void Pause();
    void Stop();
    // Once a second: a stream that stopped delivering shows its last count once, then 0.
    void OnFpsTimer();
    int GetRate() const { return m_rate.load(); }
    bool HasKeptSample();

    // The latest rate of a stream, for the debug log's state line (any thread).
    static int GetPublishedRate(int stream);

private:
    void UpdateRate();
    void SetRate(int rate);

    PauseFn m_pauseRequested;
    int m_nStream;
    TickFn m_tick;
    std::mutex m_sampleLock;
    std::shared_ptr<VideoSample> m_kept;
    bool m_running = false;
    std::mutex m_rateLock;
    int m_count = 0, m_prevCount = 0;
    uint32_t m_start = 0;
    std::atomic<int> m_rate {0};
};
