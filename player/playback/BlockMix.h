// Mixing of one pass of the play loop: the channels to hear are picked from the per-channel
// input, widened to signed integers, levelled and gained, and mixed to mono or to a left and a
// right side (interleaved). Runs on the play thread; the caller hands in a snapshot of the
// mask, levels and gain it read under their locks, so a change shows from the next block on.
#pragma once
#include "ChnlsLmtr.h"
#include "WFmtUtil.h"

#include <cstdint>
#include <memory>
#include <vector>

// The limiter settings read once at the start of a play.
struct MixLimiterSettings {
    double limiterDb = 0.0;
    double gateDb = 0.0;
    double attackMs = 0.0;
    double releaseMs = 0.0;
    int gateType = 0;
};

// What the user chose to hear, as read for one block.
struct MixChoice {
    uint32_t mask = ~0u;     // channel bits to play; all bits: every channel
    std::vector<int> levels; // 32 percentages by channel bit number; empty: none set
    bool gainOn = false;
    double gainFactor = 1.0; // 10^(dB/20)
    int method = 1;          // 0 average, 1 limiter
    bool stereo = false;
    uint32_t leftMask = 0, rightMask = 0;
};

// The input of one channel slot: samples of the channel format, one channel.
struct MixSlot {
    uint32_t chnlBit = 0; // a single bit
    const uint8_t* data = nullptr;
    uint32_t fill = 0; // bytes
};

class CBlockMix {
public:
    // chnlFmt: one channel of the play format; its bits per sample decide the sample width.
    CBlockMix(const WAVEFORMATEX& chnlFmt, const MixLimiterSettings& lmtr);

    // Mixes mixSlots into out (mono, or interleaved stereo); returns the mixed bytes.
    uint32_t Mix(const std::vector<MixSlot>& mixSlots, const MixChoice& choice, std::vector<uint8_t>& out);
    // The reset of a play: the limiter starts afresh.
    void Reset();
    // The limiter in use (null before the first block mixed by the limiter method).
    const CChnlsLmtr* GetLimiter() const { return m_lmtr.get(); }

private:
    void Select(const std::vector<MixSlot>& mixSlots, uint32_t mask);
    // The plain average of channels of equal length, unlevelled and in mono (the common
    // case): summed straight from their samples, without widening each first. False when
    // the case is another; then nothing is mixed.
    bool AverageDirect(
        const std::vector<MixSlot>& mixSlots, const MixChoice& choice, std::vector<uint8_t>& out, uint32_t& len);
    // The limiter method in mono over 16-bit channels of equal length, unlevelled and without
    // gain (the player's default), straight from their samples. False when the case is another;
    // then nothing is mixed.
    bool LimiterDirect(
        const std::vector<MixSlot>& mixSlots, const MixChoice& choice, std::vector<uint8_t>& out, uint32_t& len);
    // The limiter over n frames of the m_count channels at in (of the kind Src reads) into dst.
    template<class Src> void LimitParts(const typename Src::Ptr* in, size_t n, CChnlsLmtr& lmtr, uint8_t* dst);
    void ApplyLevels(const MixChoice& choice);
    // One mixing pass over the selected channels whose bits are in sideMask; returns bytes.
    uint32_t MixPass(uint32_t sideMask, int method, uint8_t* dst);
    // The average method over the samples every channel of the side holds; the count mixed.
    size_t AveragePass(uint32_t sideMask, uint8_t* dst);
    // The limiter method in mono over channels of equal length (the player's default): the
    // block's frames through the limiter at once. False when the case is another.
    bool LimiterPass(uint32_t sideMask, CChnlsLmtr& lmtr, uint8_t* dst, size_t& mixed);
    void Store(size_t i, int64_t v, uint8_t* dst) const;
    // The averages of n sums of used channels each, stored as samples.
    template<class Sum> void StoreAverages(const Sum* sums, size_t n, int32_t used, uint8_t* dst) const;
    // The limiter's mixed values, each stored as Store stores the truncation of v + 0.49.
    void StoreLimited(const double* mixed, size_t n, uint8_t* dst) const;
    CChnlsLmtr& Limiter();
    bool EightBit() const { return m_fmt.wBitsPerSample == 8; }
    uint32_t SampleBytes() const { return EightBit() ? 1 : 2; }

    WAVEFORMATEX m_fmt;
    MixLimiterSettings m_lmtrSet;
    std::unique_ptr<CChnlsLmtr> m_lmtr;
    std::vector<std::vector<int32_t>> m_samples; // per selected channel
    std::vector<uint32_t> m_bits;                // channel bit of each selected channel
    size_t m_count = 0;                          // selected channels
    std::vector<double> m_frame;
    std::vector<double> m_frames, m_mixed; // LimiterPass: the block's frames, their mix
    std::vector<const int32_t*> m_inputs;  // LimiterPass: each channel's samples
    std::vector<const uint8_t*> m_pcm;     // LimiterDirect: each channel's samples
    std::vector<size_t> m_sides;
    std::vector<double> m_sum;
    std::vector<int32_t> m_isum;
    std::vector<uint8_t> m_left, m_right;
};
