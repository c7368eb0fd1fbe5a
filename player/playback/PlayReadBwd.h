// The backward reader of a play: walks the data stream toward its start in windows of about
// 30 ms of all channels, keeps the audio frames found as blocks in stream order, and hands
// the channels one block share at a time, the latest first, to the sink. Samples inside a
// handed block keep their forward order (the block chain reverses each output block).
//
// A window is aligned before it is walked, since records between the frames have lengths of
// their own: the first record tag in it (or just before it) is a known boundary, an
// attachment's trailer leads past the whole attachment, the end of a channel-set record is
// one too, and so is the end of a video frame record (its head, before the window, is read
// from the file so that the frame is whole); a window without any is taken as whole frames
// back from its end.
//
// Video frames of the streams that play are kept per stream and handed to the stream's
// output from the nearest preceding key frame on, the latest run first, so that a decoder
// can show them; a stream whose frames have no key frame before them within the option
// "PlayBackNoKeyLimit" (seconds of audio) ends the play with an error.
//
// Runs on the play thread; the file-access lock is held only for a window's read and walk.
#pragma once
#include "BackVideoFrames.h"
#include "PlayReadFwd.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CPlayReadBwd : public CPlayReadBase {
public:
    using Sink = CPlayReadFwd::Sink;

    CPlayReadBwd(CWorkFile& wf, Sink sink);
    ~CPlayReadBwd() override;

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
    // The frames of a stream kept for backward hand-off; null when none was met.
    const CBackVideoFrames* VideoFrames(int stream) const { return m_video[size_t(stream & 31)].get(); }

private:
    // A window read: its length, its stream position and the channels at its start.
    struct Window {
        uint64_t len = 0, xpos = 0;
        uint32_t mask = 0;
    };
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
    // Video first: hands on the runs of frames that are wanted and can be decoded. needMore:
    // a stream holds frames without a key frame before them, so more must be read first.
    bool SendVideo(bool* needMore);
    bool SendRecord(const CBackVideoFrames::Entry& e, std::vector<uint8_t>& rec);
    uint64_t VideoLimit() const;
    // Audio position of the walk start of the window being walked.
    uint64_t WalkAPos() const;
    // Keeps the frame record rec of len bytes at stream position xpos, met after audioOfs
    // bytes of one channel of the window; false on failure (recorded).
    bool KeepFrame(const uint8_t* rec, uint64_t len, uint64_t xpos, uint64_t audioOfs, bool completed);
    // A video frame record that ends at recEnd and began before the window: its head is
    // found before it and the whole record kept. head: its stream position.
    bool CompleteCutFrame(uint64_t recEnd, uint64_t* head);
    // A frame record that reaches past the window's end: the rest is read from the file.
    bool KeepLongFrame(uint64_t pos, uint64_t len, uint64_t from, uint64_t end, uint64_t audioOfs);
    void EndVideoWindow(bool keep);
    void ReleaseVideo();

    uint64_t m_xpos = 0, m_apos = 0, m_dataEnd = 0;
    bool m_start = false;
    std::vector<Block> m_blocks;   // stream order; handed on from the end
    std::vector<Window> m_windows; // in the order read: toward the start
    std::array<std::unique_ptr<CBackVideoFrames>, 32> m_video;
    uint64_t m_winAudio = 0; // bytes of one channel walked in the window so far
    bool m_alignFailed = false;
};
