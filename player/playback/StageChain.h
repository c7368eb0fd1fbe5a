// The processing stages a mixed block passes on its way to the wave output, in their fixed
// order: low-cut, speech enhancement and tone (forward play), reversal (backward play), speed
// change. A stage runs only while the stages after it can take more; a running stage that
// hands out nothing yet ends the pass without output. The stages keep their samples between
// passes; an empty block drains them. Runs on the play thread; the stages are not owned.
#pragma once
#include "WFmtUtil.h"

#include <cstdint>
#include <vector>

class CLowCutPlay;
class CTonePlay;
class CSpeechPlay;
class CTempoConv;

struct StageChainStages {
    CLowCutPlay* lowCut = nullptr;
    CSpeechPlay* speech = nullptr;
    CTonePlay* tone = nullptr;
    CTempoConv* speedLeft = nullptr; // the only converter in mono
    CTempoConv* speedRight = nullptr;
};

// The stage settings as read for one block.
struct StageChainParams {
    int lowCutUse = 0, lowCutFreq = 0, lowCutSlope = 0;
    int toneUse = 0, toneLevel = 0;
};

// One pass: the input, and what the chain hands to the output.
struct StageChainPass {
    bool endOfData = false;
    bool backward = false;
    double speed = 1.0;
    std::vector<uint8_t> block; // in: the mixed block; out: the processed block
    uint32_t len = 0;           // in and out: bytes of block
    uint32_t srcLen = 0;        // out: recording bytes the block stands for
};

class CStageChain {
public:
    // outFmt: the output format (one or two channels); blockBytes: a full block of it.
    CStageChain(const WAVEFORMATEX& outFmt, uint32_t blockBytes, const StageChainStages& stages);

    // Whether every stage can take another block (the play loop takes input only then).
    bool AllHaveRoom(bool backward, double speed) const;
    // Runs the pass; false when no output is ready yet.
    bool Run(StageChainPass& pass, const StageChainParams& params);

private:
    bool SpeedRoom(double speed) const;
    bool LowCutRoom() const;
    bool ToneRoom() const;
    bool SpeechRoom() const;
    bool RunLowCut(StageChainPass& p, const StageChainParams& params);
    bool RunSpeech(StageChainPass& p);
    bool RunTone(StageChainPass& p, const StageChainParams& params);
    void Reverse(StageChainPass& p) const;
    bool RunSpeed(StageChainPass& p);
    bool ConvertSide(CTempoConv& conv, const uint8_t* data, uint32_t len, bool end, std::vector<uint8_t>& dst,
        uint32_t& outLen, uint32_t& srcLen);
    bool Short(const StageChainPass& p) const { return p.endOfData && p.len < m_block; }
    bool Stereo() const { return m_fmt.nChannels == 2 && m_st.speedRight; }

    WAVEFORMATEX m_fmt;
    uint32_t m_block;
    StageChainStages m_st;
    std::vector<uint8_t> m_tmp, m_left, m_right, m_outLeft, m_outRight;
};
