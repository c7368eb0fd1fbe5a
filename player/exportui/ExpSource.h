// What the export dialogs read of the open recording: its length, clock times and days, its
// protection and sealed parts, its channels and video streams, its wave format. The program's
// is CWorkExpSource over the work file; the dialogs' tests give a fixed one.
#pragma once
#include "WorkBook.h"

#include <cstdint>
#include <string>
#include <vector>

class CMessError;

// One entry of the channel list: a recorded (continual) channel has no text; a channel
// described with a video stream has one and names its stream.
struct ExpChnl {
    std::string name; // the channel's number when it has no name
    std::string text;
    int stream = -1;
    uint32_t bit = 0;
};

class IExpSource {
public:
    virtual ~IExpSource() = default;

    // Length in seconds (the real end, also of a recording in progress).
    virtual double EndSec() const = 0;
    // End of the recorded data in bytes: the limit of a clock-time look-up.
    virtual int64_t EndPos() const = 0;
    // The clock time of a position (direction 1 at the start, -1 at the end, 0 near it).
    virtual bool ClockOfPos(double sec, int direction, uint64_t* ft) = 0;
    // A clock time inside a recorded part (exact), or the nearest recorded times around it.
    virtual void FindClock(uint64_t ft, BookClockPos* exact, BookClockPos* before, BookClockPos* after) = 0;
    // One clock time per recording day, sorted.
    virtual std::vector<uint64_t> RecordDays() = 0;
    // The recording carries its recording times.
    virtual bool HasRecTimes() = 0;
    // The player's current selection, in seconds.
    virtual bool GetSelection(double* bgn, double* end) const = 0;

    // Major x 100 + minor.
    virtual int Version() const = 0;
    // Still being recorded: only a container copy can be made.
    virtual bool ListenOnly() const = 0;
    virtual bool IsProtected() const = 0;
    // The password was given since the recording was opened.
    virtual bool IsUnlocked() const = 0;
    virtual bool HasCutInRange(int64_t fromMs, int64_t toMs) = 0;
    // A sealed attachment bookmark lies in [from, to) (seconds; not positive: open end).
    virtual bool HasSealedBookInRange(int64_t fromSec, int64_t toSec) = 0;

    // The recorded channels, then the described ones.
    virtual std::vector<ExpChnl> ChnlList() const = 0;
    virtual uint32_t AllChnlMask() const = 0;
    virtual int VideoCount() const = 0;
    // The streams that are shown in playback (the first ones of the recording).
    virtual int ActiveVideoCount() const { return VideoCount(); }
    virtual bool HasVideo() const = 0;

    virtual std::string FileName() const = 0;
    // The recording's WAVEFORMATEX as stored (18 + extra bytes).
    virtual std::vector<uint8_t> WaveFmt() const = 0;

    // The streams of the mask with at least one frame in the export of the range (-1: open
    // end); false with the error recorded.
    virtual bool ExpVideoMask(int startSec, int stopSec, int deltaMs, int mask, int* out, CMessError* err) = 0;
    // Frame size and rate of the export's video of the streams in the mask.
    virtual void ExpVideoSize(int mask, int* cx, int* cy, uint32_t* rate) = 0;
};
