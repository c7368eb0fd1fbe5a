// The backward reader of a play: walks the data stream toward its start in windows of about
// 30 ms of all channels, keeps the audio frames found as blocks in stream order, and hands
// the channels one block share at a time, the latest first, to the sink. Samples inside a
// handed block keep their forward order (the block chain reverses each output block).
//
// A window is aligned before it is walked, since records between the frames have lengths of
// their own: the first record tag in it (or just before it) is a known boundary, an
// attachment's trailer leads past the whole attachment, the end of a channel-set record is
// one too; a window without any is taken as whole frames back from its end. Video frames are
// stepped over.
//
// Runs on the play thread; the file-access lock is held only for a window's read and walk.
#pragma once
#include "PlayReadFwd.h"

#include <cstdint>
#include <vector>

class CPlayReadBwd : public CPlayReadBase {
public:
    using Sink = CPlayReadFwd::Sink;

    CPlayReadBwd(CWorkFile& wf, Sink sink);

    // Starts at a stream position (a frame boundary) whose audio position is apos; the data
    // before it is read.
    void Start(uint64_t xpos, uint64_t apos);
    // One feed: 1 data walked, 0 nothing (start reached, stop, hold or a sealed area to skip),
    // -1 failed (error in g_MessErr with its site).
    int ReadBackward();

    uint64_t GetXPos() const { return m_xpos; }
    uint64_t GetAPos() const { return m_apos; }
    // Every byte before the start position has been handed on.
    bool IsStart() const { return m_start; }

private:
    struct Block {
        uint64_t xpos = 0;
        uint32_t mask = 0, frame = 0;
        std::vector<uint8_t> data; // whole frames
    };
    uint32_t Share() const;
    uint32_t WindowSize() const;
    uint64_t QueuedFrames() const;
    uint64_t WindowStart(uint64_t end);
    int ReadWindow();
    int UseWindow(uint64_t from, uint64_t start, uint64_t end, uint32_t got, const COneErrInfo& err);
    uint64_t AlignStart(uint64_t from, uint64_t start, uint64_t end, uint64_t* resume);
    bool IsAttachTrailer(uint64_t from, uint64_t at, uint64_t* attStart);
    bool WalkWindow(uint64_t walkFrom, uint64_t from, uint64_t end);
    bool Feed();

    uint64_t m_xpos = 0, m_apos = 0, m_dataEnd = 0;
    bool m_start = false;
    std::vector<Block> m_blocks; // stream order; handed on from the end
};
