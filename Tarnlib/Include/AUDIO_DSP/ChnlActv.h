// Activity of one recorded channel (one microphone): 16-bit or 8-bit mono PCM becomes, hop by
// hop, a smoothed voice ratio and a smoothed loudness; the channel is in an activity from its
// first active step until it has been silent for longer than the hold time.
#pragma once
#include "VoiceActv.h"
#include "WFmtUtil.h"

#include <cstdint>
#include <memory>
#include <vector>

// What one completed hop measured.
struct ChnlActvHop {
    double ratio = 1.0; // 1.0: no voice
    double rms = 0.0;
};

class CChnlActv {
public:
    CChnlActv() = default;
    virtual ~CChnlActv() { Free(); }
    CChnlActv(const CChnlActv&) = delete;
    CChnlActv& operator=(const CChnlActv&) = delete;

    // False unless the format is mono with a rate and the voice detector could be set up.
    bool Init(int index, const WAVEFORMATEX& fmt);
    void Free();
    void Reset();
    // Sensitivity -1 (low) .. 1 (high), hold in ms (0..10000).
    void SetParams(int sensitivity, int holdMs);
    // True when a hop was completed in this call (and for an empty block, which resets).
    bool Process(const uint8_t* data, uint32_t len);
    // The smoothing step of Process over hops measured elsewhere: true when there were any.
    bool ApplyHops(const ChnlActvHop* hops, size_t n);
    void UpdateActivity(bool active, uint32_t len);
    void EndActivity();

    bool IsReady() const { return m_vad.IsReady(); }
    int GetHopLen() const { return m_vad.GetHopLen(); }
    double GetThreshold() const { return m_threshold; }
    double GetHold() const { return m_hold; }
    double GetDuration() const { return m_duration; }
    double GetSilence() const { return m_silence; }
    double GetRatio() const { return m_ratio; }
    double GetRms() const { return m_rms; }
    double GetSecPerByte() const { return m_secPerByte; }

private:
    VoiceActv m_vad;
    std::unique_ptr<WAVEFORMATEX> m_fmt;
    std::vector<float> m_hop;
    size_t m_fill = 0;
    double m_sumSq = 0;
    std::vector<ChnlActvHop> m_hops;
    double m_threshold = 8.0;
    double m_hold = 1.0;
    double m_duration = 0, m_silence = 0;
    double m_rms = 0, m_ratio = 0;
    // Rise and fall factors of the ratio (a) and the RMS (b), each with 1 minus itself.
    double m_aR = 0, m_aR1 = 0, m_aF = 0, m_aF1 = 0;
    double m_bR = 0, m_bR1 = 0, m_bF = 0, m_bF1 = 0;
    double m_T = 0;
    double m_secPerByte = 0;
};
