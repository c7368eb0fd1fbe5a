// The frame plan of a media export's audio slices: how many real frames of the pacing stream
// go with each slice and how many repeats of the current picture are added, so that the
// output keeps a steady frame rate in step with the audio. Windows Media and MP4 outputs are
// held at the target rate; AVI output only makes up for frames missing against the ideal
// count, within a budget of repeats for the whole export. A one-second history of the plans
// evens out gaps and bursts of the recording.
#pragma once
#include "ExpPtcPos.h"
#include "SrcCadrInf.h"

#include <cstdint>
#include <vector>

class CMessError;

class CExpPreReadFile {
public:
    static constexpr int kPolicyAvi = 0;

    // Frames planned for a slice and the slice's start in seconds; entry 0 is the slice being
    // planned, the others are earlier slices, newest first.
    struct SentV {
        int frames = 0;
        double start = 0.0;
    };

    explicit CExpPreReadFile(CMessError* err);

    // gen: the pacing stream's activity description (fictive frame times outside its active
    // spans), or null. Always true.
    bool Init(int policy, const Exp::SrcCadrList* list, uint32_t rate, Exp::CPtcPos* gen, double sliceSec);
    // Before each slice's plan.
    void NewSlice() { m_history.insert(m_history.begin(), SentV {}); }
    // Repeats in the high 32 bits and real frames in the low 32 bits, or -1. next: the
    // frame reader's next frame index and next-frame time (100 ns); x, e: the slice in seconds
    // of the export; budget: repeats the whole export may add.
    int64_t Plan(int next, int64_t nextTime, double x, double e, bool moreAudio, bool firstFrame, int budget,
        int written, int repeatsWritten);

    int MaxPerSlice() const { return m_max; }
    const std::vector<SentV>& History() const { return m_history; }

private:
    // Frame times due from a position of the list, fictive ones from the generator first.
    class Walk;

    CMessError* m_err;
    Exp::CPtcPos* m_gen = nullptr;
    int m_policy = 0;
    uint32_t m_rate = 0;
    std::vector<SentV> m_history;
    const Exp::SrcCadrList* m_list = nullptr;
    int m_max = 0;
};
