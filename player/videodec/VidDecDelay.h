// What every video decoder shares: the decode delay that keeps its worker no further ahead of
// the audio than the consumer's buffer of pictures covers, and the play time of the audio
// output that all decoders of all streams measure against.
#pragma once
#include "VidFrame.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

class CVidDecDelay {
public:
    CVidDecDelay();
    virtual ~CVidDecDelay() = default;
    CVidDecDelay(const CVidDecDelay&) = delete;
    CVidDecDelay& operator=(const CVidDecDelay&) = delete;

    // One log line with the decoder's prefix; the base writes nothing.
    virtual void Prot(const std::string& text, int flags);

    void SetDecDelayPrm(const structDecDelayPrm& prm);
    structDecDelayPrm GetDecDelayPrm() const;
    void ResetDelay();
    // Re-estimates the delay from the stream's frame rate, once per check interval.
    void CheckDelay(double frameTime, int queueLen);
    bool IsInTime(double frameTime) const;
    double GetDecodeDelay() const;

    static void SetPlayTime(double seconds);
    static void AddPlayTime(double seconds);
    static double GetPlayTime();

protected:
    // Waits until pred() holds, the play time moves past generation `seen` or the time is up
    // (whichever comes first); pred is evaluated under the wake lock, so it must only read
    // atomics.
    template<class Pred> static void WaitWake(Pred pred, std::chrono::milliseconds limit, uint64_t seen)
    {
        std::unique_lock lock(s_playLock);
        s_wake.wait_for(lock, limit, [&] { return pred() || s_playGen != seen; });
    }
    template<class Pred> static void WaitWake(Pred pred, std::chrono::milliseconds limit)
    {
        WaitWake(pred, limit, PlayGeneration());
    }
    // Counts the changes of the play time.
    static uint64_t PlayGeneration();
    // Wakes every waiting worker; call after changing what a worker's predicate reads.
    static void Wake();

private:
    mutable std::mutex m_delayLock;
    double m_dDecDelay = 0.0;
    double m_dLastCheck = 0.0;
    uint32_t m_nFramesSinceCheck = 0;
    structDecDelayPrm m_prm;

    static std::mutex s_playLock;
    static std::condition_variable s_wake;
    static double s_playTime;
    static uint64_t s_playGen;
};
