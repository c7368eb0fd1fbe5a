/*
 * Sends a PCM stream through a block-based speech enhancer and keeps a history of the results, so
 * that a jump back can be answered without processing again. Speech_Init must come first, as it
 * sets the format and the buffers. Speech_Convert then replays from the history where it can,
 * collects the remaining input in m_in and passes each full block to Speech_SetRelease2, which
 * appends the result to m_out and to the history. Speech_GetData takes the output from m_out.
 * While the enhancer is not processing, input is copied through unchanged.
 */
#include "SpeechPlay.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "PcmFloat.h"
#include "StageOutput.h"

CSpeechPlay::CSpeechPlay()
{
    Speech_Free();
}

CSpeechPlay::~CSpeechPlay()
{
    Speech_Free();
}

void CSpeechPlay::Log(const char* fmt, ...)
{
    if (!m_logFn)
        return;
    // Longer messages are cut to 511 characters.
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    m_logFn(m_logCtx, std::string(buf) + "\r\n");
}

void CSpeechPlay::Speech_Free()
{
    Free();
    m_fmt.reset();
    m_in = {};
    m_out = {};
    m_inHeld = m_outHeld = 0;
    m_block = {};
    m_pcm = {};
    m_blockLen = 0;
    m_amount = m_use = m_agc = m_vad = 0;
    m_startDelay = m_pending = m_keepDrop = m_ended = 0;
    m_playLen = m_keepLen = m_keepSkip = m_lowReleaseLen = 0;
    m_posPending = 0;
    m_pos = m_keepStart = 0.0;
    m_keepOfs = 0;
    m_keepSkipLeft = 0.0;
    m_keep.Free();
    m_lowReleaseLeft = 0;
}

void CSpeechPlay::Speech_Init(const WAVEFORMATEX* fmt, int playLen, int keepLenMs, int keepSkipMs, int lowReleaseMs)
{
    if (!fmt)
        return;
    // The same format and play length keep the running stream with the audio it holds.
    if (m_fmt && WFmtIsEqual(m_fmt.get(), fmt) && m_fmt->wBitsPerSample == fmt->wBitsPerSample && playLen == m_playLen)
        return;
    // The logger is carried across the freeing, so messages go on in the new stream.
    const SpeechLogFn logFn = m_logFn;
    void* const logCtx = m_logCtx;
    Speech_Free();
    m_logFn = logFn;
    m_logCtx = logCtx;
    m_fmt = WFmtDup(fmt);
    m_playLen = playLen;
    m_keepSkip = keepSkipMs;
    m_lowReleaseLen = lowReleaseMs;
    const int playMs = int(BytesToSec(playLen) * 1000.0);
    // The history must span at least three play buffers: with 200 ms buffers, 500 ms becomes 0,
    // which means no history, while 600 ms is accepted.
    m_keepLen = keepLenMs < 3 * playMs ? 0 : keepLenMs;
    Log("Speech_Init(PlayLen=%dms, KeepLen=%dms, KeepSkip=%dms, LowReleaseLen=%dms) "
        "Tag=%u Ch=%u Rate=%u Bits=%u",
        playMs, m_keepLen, m_keepSkip, m_lowReleaseLen, fmt->wFormatTag, fmt->nChannels, fmt->nSamplesPerSec,
        fmt->wBitsPerSample);
    // Only 8- and 16-bit PCM of one or two channels is enhanced; anything else passes through.
    if (fmt->wFormatTag != WAVE_FORMAT_PCM || (fmt->wBitsPerSample != 8 && fmt->wBitsPerSample != 16))
        return;
    SpeechEnhSetup setup;
    setup.rate = int(fmt->nSamplesPerSec);
    setup.channels = fmt->nChannels;
    Init(setup);
    if (!IsReady())
        return;
    const int delayBytes = GetDelay() * int(Bps());
    Log("Speech_DelayLen(Delay=%dbt/%.2fs)", delayBytes, BytesToSec(delayBytes));
    m_blockLen = GetHopLen();
    m_block.assign(m_blockLen, 0.0f);
    m_pcm.assign(size_t(m_blockLen) * Bps(), 0);
    // Reserving sets only the capacity; the sizes grow on demand as data arrives.
    m_in.reserve(size_t(m_blockLen) * Bps() * 2 + size_t(std::max(playLen, 0)) * 2);
    m_out.reserve(size_t(m_blockLen) * Bps() * 2 + size_t(std::max(playLen, 0)) * 3);
    if (m_keepLen)
        m_keep.Alloc(uint32_t(WFmtSecToBytes(m_fmt.get(), m_keepLen / 1000, 1)));
}

