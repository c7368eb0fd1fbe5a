// The forward reader of a play: reads the data stream at the stream read position, steps
// through its frames and in-band records with the format's walker, deciphers sealed audio of
// an unlocked recording frame by frame, asks for the skip of a sealed area of a locked one,
// and hands each active channel's audio to the sink (the play loop feeds the decode-ahead
// workers with it). Video frames are stepped over.
//
// Runs on the play thread. The file-access lock is held for the read and the walk only; the
// sink is called after it is released, and the reader never sleeps holding it.
#pragma once
#include "PlayReadBase.h"

#include <cstdint>

class CPlayReadFwd : public CPlayReadBase {
public:
    CPlayReadFwd(CWorkFile& wf, Sink sink);

    // Starts at a stream position whose audio position is apos; audio before aStart is read
    // over but not handed on.
    void Start(uint64_t xpos, uint64_t apos, uint64_t aStart);
    // One read: 1 data walked, 0 nothing to read (end of data, data not there yet, stop or
    // hold), -1 failed (error in g_MessErr with its site).
    int ReadForward();

    uint64_t GetXPos() const { return m_xpos; }
    uint64_t GetAPos() const { return m_apos; }
    bool IsEnd() const { return m_end; }
    // The data of a recording in progress or a network recording was not there yet.
    bool IsShort() const { return m_short; }

private:
    enum class Walked { Go, Stop, Failed };
    uint32_t ReadSize() const;
    int UseRead(uint32_t n, uint32_t got, const COneErrInfo& err, size_t& walked);
    void ReadFailed(uint32_t n, uint32_t got, const COneErrInfo& err);
    size_t WalkBuffer(size_t n, bool& failed);
    Walked WalkOne(uint8_t* p, size_t avail, bool more, size_t& used);
    Walked Frame(uint8_t* p);
    bool HandOff(size_t walked);
    void ReportRate(size_t walked);

    uint64_t m_xpos = 0, m_apos = 0, m_aStart = 0, m_walkBase = 0, m_dataEnd = 0;
    uint64_t m_ptcMissing = 0;
    bool m_end = false, m_short = false;
    uint64_t m_handAPos = 0;
    // Network recordings: stream bytes and audio since the last rate report.
    uint64_t m_rateBytes = 0, m_rateAudio = 0;
};
