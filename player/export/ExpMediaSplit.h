// The split pass of a media export: one walk over the export intervals of the recording's
// data stream that de-interleaves the selected channels into one temporary file each and the
// frames of the selected video streams into one frame-data file and frame list each, timed by
// the exported audio. On the way it leaves out what must not be exported (sealed data without
// the decipher flag, frames before the interval, unselected streams), deciphers sealed data
// when allowed, keeps the active spans of streams whose channel comes and goes, learns the
// H.264 sequence headers of MP4 streams and feeds the native-information writer of a
// reversible MP4 export with the recording's bytes.
//
// Runs on the export's thread; every read of the recording is one seek and read under the
// work file's data lock. Answers 1 done, 0 cancelled, -1 failed (the error in the engine's
// error object).
#pragma once
#include "ExpPtcPos.h"
#include "ExpSeqHead.h"
#include "SrcCadrInf.h"
#include "WFmtUtil.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CExpDataProc;
class CFile64;
class CFpsMeterInterpolate;
class Mp4HvkNWr;
struct BookArea;

namespace Exp {

// What the media export hands to the split and what it gets back.
struct _MediaSplitPrm {
    // The intervals: data positions of begin, end and the key frame before the begin.
    std::vector<uint64_t> bgn, end, key;
    int32_t chnlMask = -1;    // the selected channels (-1: every channel)
    uint32_t streamMask = 0;  // the selected video streams
    bool decipher = false;    // sealed data is deciphered and exported
    std::string password;     // of the sealed data
    bool multiStream = false; // MP4 with a track per stream: the pass-through bookkeeping
    bool reencode = false;
    uint32_t probeMask = 0;                     // streams whose test header is still to be compared
    std::vector<_SeqHead>* testHeads = nullptr; // per stream (the compared ones are emptied)
    _SeqHeadList* seqHeaders = nullptr;         // learnt from the first key frames
    Mp4HvkNWr* native = nullptr;                // a reversible MP4 export's writer
    std::vector<CPtcPos>* spans = nullptr;      // per stream: its channel comes and goes
    CFpsMeterInterpolate* fps = nullptr;        // frames recorded without separate tracks
    const WAVEFORMATEX* workFmt = nullptr;      // a layout change converts the channel files to it
};

} // namespace Exp

class CExpMediaSplit {
public:
    CExpMediaSplit(CExpDataProc& proc, Exp::_MediaSplitPrm& prm);
    ~CExpMediaSplit();
    CExpMediaSplit(const CExpMediaSplit&) = delete;
    CExpMediaSplit& operator=(const CExpMediaSplit&) = delete;

    int Run();

    // ---- the results ----
    // One file per selected channel, in channel order; after a layout change of a selected
    // channel the audio before it is in Mixed() and the channel files hold what followed.
    std::vector<std::unique_ptr<CFile64>>& ChnlFiles() { return m_chnl; }
    std::unique_ptr<CFile64>& Mixed() { return m_mixed; }
    // Per video stream of the recording (unselected ones stay empty).
    std::vector<std::unique_ptr<CFile64>>& FrameFiles() { return m_frameFiles; }
    std::vector<Exp::SrcCadrList>& FrameLists() { return m_lists; }
    bool SkippedSeal() const { return m_skippedSeal; }
    // The exported audio in whole seconds.
    uint32_t Seconds() const { return m_seconds; }
    // Bytes of the first selected channel exported.
    uint64_t FirstChnlBytes() const { return m_firstBytes; }

private:
    struct Stream {
        bool started = false;
        int32_t lastTime = 0;
        int32_t skipFirst = 0;
        int skipCount = 0;
        bool keySkipped = false;
        uint32_t frames = 0;
    };
    struct Block;

    int Prepare();
    int Interval(size_t i, uint64_t b, uint64_t e, uint64_t k);
    // Parses the block read at p; 2 when a layout change ends the audio segment.
    int Parse(Block& blk);
    int Video(Block& blk, size_t at, uint64_t w);
    // The pass-through rules of separate MP4 tracks and the native feed of the frame.
    int Bookkeeping(int s, Exp::_SrcCadrInf& inf, bool sealed, uint64_t recEnd);
    void LearnSeqHeader(int s);
    int Layout(Block& blk, size_t at, bool start, const uint8_t* item, uint32_t len, uint64_t q);
    void Audio(Block& blk, size_t at, uint64_t q);
    bool FlushChannels();
    bool Feed(uint64_t upto, const char* site);
    bool ReadAt(uint64_t q, std::vector<uint8_t>& into, uint32_t n);
    bool IsSealed(uint64_t q) const;
    double OutSec() const;
    void PresentAt(uint64_t q);
    uint32_t HeaderLen() const;

    CExpDataProc& m_proc;
    Exp::_MediaSplitPrm& m_prm;
    const WAVEFORMATEX* m_fmt = nullptr;
    int m_version = 0;
    uint32_t m_block = 1;    // one channel's block in a frame
    uint32_t m_selected = 0; // channel bits
    uint32_t m_first = 0;    // the first selected channel's bit
    uint32_t m_present = 0;  // channels in the frames at the read position
    uint32_t m_frame = 1;    // bytes of one frame
    bool m_variable = false;
    uint32_t m_readSize = 0;
    std::vector<std::unique_ptr<CFile64>> m_chnl;
    std::vector<std::vector<uint8_t>> m_chnlBuf;
    std::unique_ptr<CFile64> m_mixed;
    std::unique_ptr<WAVEFORMATEX> m_work;
    std::vector<std::unique_ptr<CFile64>> m_frameFiles;
    std::vector<Exp::SrcCadrList> m_lists;
    std::vector<Stream> m_streams;
    std::vector<BookArea> m_sealed;
    std::vector<uint8_t> m_frameBuf, m_plain;
    uint64_t m_firstBytes = 0;
    uint64_t m_feed = 0; // the native feed's cursor in the recording file
    uint64_t m_intervalStartBytes = 0;
    bool m_skippedSeal = false;
    uint32_t m_seconds = 0;
    int64_t m_seqOffset = -1;
    uint32_t m_seqLength = 0;
    std::string m_key;
};