void CSpeechPlay::Speech_SetParam(int use, int amount, int agc, int vad)
{
    // Switches are compared as on or off, so 1 and 2 count as equal. Unchanged settings must
    // return here, because the restart below discards held audio.
    if ((use != 0) == (m_use != 0) && amount == m_amount && (agc != 0) == (m_agc != 0) && (vad != 0) == (m_vad != 0))
        return;
    Log("Speech_SetParam(Use=%d, Reduc=%.2f, Agc=%d, Vad=%d)", use, amount / 1000.0, agc, vad);
    m_use = use;
    m_amount = amount;
    m_agc = agc;
    m_vad = vad;
    // Must follow the assignments above, since it reads m_use and m_agc to decide whether to
    // restart the enhancer.
    Speech_SetRelease1();
    if (agc)
        SetCurve({{0, 2}, {50, 2}});
    else
        SetCurve({{0, 0}});
    SetAttack(0.5);
    SetVadGate(agc && vad);
    SetUse(use != 0);
    // The amount is in thousandths: 500 means 0.5.
    SetReduc(amount / 1000.0);
}

void CSpeechPlay::Speech_SetPos(double seconds)
{
    // Only notes the position. Speech_Convert acts on it with the next data, whose length it needs
    // for searching the history.
    m_posPending = 1;
    m_pos = seconds;
    Log("Speech_SetPos(Pos=%.2fs)", seconds);
}

void CSpeechPlay::Speech_SetRelease1()
{
    // Starts a new stretch at m_pos: held input and output are dropped and the history is emptied,
    // even when the enhancer itself needs no restart.
    m_inHeld = m_outHeld = 0;
    m_keepOfs = 0;
    m_keep.Reset();
    m_keepStart = m_pos;
    m_keepSkipLeft = m_keepSkip / 1000.0;
    if (!m_use && !m_agc)
        return;
    Reset();
    // The enhancer's first GetDelay() samples are lead-in, which Speech_SetRelease2 counts down
    // here and withholds from the output.
    m_startDelay = GetDelay();
    m_pending = 0;
    m_keepDrop = 0;
    m_ended = 0;
    // The release begins at 0.5 and is raised to 2.0 once this many milliseconds of output have
    // been produced.
    m_lowReleaseLeft = m_lowReleaseLen;
    if (m_lowReleaseLen != 0) {
        SetRelease(0.5);
        Log("Speech_SetRelease1(Release=%.2fs, CurrLow=%dms)", GetRelease(), m_lowReleaseLeft);
    } else {
        SetRelease(2.0);
    }
}

bool CSpeechPlay::Speech_KeepFound(double position, double duration) const
{
    if (!m_keep.IsAllocated())
        return false;
    const double kept = BytesToSec(m_keep.GetHeld());
    // The whole request must lie inside the history with a 10 ms margin: 5 s kept from 10.0 s on
    // and a request of 0.2 s match positions from 10.01 s to just under 14.79 s.
    return m_keepStart <= position - 0.01 && m_keepStart + (kept - duration) > position + 0.01;
}

double CSpeechPlay::Speech_GetDelaySec() const
{
    if (!m_fmt || !IsReady())
        return 0.0;
    // Input waits for a full block before it is processed, so one block adds to the enhancer's own
    // delay.
    return BytesToSec(int64_t(GetDelay() + m_blockLen) * Bps());
}

void CSpeechPlay::AppendOut(const uint8_t* p, uint32_t n)
{
    if (!n)
        return;
    // The buffer only grows here; m_outHeld tells how many of its bytes are valid.
    if (m_out.size() < size_t(m_outHeld) + n)
        m_out.resize(size_t(m_outHeld) + n);
    if (p)
        std::memcpy(m_out.data() + m_outHeld, p, n);
    else
        std::memset(m_out.data() + m_outHeld, 0, n);
    m_outHeld += n;
}

