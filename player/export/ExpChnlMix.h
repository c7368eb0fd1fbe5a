// The mixdown of the exported channels, sample by sample: the integer mean of the samples
// present (the plain mean of float ones) or the channel limiter. The channel files' mixdown
// uses it one sample at a time; the WAV export of samples that need no decoding uses it on
// the sample frames as they are read, so no channel goes through a file of its own.
//
// A frame holds one block for every channel bit of its layout, in ascending bit order. Which
// block feeds which output is a table made once per layout, not counted out per frame.
#pragma once
#include "ExpDataProc.h"

#include <cstdint>
#include <memory>
#include <vector>

class CChnlsLmtr;

class CExpChnlMix {
public:
    // fmt: the working PCM or float format; outputs: the exported channels.
    CExpChnlMix(const WAVEFORMATEX& fmt, int outputs, const CExpDataProc::MixLmtr& mix);
    ~CExpChnlMix();
    CExpChnlMix(const CExpChnlMix&) = delete;
    CExpChnlMix& operator=(const CExpChnlMix&) = delete;

    // One sample of the working type in its own integer units (8-bit centred on 0); float as is.
    static double ReadSmpl(int type, const uint8_t* p);
    // Clamped to the type's range.
    static void WriteSmpl(int type, uint8_t* p, double v);

    // One mixed sample of the outputs' values (those absent 0) whose sum is sum, present of
    // them there; what WriteSmpl takes.
    double MixSample(const double* values, double sum, int present);
    // A new limiter state: every mixdown starts with one.
    void Restart();

    // The layout of the frames that follow: frameMask their channel bits, exported the bits
    // that are exported, block the bytes of one channel's block.
    void SetLayout(uint32_t frameMask, uint32_t exported, uint32_t block);
    struct Slot {
        uint32_t offset; // of the block in the frame
        int output;      // index among the exported channels
    };
    // The exported blocks of a frame of the layout, in frame order.
    const std::vector<Slot>& Slots() const { return m_slots; }
    // Bytes AddFrame appends for one frame.
    uint32_t BlockBytes() const { return m_block; }
    // The mix of one frame's exported blocks (black: silence in their place) written at out:
    // BlockBytes(), or none when the layout has no exported channel. One exported channel is
    // taken as it is.
    uint32_t AddFrame(const uint8_t* frame, bool black, uint8_t* out);

private:
    void MixS16(const uint8_t* frame, bool black, uint8_t* out) const;
    void MixAny(const uint8_t* frame, bool black, uint8_t* out);

    int m_type;
    size_t m_smplBytes;
    int m_outputs;
    CExpDataProc::MixLmtr m_mix;
    WAVEFORMATEX m_fmt;
    std::unique_ptr<CChnlsLmtr> m_lmtr;
    std::vector<Slot> m_slots;
    uint32_t m_block = 0;
    std::vector<double> m_values;
};
