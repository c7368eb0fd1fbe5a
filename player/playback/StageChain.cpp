#include "StageChain.h"

#include "LowCutPlay.h"
#include "SpeechPlay.h"
#include "TempoConv.h"
#include "TonePlay.h"

#include <algorithm>
#include <cstring>

namespace {

// A stage can take more while it holds less than two blocks, and always while it cannot
// hand out a whole block yet: a stage that works in blocks of its own, larger than the
// play's (the tone filter's at every rate), gives nothing before it holds one of them and
// its delay.
bool Room(uint32_t in, uint32_t out, uint32_t block)
{
    return in + out < 2 * block || out < block;
}

// A stage holds nothing more: all it was given has been handed on.
template<class Stage> bool Empty(const Stage* s)
{
    return !s || s->GetInHeld() + s->GetOutHeld() == 0;
}

// The most a converter can hand out of one call: what it holds, the new data at the slowest
// speed, and the tail of its stretch when flushed.
constexpr uint32_t kFlushTail = 256 * 1024;
uint32_t ConvOutBound(const CTempoConv& c, uint32_t len)
{
    return c.GetOutHeld() + 3 * (c.GetInHeld() + len) + kFlushTail;
}

} // namespace

CStageChain::CStageChain(const WAVEFORMATEX& outFmt, uint32_t blockBytes, const StageChainStages& stages)
    : m_fmt(outFmt), m_block(blockBytes), m_st(stages)
{ }

bool CStageChain::SpeedRoom(double speed) const
{
    if (speed == 1.0 || !m_st.speedLeft)
        return true;
    const uint32_t share = Stereo() ? m_block / 2 : m_block;
    const auto has = [share](const CTempoConv* c) { return !c || Room(c->GetInHeld(), c->GetOutHeld(), share); };
    return has(m_st.speedLeft) && (!Stereo() || has(m_st.speedRight));
}

bool CStageChain::LowCutRoom() const
{
    return !m_st.lowCut || Room(m_st.lowCut->GetInHeld(), m_st.lowCut->GetOutHeld(), m_block);
}

bool CStageChain::ToneRoom() const
{
    return !m_st.tone || Room(m_st.tone->GetInHeld(), m_st.tone->GetOutHeld(), m_block);
}

bool CStageChain::SpeechRoom() const
{
    return !m_st.speech || Room(m_st.speech->GetInHeld(), m_st.speech->GetOutHeld(), m_block);
}

bool CStageChain::AllHaveRoom(bool backward, double speed) const
{
    return SpeedRoom(speed) && LowCutRoom() && ToneRoom() && (backward || SpeechRoom());
}

bool CStageChain::RunLowCut(StageChainPass& p, const StageChainParams& params)
{
    if (!m_st.lowCut || !(SpeedRoom(p.speed) && ToneRoom() && SpeechRoom()))
        return true;
    m_st.lowCut->SetParam(params.lowCutUse, params.lowCutFreq, params.lowCutSlope);
    const bool end = Short(p);
    m_st.lowCut->Convert(p.len ? p.block.data() : nullptr, p.len, end);
    m_tmp.resize(std::max<size_t>(m_st.lowCut->GetOutHeld(), 1));
    m_st.lowCut->GetData(m_tmp.data(), &p.len, end);
    std::swap(m_tmp, p.block);
    return p.len != 0;
}

bool CStageChain::RunSpeech(StageChainPass& p)
{
    if (!m_st.speech || !(SpeedRoom(p.speed) && ToneRoom()))
        return true;
    const bool end = Short(p) && Empty(m_st.lowCut);
    m_st.speech->Speech_Convert(p.len ? p.block.data() : nullptr, p.len, end);
    m_tmp.resize(std::max<size_t>(m_st.speech->GetOutHeld(), 1));
    m_st.speech->Speech_GetData(m_tmp.data(), &p.len, end);
    std::swap(m_tmp, p.block);
    return p.len != 0;
}

bool CStageChain::RunTone(StageChainPass& p, const StageChainParams& params)
{
    if (!m_st.tone || !SpeedRoom(p.speed))
        return true;
    m_st.tone->SetParam(params.toneUse, params.toneLevel);
    const bool end = Short(p) && Empty(m_st.lowCut) && Empty(m_st.speech);
    m_st.tone->Convert(p.len ? p.block.data() : nullptr, p.len, end);
    m_tmp.resize(std::max<size_t>(m_st.tone->GetOutHeld(), 1));
    m_st.tone->GetData(m_tmp.data(), &p.len, end);
    std::swap(m_tmp, p.block);
    return p.len != 0;
}

void CStageChain::Reverse(StageChainPass& p) const
{
    const uint32_t a = m_fmt.nBlockAlign ? m_fmt.nBlockAlign : 1;
    const uint32_t frames = p.len / a;
    for (uint32_t i = 0, j = frames ? frames - 1 : 0; i < j; ++i, --j)
        std::swap_ranges(p.block.begin() + i * a, p.block.begin() + (i + 1) * a, p.block.begin() + j * a);
}

bool CStageChain::ConvertSide(CTempoConv& conv, const uint8_t* data, uint32_t len, bool end, std::vector<uint8_t>& dst,
    uint32_t& outLen, uint32_t& srcLen)
{
    dst.resize(ConvOutBound(conv, len));
    conv.Convert(len ? data : nullptr, len, dst.data(), &outLen, &srcLen, end);
    return outLen != 0;
}

bool CStageChain::RunSpeed(StageChainPass& p)
{

    const bool end = Short(p) && (p.backward || (Empty(m_st.lowCut) && Empty(m_st.speech) && Empty(m_st.tone)));
    if (!Stereo()) {
        uint32_t out = 0, src = 0;
        ConvertSide(*m_st.speedLeft, p.block.data(), p.len, end, m_tmp, out, src);
        std::swap(m_tmp, p.block);
        p.len = out;
        p.srcLen = src;
        return out != 0;
    }
    const uint32_t half = p.len / 2;
    const int bits = m_fmt.wBitsPerSample;
    m_left.resize(std::max<uint32_t>(half, 1));
    m_right.resize(std::max<uint32_t>(half, 1));
    PcmSplitStereo(p.block.data(), p.len, bits, m_left.data(), m_right.data(), half, half);
    uint32_t lo = 0, ls = 0, ro = 0, rs = 0;
    ConvertSide(*m_st.speedLeft, m_left.data(), half, end, m_outLeft, lo, ls);
    ConvertSide(*m_st.speedRight, m_right.data(), half, end, m_outRight, ro, rs);
    const uint32_t len = 2 * std::max(lo, ro);
    p.block.resize(std::max<uint32_t>(len, 1));
    PcmJoinStereo(m_outLeft.data(), m_outRight.data(), lo, ro, bits, p.block.data(), len);
    p.len = len;
    p.srcLen = 2 * std::max(ls, rs);
    return len != 0;
}

bool CStageChain::Run(StageChainPass& p, const StageChainParams& params)
{
    p.srcLen = 0;
    if (!p.backward) {
        // At the end of the data a stage that has nothing more still lets the stages after
        // it hand out what they hold.
        const bool end = p.endOfData;
        if (!(RunLowCut(p, params) || end) || !(RunSpeech(p) || end) || !(RunTone(p, params) || end))
            return false;
    } else if (p.len) {
        Reverse(p);
    }
    if (p.speed != 1.0 && m_st.speedLeft)
        return RunSpeed(p);
    p.srcLen = p.len;
    return p.len != 0;
}