void CSpeechPlay::Speech_KeepAdd(const uint8_t* data, uint32_t n)
{
    if (!m_keep.IsAllocated() || n == 0)
        return;
    // The skip works on whole pieces: with 0.05 s left, a piece of 0.2 s is dropped entirely and
    // the start moves by 0.2 s.
    if (m_keepSkipLeft > 0) {
        const double d = BytesToSec(n);
        m_keepSkipLeft -= d;
        m_keepStart += d;
        return;
    }
    const uint32_t cap = m_keep.GetCapacity();
    if (n > cap) {
        // Only the newest capacity's worth can be kept.
        const uint32_t drop = n - cap;
        // m_keepStart is the time of the oldest byte held, so it must move past everything
        // discarded, both the old history and the front of the new data.
        m_keepStart += BytesToSec(m_keep.GetHeld()) + BytesToSec(drop);
        m_keep.Reset();
        if (data)
            data += drop;
        n = cap;
    }
    const uint32_t held = m_keep.GetHeld();
    // Makes room by dropping the oldest bytes: 900 held plus 200 new with a capacity of 1000 drops
    // 100.
    if (held + n > cap) {
        const uint32_t drop = held + n - cap;
        m_keep.Consume(drop);
        m_keepStart += BytesToSec(drop);
    }
    m_keep.Write(data, n);
    // An offset at the end of the history means that nothing is left to replay.
    m_keepOfs = m_keep.GetHeld();
}

void CSpeechPlay::Speech_SetRelease2(bool flushing)
{
    ProcessBlock(m_block.data());
    const int b = m_blockLen;
    int k = 0, from = 0, count = 0;
    if (!flushing) {
        // With a delay of 700 and blocks of 512, the first block yields nothing and the second 512
        // - 188 = 324 samples. m_pending then holds 700, the samples still inside the enhancer
        // that the flush must bring out.
        k = std::min(m_startDelay, b);
        m_startDelay -= k;
        m_pending += k;
        from = k;
        count = b - k;
    } else if (m_startDelay == 0) {
        count = std::min(m_pending, b);
        m_pending -= count;
    } else {
        k = std::min(m_startDelay, b);
        m_startDelay -= k;
        from = k;
        count = b - k;
    }
    const uint32_t s = Bps();
    // The lead-in takes up room in the history too, so the result for an input offset lies
    // GetDelay() samples after that offset.
    if (k > 0 && m_keep.IsAllocated())
        Speech_KeepAdd(nullptr, uint32_t(k) * s);
    if (count <= 0)
        return;
    if (m_lowReleaseLeft != 0) {
        m_lowReleaseLeft -= int(BytesToSec(int64_t(count) * s) * 1000.0);
        if (m_lowReleaseLeft <= 0) {
            m_lowReleaseLeft = 0;
            SetRelease(2.0);
            Log("Speech_SetRelease2(Release=%.2fs, CurrLow=%dms)", GetRelease(), m_lowReleaseLeft);
        }
    }
    const uint32_t bytes = uint32_t(count) * s;
    FloatToPcm(m_block.data() + from, m_pcm.data(), size_t(count), EightBit());
    const uint32_t start = m_outHeld;
    AppendOut(m_pcm.data(), bytes);
    Speech_KeepAdd(m_pcm.data(), bytes);
    // After a jump close to the end of the history, the first new samples belong before the
    // requested position. They leave the output but stay in the history, which must have no gaps.
    if (m_keepDrop > 0) {
        const uint32_t drop = std::min(uint32_t(m_keepDrop), count > 0 ? uint32_t(count) : 0u);
        std::memmove(m_out.data() + start, m_out.data() + start + drop * s, m_outHeld - start - drop * s);
        m_outHeld -= drop * s;
        m_keepDrop -= int(drop);
    }
}

