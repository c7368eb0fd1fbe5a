/*
 * Paces decoding against a play time shared by all decoders: a frame is in time when it lies no
 * more than the current delay ahead. Each object guards its own delay with m_delayLock, while the
 * play time, its generation counter and the wake signal are static under s_playLock. Moving the
 * play time wakes all waiting workers.
 */
#include "VidDecDelay.h"

#include "STLHelper.h"

std::mutex CVidDecDelay::s_playLock;
std::condition_variable CVidDecDelay::s_wake;
double CVidDecDelay::s_playTime = 0.0;
uint64_t CVidDecDelay::s_playGen = 0;

CVidDecDelay::CVidDecDelay()
{
    ResetDelay();
}

void CVidDecDelay::Prot(const std::string&, int) { }

void CVidDecDelay::SetDecDelayPrm(const structDecDelayPrm& prm)
{
    std::lock_guard lock(m_delayLock);
    m_prm = prm;
}

structDecDelayPrm CVidDecDelay::GetDecDelayPrm() const
{
    std::lock_guard lock(m_delayLock);
    return m_prm;
}

void CVidDecDelay::ResetDelay()
{
    std::lock_guard lock(m_delayLock);
    m_dDecDelay = m_prm.nMinDelayMs / 1000.0;
    m_dLastCheck = 0.0;
    m_nFramesSinceCheck = 0;
}

void CVidDecDelay::CheckDelay(double frameTime, int queueLen)
{
    std::unique_lock lock(m_delayLock);
    if (m_prm.nMinDelayMs == 0)
        return;
    // Zero means that no reference time is set yet; the first frame after a reset only supplies
    // it.
    if (m_dLastCheck == 0.0) {
        m_dLastCheck = frameTime;
        m_nFramesSinceCheck = 0;
        return;
    }
    if (m_nFramesSinceCheck == 0 || !(frameTime - m_dLastCheck > m_prm.nCheckIntervalSec)) {
        ++m_nFramesSinceCheck;
        return;
    }
    // Unsigned 32-bit on purpose: the delta is then taken off as a signed value, and a
    // result below the minimum (negative ones included) becomes the minimum.
    const uint32_t raw = m_prm.nBufferedFrames * m_prm.nCheckIntervalSec * 1000u / m_nFramesSinceCheck;
    // With 10 buffered frames, a 2 second interval and 50 frames counted, raw is 400 ms; a delta
    // of 100 leaves 300.
    int64_t fresh = int64_t(raw) - int64_t(int32_t(m_prm.nDeltaMs));
    if (fresh < int64_t(m_prm.nMinDelayMs))
        fresh = m_prm.nMinDelayMs;
    const int old = int(m_dDecDelay * 1000.0);
    if (fresh != old && fresh != 0) {
        m_dDecDelay = double(fresh) / 1000.0;
        // Prot is virtual, so it runs unlocked: an override may read the delay without deadlock.
        lock.unlock();
        Prot(FormatStr("dec_delay_ms old/new=%d/%d, queue=%d\r\n", old, int(fresh), queueLen), 0);
        lock.lock();
    }
    m_dLastCheck = frameTime;
    m_nFramesSinceCheck = 0;
}

bool CVidDecDelay::IsInTime(double frameTime) const
{
    double delay;
    {
        std::lock_guard lock(m_delayLock);
        if (m_prm.nMinDelayMs == 0)
            return true;
        delay = m_dDecDelay;
    }
    // At play time 10.0 with a delay of 0.5, a frame at 10.5 passes and one at 10.6 waits.
    return !(frameTime - GetPlayTime() > delay);
}

double CVidDecDelay::GetDecodeDelay() const
{
    std::lock_guard lock(m_delayLock);
    return m_dDecDelay;
}

void CVidDecDelay::SetPlayTime(double seconds)
{
    {
        std::lock_guard lock(s_playLock);
        s_playTime = seconds;
        ++s_playGen;
    }
    s_wake.notify_all();
}

void CVidDecDelay::AddPlayTime(double seconds)
{
    {
        std::lock_guard lock(s_playLock);
        s_playTime += seconds;
        ++s_playGen;
    }
    s_wake.notify_all();
}

double CVidDecDelay::GetPlayTime()
{
    std::lock_guard lock(s_playLock);
    return s_playTime;
}

uint64_t CVidDecDelay::PlayGeneration()
{
    std::lock_guard lock(s_playLock);
    return s_playGen;
}

void CVidDecDelay::Wake()
{
    {
        // Taking the lock, though nothing is changed under it, keeps the signal from falling
        // between a waiter's test and its sleep.
        std::lock_guard lock(s_playLock);
    }
    s_wake.notify_all();
}
