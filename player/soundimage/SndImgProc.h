// One run of the sound-image worker over the open recording: the empty intervals of the
// level data from a start time on, each read through a file object of the worker's own (the
// work file's file-access lock held only around each seek and read), stepped through with
// the format's in-band walker, split into the used channels (sealed audio deciphered when the
// recording is unlocked, dropped otherwise), decoded to 16-bit mono PCM and mixed into the
// level data.
//
// Runs on the worker's thread; the stop flag is polled before every read, at every parse
// step and around every mixing step.
#pragma once
#include "CryptData.h"
#include "HvkInBand.h"
#include "MPfFile.h"
#include "SealArea.h"
#include "SndImgChnls.h"
#include "WFmtUtil.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class CMessError;
class CWorkFile;
class SndImgData;

// What a run needs of the recording, prepared once by the worker when it opens.
struct SndImgSetup {
    const WAVEFORMATEX* rec = nullptr; // the recording's format
    WAVEFORMATEX img;                  // 16-bit mono PCM at the recording's rate
    uint32_t baseMask = 0;             // the recorded channels
    uint32_t usedMask = 0;             // channels with a buffer of their own (part-time ones too)
    bool variable = false;             // the channels present change along the data
};

class CSndImgProc {
public:
    enum class Result { Ok, Cancel, Error };

    // err: where the run's failures are recorded (the worker's own, not the application's).
    CSndImgProc(CWorkFile& wf, CMPfFile& file, SndImgData& data, const SndImgSetup& setup,
        const std::atomic<bool>& stop, CMessError& err);
    // Computes the empty intervals from startSec on; a failure is recorded in err.
    Result Run(double startSec);
    // The summary line of the run ("%i chnls, Start=%.2f sec").
    const std::string& Summary() const { return m_summary; }

    static constexpr double kReadStep = 0.03; // seconds per conversion, as the decode-ahead
    static constexpr uint32_t kReadMax = 65535;
    static constexpr double kEndMargin = 0.5; // read past an interval's end (seconds)

private:
    enum class Step { More, Done, Cancel, Error };
    bool SetUp();
    Step Interval(double decodeBegin, double begin, double end);
    bool MapInterval(double decodeBegin, double end, uint64_t* from, double* fromSec, uint64_t* to);
    Step ReadStep();
    bool Read(uint32_t n);
    Step Parse(uint32_t n, bool more);
    Step Group(uint8_t* p, uint64_t x);
    Step Run(const uint8_t* p, size_t frames);
    Step Flush(bool drain);
    Step SetMaskAt(uint64_t x);
    Step OverDamage(const uint8_t* p, uint64_t x, size_t* at, uint64_t* skipTo);
    bool NextTablePoint(uint64_t x, uint64_t* pos, double* sec) const;
    bool NextTableSec(double t, uint64_t* pos, double* sec) const;
    template<class Pred> bool NextPoint(Pred pred, uint64_t* pos, double* sec) const;
    bool Sealed(uint64_t x) const;
    void NotifyPaced();
    void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    CWorkFile& m_wf;
    CMPfFile& m_file;
    SndImgData& m_data;
    const SndImgSetup& m_set;
    const std::atomic<bool>& m_stop;
    CMessError& m_err;
    std::string m_summary;

    uint32_t m_block = 1;    // B: one channel's block
    uint32_t m_mixBlock = 0; // Dmax
    CSndImgChnls m_chnls;
    CHvkRecWalk m_walk;
    CryptDataCtx m_crypt {};
    bool m_unlocked = false;
    std::vector<uint8_t> m_buf;
    std::vector<BookArea> m_areas; // the seal map, copied for each read

    // The interval being read.
    double m_decodeBegin = 0;
    uint64_t m_pos = 0, m_end = 0;
    uint64_t m_audioBytes = 0; // one channel's bytes walked in the interval
    uint32_t m_mask = 0;       // channels present in the frames
    struct Slot {
        int buffer; // channel buffer of the block, -1 when the channel has none
    };
    std::vector<Slot> m_slots; // one per block of a frame group
    std::chrono::steady_clock::time_point m_lastNotify;
};