void CSpeechPlay::Speech_Convert(const uint8_t* data, uint32_t n, bool end)
{
    if (!m_fmt)
        return;
    if (!data)
        n = 0;
    const uint32_t s = Bps();
    if (end)
        Log("Speech_Convert(SrcLen=%dbt, End=%d)", int(n), 1);

    if (m_posPending && n > 0) {
        m_posPending = 0;
        if (!m_keep.IsAllocated()) {
            Speech_SetRelease1();
        } else {
            m_keepOfs = 0;
            const double d = BytesToSec(n);
            const bool found = Speech_KeepFound(m_pos, d);
            const uint32_t kept = m_keep.GetHeld();
            Log("Speech_KeepBufFound1(Found=%d, StackPos1=%.2fs, StackPos2=%.2fs)", found ? 1 : 0, m_keepStart,
                m_keepStart + BytesToSec(kept) - d);
            if (!found) {
                Speech_SetRelease1();
            } else {
                m_keepOfs = uint32_t(WFmtSecToBytes(m_fmt.get(), m_pos - m_keepStart, 1));
                Log("Speech_KeepBufFound2(Found=%d, CurrPos=%dbt, DstKeepLen=%dbt)", 1, int(m_keepOfs), int(kept));
                m_inHeld = m_outHeld = 0;
                // The result for the new position may lie past the end of the history: in samples,
                // offset 7500 plus delay 700 against 8000 kept leaves 200 to drop from the coming
                // output.
                const uint32_t t = uint32_t(GetDelay()) * s + m_keepOfs;
                if (t > kept) {
                    m_keepDrop = int((t - kept) / s);
                    Log("Speech_DelayKeep(Delay=%dbt)", int(t - kept));
                }
            }
        }
    }

    const uint8_t* rest = data;
    uint32_t restLen = n;
    const uint32_t kept = m_keep.GetHeld();
    if (n > 0 && m_keepOfs < kept) {
        // Input covered by the history is not processed again. In samples, with 8000 kept, offset
        // 6000, delay 700 and 3000 arriving, 2000 are consumed, 1300 are copied from 6700 on and
        // 1000 go on to m_in. The 700 missing from the output follow from the enhancer, which
        // still holds them.
        const uint32_t k = std::min(n, kept - m_keepOfs);
        const uint32_t start = m_keepOfs + uint32_t(GetDelay()) * s;
        if (start < kept) {
            const uint32_t c = std::min(k, kept - start);
            if (m_out.size() < size_t(m_outHeld) + c)
                m_out.resize(size_t(m_outHeld) + c);
            m_keep.Read(m_out.data() + m_outHeld, start, c);
            m_outHeld += c;
        }
        m_keepOfs += k;
        rest += k;
        restLen -= k;
    }
    if (restLen) {
        if (m_in.size() < size_t(m_inHeld) + restLen)
            m_in.resize(size_t(m_inHeld) + restLen);
        std::memcpy(m_in.data() + m_inHeld, rest, restLen);
        m_inHeld += restLen;
    }

    if (!Processing()) {
        AppendOut(m_in.data(), m_inHeld);
        if ((m_use || m_agc) && m_ended)
            Speech_KeepAdd(m_in.data(), m_inHeld);
        m_inHeld = 0;
    } else {
        const uint32_t blockBytes = uint32_t(m_blockLen) * s;
        uint32_t pos = 0;
        // An incomplete block stays in m_in for the next call.
        while (m_inHeld - pos >= blockBytes) {
            PcmToFloat(m_in.data() + pos, m_block.data(), size_t(m_blockLen), EightBit());
            pos += blockBytes;
            Speech_SetRelease2(false);
        }
        if (end) {
            // Blocks of silence push out what the enhancer still holds. The incomplete last block
            // is appended after that, unprocessed, to keep the order of the stream.
            while (m_pending > 0) {
                std::fill(m_block.begin(), m_block.end(), 0.0f);
                Speech_SetRelease2(true);
            }
            AppendOut(m_in.data() + pos, m_inHeld - pos);
            Speech_KeepAdd(m_in.data() + pos, m_inHeld - pos);
            pos = m_inHeld;
        }
        if (pos) {
            std::memmove(m_in.data(), m_in.data() + pos, m_inHeld - pos);
            m_inHeld -= pos;
        }
    }
    if (end)
        m_ended = 1;
}

void CSpeechPlay::Speech_GetData(uint8_t* dst, uint32_t* outLen, bool flush)
{
    TakeStageOutput(m_out, m_outHeld, m_playLen, dst, outLen, flush);
}
