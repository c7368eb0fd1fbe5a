// Activity of all channels of a recording, decided step by step: the detectors are fed equal
// blocks in lockstep, the dominant channel is chosen, and a change of speaker, several
// speakers at once or the watched channel's start becomes an event. Repeats within the repeat
// window are suppressed; an overlap is held back until it is clear whether it was a change of
// speaker. Keeps the results of a search and the jump position of a jump search.
//
// No locks: one search uses it at a time; its results are read after the search has ended.
#pragma once
#include "ChnlActv.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ChnlActvState {
    int32_t active = 0;
    int32_t dominant = 0;
    double duration = 0;
    double ratio = 0;
    double rms = 0;
};

struct ChnlActvEvent {
    int32_t kind = 0; // 0 none, 1 one channel's activity, 2 several channels at once
    int32_t channel = -1;
    double time = 0;
};

struct CadResult {
    int64_t pos = 0; // byte position of the audio data
    std::string label;
};

class CChnlsActvCtrl {
public:
    // Step results.
    enum : int { kNothing = 0, kOne = 1, kSeveral = 2, kWatched = 3 };

    CChnlsActvCtrl() = default;
    virtual ~CChnlsActvCtrl() { Free(); }
    CChnlsActvCtrl(const CChnlsActvCtrl&) = delete;
    CChnlsActvCtrl& operator=(const CChnlsActvCtrl&) = delete;

    // fmt: mono PCM at the recording's rate; watched: the channel a jump search waits for, -1.
    bool Init(const WAVEFORMATEX* fmt, int count, int watched);
    void SetParams(int sensitivity, int holdMs, int repeatSec);
    void Restart();
    void Free();
    // One step over per-channel blocks (a length of 0 resets that channel's detector).
    int Process(
        const uint8_t* const* buffers, const uint32_t* lengths, double t, double* durations, ChnlActvEvent* event);
    // The same step over hops measured elsewhere (hops[i], nHops[i] per channel).
    int ProcessHops(const ChnlActvHop* const* hops, const size_t* nHops, const uint32_t* lengths, double t,
        double* durations, ChnlActvEvent* event);
    void AddResult(int64_t pos, const std::string& label) { results.push_back({pos, label}); }
    void SetJumpPos(double t) { dJumpPos = t - 0.5 < 0 ? 0 : t - 0.5; }

    int GetChnlCount() const { return m_count; }
    int GetWatched() const { return m_watched; }
    double GetRepeatWindow() const { return m_repeat; }
    const CChnlActv* Detector(int i) const { return m_det[size_t(i)].get(); }
    // The states of the last step.
    const std::vector<ChnlActvState>& GetStates() const { return m_prev; }

    double dJumpPos = -1.0;
    std::vector<CadResult> results;

private:
    template<class Feed>
    int Step(Feed feed, const uint32_t* lengths, double t, double* durations, ChnlActvEvent* event);
    void Choose();
    int Decide(double t, ChnlActvEvent* event);
    bool InActivity(const std::vector<ChnlActvState>& s, int i) const { return s[size_t(i)].duration > 0; }

    int m_watched = -1;
    double m_repeat = 600.0;
    int m_count = 0;
    bool m_ready = false; // every detector was set up
    std::vector<std::unique_ptr<CChnlActv>> m_det;
    ChnlActvEvent m_pending, m_last;
    std::vector<ChnlActvState> m_cur, m_prev;
};
