// The channel-activity search over the open recording. It reads the data stream through a
// file object of its own, steps over the in-band records with the format's walker, splits
// every frame into its channels (deciphering sealed audio of an unlocked recording; a locked
// one contributes nothing there), converts each channel to 16-bit mono PCM at the recording's
// rate with the codec layer and feeds the work file's controller in equal steps.
//
// Full detection (watched channel -1) searches the whole recording and collects every change
// of speaker as a result; a jump search starts 10 s before the play position and stops at the
// watched channel's first start more than 1 s after it.
//
// Runs on a worker thread, one search per recording at a time. The file-access lock is held
// for each read only; the work file's long-operation requests pause and cancel it; progress is
// posted (never sent) to the work file's progress target.
#pragma once
#include "AudioCodec.h"
#include "CryptData.h"
#include "HvkInBand.h"
#include "MPfFile.h"
#include "SealArea.h"
#include "WFmtUtil.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CWorkFile;
class CChnlsActvCtrl;
struct ChnlActvEvent;

class CWorkCad {
public:
    explicit CWorkCad(CWorkFile& wf);
    ~CWorkCad();
    CWorkCad(const CWorkCad&) = delete;
    CWorkCad& operator=(const CWorkCad&) = delete;

    // 1 completed (a jump search also when it found nothing: the jump position stays -1),
    // 0 cancelled, -1 failed (the error in g_MessErr).
    int CadProc(int watched);
    // The same with the position a jump search looks from (the play position above).
    int CadProc(int watched, double cur);

    // The jump to a channel's next activity as one call: the search's result, and in *jumpSec
    // the position to move to, -1 when the channel does not start again. From the play
    // position, or from the position given (the play engine's activity-jump hook).
    static int CadJump(CWorkFile& wf, int chnl, double* jumpSec);
    static int CadJump(CWorkFile& wf, int chnl, double from, double* jumpSec);
    // Where a jump search from the play position starts, and whether a start at t counts.
    static double JumpFrom(double cur) { return std::max(cur - 10.0, 0.0); }
    static bool JumpTakes(double t, double cur) { return t > cur + 1.0; }

    static constexpr double kBlockSec = 0.03;
    static constexpr double kLagSec = 0.5;
    static constexpr unsigned IDS_CAD_MULTIPLE = 60914; // "Multiple speakers"

private:
    struct Chnl {
        hvk::platform::AudioCodecStream acm;
        std::vector<uint8_t> src; // twice the source size
        size_t srcFill = 0, srcSize = 0, dstSize = 0;
        std::vector<uint8_t> pcm; // the PCM queue, read from head
        size_t head = 0;
        std::vector<uint8_t> out;
        size_t Fill() const { return pcm.size() - head; }
        void Drop(size_t n);
    };
    int Run(int watched, double cur);
    void ReadOptions();
    bool SetUpFormats();
    bool SetUpChannels();
    bool OpenStream(Chnl& c);
    bool SetUpInterval();
    bool OpenFile();
    int Walk();
    int ReadStep();
    bool Read(uint32_t n);
    bool Bounded(uint64_t len, size_t at, const char* site) const;
    void SetChnlsAt(uint64_t xpos);
    bool Frame(uint8_t* p, uint64_t xpos);
    void SplitRun(const uint8_t* p, size_t frames);
    bool Sealed(uint64_t xpos) const;
    bool Convert(Chnl& c, bool end);
    bool AllHoldBlock() const;
    bool Finish();
    double StepTime(size_t n) const;
    void Detect(size_t n);
    void AddResult(double sec, const std::string& label);
    std::string ChnlLabel(int index) const;
    void Progress(int percent);
    void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    std::string ConvHeader(const Chnl& c) const;

    CWorkFile& m_wf;
    CChnlsActvCtrl& m_ctrl;
    int m_watched = -1;
    int m_sens = 0, m_holdMs = 1000, m_repeatSec = 600;
    double m_cur = 0, m_startSec = 0;
    std::string m_startLine;
    std::unique_ptr<WAVEFORMATEX> m_src;
    WAVEFORMATEX m_target;
    bool m_acm = false;
    uint32_t m_allMask = 0, m_mask = 0;
    int m_nAll = 0;
    uint32_t m_block = 1;
    size_t m_srcBlock = 0, m_pcmBlock = 0, m_readSize = 0;
    std::vector<std::unique_ptr<Chnl>> m_chnls;
    CHvkRecWalk m_walk;
    CryptDataCtx m_crypt {};
    bool m_unlocked = false;
    uint64_t m_start = 0, m_pos = 0, m_end = 0, m_apos = 0;
    CMPfFile m_file;
    bool m_ownFile = false;
    std::vector<uint8_t> m_buf;
    struct Slot {
        size_t chnl;  // index of the channel
        uint32_t ofs; // of its block in a frame
    };
    std::vector<Slot> m_slots;
    std::vector<BookArea> m_areas;
    int m_lastPercent = -1;
    bool m_found = false, m_atEnd = false;
    std::vector<const uint8_t*> m_bufs;
    std::vector<uint32_t> m_lens;
    std::vector<double> m_durs;
};
