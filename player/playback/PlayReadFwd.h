// The forward reader of a play: reads the data stream of a complete local recording at the
// stream read position, steps through its frames and in-band records with the format's
// walker, deciphers sealed audio of an unlocked recording frame by frame, asks for the skip
// of a sealed area of a locked one, and hands each active channel's audio to the sink (the
// play loop feeds the decode-ahead workers with it). Video frames are stepped over.
//
// Runs on the play thread. The file-access lock is held for the read and the walk only; the
// sink is called after it is released.
#pragma once
#include "CryptData.h"
#include "HvkInBand.h"

#include <cstdint>
#include <functional>
#include <vector>

class CWorkFile;

class CPlayReadFwd {
public:
    // (channel bit, data, length, time of the data) → false when the hand-off failed (error
    // recorded by the sink).
    using Sink = std::function<bool(uint32_t chnlBit, const uint8_t* data, uint32_t len, double time)>;

    // Largest record of the stream a reader accepts.
    static constexpr uint64_t kMaxRecord = 64ull << 20;

    CPlayReadFwd(CWorkFile& wf, Sink sink);

    // Starts at a stream position whose audio position is apos; audio before aStart is read
    // over but not handed on.
    void Start(uint64_t xpos, uint64_t apos, uint64_t aStart);
    // One read: 1 data walked, 0 nothing to read (end of data, stop or hold), -1 failed (error
    // in g_MessErr with its site).
    int ReadForward();

    uint64_t GetXPos() const { return m_xpos; }
    uint64_t GetAPos() const { return m_apos; }
    bool IsEnd() const { return m_end; }
    // A sealed area of a locked recording was met at this stream position.
    bool IsSkipMet() const { return m_skipMet; }
    uint64_t GetSkipXPos() const { return m_skipXPos; }
    uint32_t GetActiveMask() const { return m_mask; }

private:
    enum class Walked { Go, Stop, Failed };
    void SetChnlsAt(uint64_t xpos);
    uint32_t ReadSize() const;
    Walked WalkOne(uint8_t* p, size_t avail, bool more, size_t& used);
    Walked Frame(uint8_t* p);
    bool CheckLength(uint64_t len, size_t at, const char* site) const;
    void RequestSkip();
    bool HandOff();
    bool Sealed(uint64_t xpos);

    CWorkFile& m_wf;
    Sink m_sink;
    CHvkRecWalk m_walk;
    CryptDataCtx m_crypt {};
    bool m_unlocked = false;
    uint64_t m_xpos = 0, m_apos = 0, m_aStart = 0, m_walkBase = 0, m_dataEnd = 0;
    uint64_t m_ptcMissing = 0;
    uint32_t m_mask = 0, m_block = 1;
    bool m_end = false, m_skipMet = false;
    uint64_t m_skipXPos = 0;
    std::vector<uint8_t> m_buf;
    std::vector<std::vector<uint8_t>> m_chnls; // per channel bit number
    uint64_t m_handAPos = 0;
};
