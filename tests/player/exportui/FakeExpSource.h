// A recording as the export dialogs see it, set up by the test: its length, recorded parts
// with their clock times, protection, sealed ranges, channels and streams.
#pragma once
#include "ExpSource.h"
#include "TimeText.h"

#include <cmath>

// Answers the export dialogs' questions about a recording from plain public fields, so a test
// changes a field and the next call sees it. The list of parts ties positions to clock times:
// ClockOfPos goes from seconds to the clock, FindClock goes back, and RecordDays and HasRecTimes
// read the same list. FindClock takes its neighbours in list order, so they are the nearest ones
// only when the parts ascend by clock. Parts and the selection are in seconds, sealed areas in
// milliseconds.
struct FakeExpSource : IExpSource {
    // One recorded part: it starts at the clock time and the position, and lasts seconds.
    struct Part {
        uint64_t clock;
        double sec, length;
    };
    double endSec = 600;
    std::vector<Part> parts;
    bool selection = false;
    double selBgn = 0, selEnd = 0;
    int version = 2100;
    bool listenOnly = false, isProtected = false, unlocked = false;
    std::vector<std::pair<int64_t, int64_t>> cutsMs; // sealed areas
    bool sealedBook = false;
    std::vector<ExpChnl> chnls {{"1", "", -1, 1}, {"2", "", -1, 2}, {"3", "", -1, 4}};
    int videoCount = 0;
    std::string fileName = "/rec/court7.hvk";
    std::vector<uint8_t> wfmt {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 0, 0};
    int videoMaskCalls = 0;

    static uint64_t Clock(int year, int month, int day, int h, int m, int s)
    {
        FileTimeFields f;
        f.year = year, f.month = month, f.day = day, f.hour = h, f.minute = m, f.second = s;
        uint64_t ft = 0;
        FieldsToFileTime(f, ft);
        return ft;
    }

    double EndSec() const override { return endSec; }
    // There are 16000 positions to a second, so the default 600 s end at 9600000.
    int64_t EndPos() const override { return int64_t(endSec * 16000); }
    bool ClockOfPos(double sec, int, uint64_t* ft) override
    {
        // Both ends of a part count as inside, with a tiny tolerance for rounding, and where two
        // parts touch the earlier in the list wins. The clock counts 100 ns units: 2.5 s into a
        // part adds 25000000.
        for (const Part& p : parts)
            if (sec >= p.sec - 1e-9 && sec <= p.sec + p.length + 1e-9) {
                *ft = p.clock + uint64_t(std::llround((sec - p.sec) * 1e7));
                return true;
            }
        return false;
    }
    void FindClock(uint64_t ft, BookClockPos* exact, BookClockPos* before, BookClockPos* after) override
    {
        for (BookClockPos* r : {exact, before, after})
            if (r)
                *r = {};
        for (const Part& p : parts) {
            const uint64_t end = p.clock + uint64_t(p.length * 1e7);
            if (ft >= p.clock && ft <= end) {
                if (exact)
                    *exact = {1, p.sec + double(ft - p.clock) / 1e7, 0, ft};
                return;
            }
            // Every earlier part overwrites the one before it, so the last stays, while the test
            // on Found below keeps the first later part.
            if (ft > end && before)
                *before = {1, p.sec + p.length, 0, end};
            if (ft < p.clock && after && !after->Found)
                *after = {1, p.sec, 0, p.clock};
        }
    }
    std::vector<uint64_t> RecordDays() override
    {
        std::vector<uint64_t> days;
        for (const Part& p : parts)
            if (days.empty() || CompareFileTimes(days.back(), p.clock, 5) != 0)
                days.push_back(p.clock);
        return days;
    }
    bool HasRecTimes() override { return !parts.empty(); }
    bool GetSelection(double* b, double* e) const override
    {
        *b = selBgn, *e = selEnd;
        return selection;
    }
    int Version() const override { return version; }
    bool ListenOnly() const override { return listenOnly; }
    bool IsProtected() const override { return isProtected; }
    bool IsUnlocked() const override { return unlocked; }
    bool HasCutInRange(int64_t from, int64_t to) override
    {
        if (from < 0)
            from = 0;
        // A negative end stands for the end of the recording: 600 s give 600000 ms.
        if (to < 0)
            to = int64_t(endSec * 1000);
        // Touching is not overlapping: a cut from 1000 to 2000 does not count for the range 2000
        // to 3000.
        for (const auto& c : cutsMs)
            if (c.first < to && c.second > from)
                return true;
        return false;
    }
    bool HasSealedBookInRange(int64_t, int64_t) override { return sealedBook; }
    std::vector<ExpChnl> ChnlList() const override { return chnls; }
    uint32_t AllChnlMask() const override
    {
        uint32_t m = 0;
        for (const ExpChnl& c : chnls)
            m |= c.bit;
        return m;
    }
    int VideoCount() const override { return videoCount; }
    bool HasVideo() const override { return videoCount > 0; }
    std::string FileName() const override { return fileName; }
    std::vector<uint8_t> WaveFmt() const override { return wfmt; }
    bool ExpVideoMask(int, int, int, int mask, int* out, CMessError*) override
    {
        // Counted so that a test can tell whether the mask was asked for. A mask of -1 means all
        // videos: three of them give 7, none gives 0.
        ++videoMaskCalls;
        *out = mask == -1 ? int((1u << videoCount) - 1) : mask;
        return true;
    }
    void ExpVideoSize(int, int* cx, int* cy, uint32_t* rate) override { *cx = 640, *cy = 480, *rate = 25; }
};
