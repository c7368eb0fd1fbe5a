/*
 * Keeps the newest picture of a stream and counts pictures per second. Receive substitutes the
 * kept data while a pause is requested and hands the sample to Transform, which keeps it and
 * drives the count. The kept sample and the run state are guarded by m_sampleLock and the counting
 * window by m_rateLock. SetRate publishes each result in an atomic table that other threads read
 * by stream number.
 */
#include "VRePaintFltr.h"

#include "VideoLog.h"

#include <chrono>

namespace {

std::atomic<int> g_rates[CVRePaintFltr::kStreams];

// The 32-bit value wraps after about 49.7 days, so ticks are compared by their difference.
uint32_t RePaintSteadyMs()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

CVRePaintFltr::CVRePaintFltr(PauseFn pauseRequested, int stream, TickFn tick)
    : m_pauseRequested(std::move(pauseRequested)),
      m_nStream(stream),
      m_tick(tick ? std::move(tick) : TickFn(RePaintSteadyMs))
{ }

CVRePaintFltr::~CVRePaintFltr()
{
    // The table outlives the object; without this the stream would go on showing its last rate.
    SetRate(0);
}

int CVRePaintFltr::GetPublishedRate(int stream)
{
    return stream >= 0 && stream < kStreams ? g_rates[stream].load() : 0;
}

void CVRePaintFltr::SetRate(int rate)
{
    m_rate.store(rate);
    if (m_nStream >= 0 && m_nStream < kStreams)
        g_rates[m_nStream].store(rate);
}

void CVRePaintFltr::Receive(std::shared_ptr<VideoSample>& s)
{
    if (!s)
        return;
    if (m_pauseRequested && m_pauseRequested()) {
        // The lock ends with this block because Transform takes the same non-recursive mutex.
        std::lock_guard<std::mutex> g(m_sampleLock);
        if (m_kept && !s->data.empty() && s->data.size() == m_kept->data.size())
            s->data = m_kept->data;
    }
    Transform(s);
}

void CVRePaintFltr::Transform(const std::shared_ptr<VideoSample>& s)
{
    if (!s)
        return;
    {
        std::lock_guard<std::mutex> g(m_sampleLock);
        if (!m_kept)
            VideoLog("CVRePaintFltr: set first SampleRePaint", true);
        m_kept = s;
    }
    UpdateRate();
}

std::shared_ptr<VideoSample> CVRePaintFltr::GetRepaintSample()
{
    std::lock_guard<std::mutex> g(m_sampleLock);
    if (!m_running || !m_kept)
        return nullptr;
    // The stamps are cleared in the kept sample itself, so other holders of the pointer see it
    // too.
    m_kept->bHasTime = false;
    m_kept->bHasMediaTime = false;
    return m_kept;
}

bool CVRePaintFltr::HasKeptSample()
{
    std::lock_guard<std::mutex> g(m_sampleLock);
    return m_kept != nullptr;
}

void CVRePaintFltr::Run()
{
    {
        std::lock_guard<std::mutex> g(m_rateLock);
        m_count = m_prevCount = 0;
        m_start = m_tick();
    }
    SetRate(0);
    std::lock_guard<std::mutex> g(m_sampleLock);
    m_running = true;
}

void CVRePaintFltr::Pause()
{
    std::lock_guard<std::mutex> g(m_sampleLock);
    m_running = false;
}

void CVRePaintFltr::Stop()
{
    {
        std::lock_guard<std::mutex> g(m_sampleLock);
        m_running = false;
        if (m_kept)
            VideoLog("CVRePaintFltr: del SampleRePaint", true);
        m_kept.reset();
    }
    std::lock_guard<std::mutex> g(m_rateLock);
    m_count = m_prevCount = 0;
    SetRate(0);
}

void CVRePaintFltr::UpdateRate()
{
    std::lock_guard<std::mutex> g(m_rateLock);
    const uint32_t now = m_tick();
    const uint32_t elapsed = now - m_start;
    const bool notEarlier = int32_t(now - m_start) >= 0;
    // A window normally closes near 1000 ms: from 976 ms if the count has reached the previous
    // one, after 1025 ms regardless. Closing at 980 ms moves the start to 1000, ahead of now; the
    // signed test keeps the wrapped difference from closing the next window at once.
    if (notEarlier && (elapsed > 1025 || (elapsed >= 976 && m_count >= m_prevCount))) {
        m_prevCount = m_count;
        SetRate(m_count);
        m_count = 0;
        // To the last whole-second step that is not more than a second before now.
        while (int32_t(now - (m_start + 2000)) > 0)
            m_start += 1000;
        m_start += 1000;
    }
    ++m_count;
}

void CVRePaintFltr::OnFpsTimer()
{
    std::lock_guard<std::mutex> g(m_rateLock);
    const uint32_t now = m_tick();
    if (now - m_start > 1500) {
        m_prevCount = m_count;
        SetRate(m_count);
        m_count = 0;
        m_start = now;
    }
}
