// What the forward and the backward reader of a play share: the walker of the data stream,
// the active channels at a stream position, the cipher of an unlocked recording, the sealed
// areas a locked one may not play and the request to skip them, the checked lengths, the
// file read with its network retries, and the hand-off of each active channel's audio.
//
// Runs on the play thread. The file-access lock is held only inside ReadLocked.
#pragma once
#include "ByteBuf.h"
#include "CryptData.h"
#include "HvkInBand.h"
#include "SealArea.h"

#include <cstdint>
#include <functional>
#include <vector>

class CWorkFile;
class COneErrInfo;

class CPlayReadBase {
public:
    // (channel bit, data, length, time of the data) → false when the hand-off failed (error
    // recorded by the sink).
    using Sink = std::function<bool(uint32_t chnlBit, const uint8_t* data, uint32_t len, double time)>;

    // Largest record of the stream a reader accepts.
    static constexpr uint64_t kMaxRecord = 64ull << 20;

    virtual ~CPlayReadBase() = default;
    // Read errors of a recording in progress that only mean the recorder holds the part
    // being written.
    static bool IsGrowingError(uint32_t code) { return code == 6 || code == 21 || code == 59; }
    uint32_t GetActiveMask() const { return m_mask; }
    // A sealed area of a locked recording was met at this stream position.
    bool IsSkipMet() const { return m_skipMet; }
    uint64_t GetSkipXPos() const { return m_skipXPos; }

protected:
    CPlayReadBase(CWorkFile& wf, Sink sink);

    // Stop requested, play thread stopping, or the hold of a reset.
    bool Stopping() const;
    void SetChnlsAt(uint64_t xpos);
    // The position lies in an area whose audio is sealed (or met sealed).
    bool Sealed(uint64_t xpos);
    // The seal map's area at a stream position, as CWorkBook::GetCutAtPos answers it: from
    // the walk's own copy while one is held, else from the bookmark model.
    int CutAt(uint64_t xpos, int32_t* state);
    // A walk looks at every frame's position: it takes one copy of the seal map at its start
    // (and again when it entered a mark itself) instead of the model's lock per frame.
    void HoldSeals();
    void ReleaseSeals() { m_sealsHeld = false; }
    // The seal map held for this walk has no area: no frame of it is sealed.
    bool NoSealsHeld() const { return m_sealsHeld && m_seals.empty(); }
    static bool IsSealedKind(int32_t state);
    void DecipherIfSealed(uint8_t* p, uint32_t len, uint64_t xpos);
    // A record of len bytes at stream position at must end inside the data and the bound.
    bool CheckLength(uint64_t at, uint64_t len, uint64_t dataEnd, const char* site) const;
    // Asks for the skip of the sealed area holding xpos (dir: -1 forward reader, 0 backward):
    // at once when nothing was written yet, else when playback reaches the time of apos.
    void RequestSkip(int dir, uint64_t xpos, uint64_t apos);

    // Result of a read as a reader judges it: 1 go on, 0 nothing now, -1 failed.
    using ReadUse = std::function<int(uint32_t got, const COneErrInfo& err)>;
    // Reads n bytes at stream position xpos into m_buf and calls use while the file-access
    // lock is still held. A network file's error 33 is retried with the lock released, the
    // network status updated and a growing pause that ends early on stop or hold (then 0).
    int ReadLocked(uint64_t xpos, uint32_t n, const ReadUse& use);
    // File offset of the data stream (the footer reader of a recording in progress sets it
    // again under the position lock).
    uint64_t DataStart() const;
    // Hands each active channel's collected bytes to the sink; false when the sink failed.
    bool HandChannels(uint32_t mask, double time);

    CWorkFile& m_wf;
    Sink m_sink;
    CHvkRecWalk m_walk;
    CryptDataCtx m_crypt {};
    bool m_unlocked = false;
    uint32_t m_mask = 0, m_block = 1;
    bool m_skipMet = false;
    uint64_t m_skipXPos = 0;
    std::vector<uint8_t> m_buf;
    std::vector<ByteBuf> m_chnls; // per channel bit number

private:
    bool Backoff(int attempt) const;

    std::vector<BookArea> m_seals;
    bool m_sealsHeld = false;
};
