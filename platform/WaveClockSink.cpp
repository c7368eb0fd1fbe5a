/*
 * Imitates a sound card's buffer with a ring and a steady clock. WriteFrames fills the ring;
 * Advance works out how many frames are due by now and has Consume pass them to the consumer. No
 * timer runs, so the operations call Advance first to catch up. Open must come before them, as it
 * sets the capacity. The mutex guards only the wake flag.
 */
#include "WaveClockSink.h"

#include <algorithm>
#include <cmath>

namespace hvk::platform {

namespace {

constexpr uint32_t kPeriodMs = 30;
constexpr uint32_t kPeriods = 8;

} // namespace

bool CWaveClockSink::Open(const WaveOutFormat& fmt, uint32_t& bufferFrames, WaveOutError& err)
{
    m_fmt = fmt;
    m_frameBytes = fmt.FrameBytes();
    // At 48000 Hz this is 48000 * 30 * 8 / 1000 = 11520 frames, or 240 ms. The minimum of 1 keeps
    // the modulo by m_capacity valid.
    m_capacity = std::max<uint64_t>(1, static_cast<uint64_t>(fmt.rate) * kPeriodMs * kPeriods / 1000);
    m_ring.assign(m_consumer ? m_capacity * m_frameBytes : 0, 0);
    m_head = m_held = 0;
    m_running = m_paused = false;
    bufferFrames = static_cast<uint32_t>(m_capacity);
    return !m_consumer || m_consumer->Start(fmt, err);
}

void CWaveClockSink::Consume(uint64_t frames)
{
    frames = std::min(frames, m_held);
    while (frames > 0) {
        const uint64_t at = m_head % m_capacity;
        // A run stops at the ring's end: with 11520 frames of capacity, 1000 frames from 11000 go
        // out as 520 and then 480.
        const uint64_t run = std::min(frames, m_capacity - at);
        if (m_consumer)
            m_consumer->Played(m_ring.data() + at * m_frameBytes, run * m_frameBytes);
        m_head += run;
        m_held -= run;
        frames -= run;
        m_consumedSinceStart += run;
    }
}

void CWaveClockSink::Advance()
{
    if (m_pace <= 0.0) {
        Consume(m_held);
        return;
    }
    if (!m_running || m_paused)
        return;
    const double secs = std::chrono::duration<double>(Clock::now() - m_start).count();
    // Counted from the start of the run rather than from the last call, so the fractions cut off
    // by floor do not add up.
    const auto due = static_cast<uint64_t>(std::floor(secs * m_fmt.rate * m_pace));
    if (due > m_consumedSinceStart)
        Consume(due - m_consumedSinceStart);
    if (m_held == 0)
        m_running = false; // ran dry: the clock waits for the next data
}

long CWaveClockSink::WriteFrames(const uint8_t* data, uint32_t frames)
{
    Advance();
    const uint64_t n = std::min<uint64_t>(frames, m_capacity - m_held);
    // Without a consumer nobody reads the ring: the clock only counts the frames.
    if (!m_consumer)
        m_held += n;
    for (uint64_t done = 0; done < n && m_consumer;) {
        const uint64_t at = (m_head + m_held) % m_capacity;
        const uint64_t run = std::min(n - done, m_capacity - at);
        std::copy_n(data + done * m_frameBytes, run * m_frameBytes, m_ring.data() + at * m_frameBytes);
        m_held += run;
        done += run;
    }
    // The clock starts afresh here, so time spent dry is not counted as played.
    if (n > 0 && !m_running) {
        m_running = true;
        m_start = Clock::now();
        m_consumedSinceStart = 0;
    }
    Advance();
    return static_cast<long>(n);
}

int64_t CWaveClockSink::DelayFrames()
{
    Advance();
    return static_cast<int64_t>(m_held);
}

void CWaveClockSink::Wait(std::chrono::milliseconds most, bool forRoom)
{
    Advance();
    if (forRoom && m_held < m_capacity)
        return;
    if (forRoom && m_pace > 0.0 && !m_paused) {
        // Until one period has been played and there is room for it.
        const auto room = std::chrono::milliseconds(static_cast<int64_t>(std::ceil(kPeriodMs / m_pace)));
        // At pace 4 a period lasts ceil(30 / 4) = 8 ms.
        most = std::min(most, std::max(room, std::chrono::milliseconds(1)));
    }
    std::unique_lock<std::mutex> lk(m_wakeLock);
    // The flag keeps a Wake that came before this wait from being lost.
    m_wakeCv.wait_for(lk, most, [this] { return m_woken; });
    m_woken = false;
}

void CWaveClockSink::Wake()
{
    {
        std::lock_guard<std::mutex> g(m_wakeLock);
        m_woken = true;
    }
    // Outside the lock: the writer woken does not wait for it again at once.
    m_wakeCv.notify_all();
}

void CWaveClockSink::Drop()
{
    // Frames already due still reach the consumer; only the rest is dropped.
    Advance();
    m_head += m_held;
    m_held = 0;
    m_running = false;
}

bool CWaveClockSink::Pause(bool on)
{
    // Settles the frames due before the state changes. Resuming then restarts the clock, so the
    // pause itself plays nothing.
    Advance();
    if (on == m_paused)
        return true;
    m_paused = on;
    if (!on && m_held > 0) {
        m_running = true;
        m_start = Clock::now();
        m_consumedSinceStart = 0;
    }
    return true;
}

void CWaveClockSink::Close()
{
    Drop();
    if (m_consumer)
        m_consumer->Finish();
}

} // namespace hvk::platform
