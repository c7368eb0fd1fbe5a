// One area of a seal map: the format's on/off area (positions, event ids and times at both
// ends) in the model's own form, plus what is known of its content.
#pragma once
#include <cstdint>
#include <vector>

constexpr uint64_t kAreaOpen = ~0ull;
constexpr uint32_t kAreaOpenMs = 0xFFFFFFFFu;

enum SealAreaState : int32_t {
    SAS_MARKS = 0,       // built from seal marks
    SAS_UNSEAL = 1,      // not produced by the model
    SAS_SEALED = 2,      // closed, data sealed
    SAS_UNKNOWN = 3,     // closed, met unsealed
    SAS_OPEN_PLAIN = 4,  // open at the end, last marker unsealed
    SAS_OPEN_SEALED = 5, // open at the end, last marker sealed
};

struct BookArea {
    uint64_t BeginDataPos = 0;
    uint64_t BeginPos = 0;
    int32_t BeginId = 0;
    uint32_t BeginMs = 0;
    uint64_t EndDataPos = 0;
    uint64_t EndPos = 0;
    int32_t EndId = 0;
    uint32_t EndMs = 0;
    int32_t State = 0;

    bool IsOpen() const { return EndDataPos == kAreaOpen; }
    // Data is (or is taken to be) sealed; stretches met unsealed while the data was read
    // (states 3 and 4) hold nothing to hide.
    bool IsSealed() const { return State == SAS_MARKS || State == SAS_SEALED || State == SAS_OPEN_SEALED; }
    bool HasData(uint64_t d) const { return d >= BeginDataPos && (IsOpen() || d < EndDataPos); }
    void SetBegin(uint64_t d, uint64_t p, uint32_t ms)
    {
        BeginDataPos = d;
        BeginPos = p;
        BeginMs = ms;
    }
    void SetEnd(uint64_t d, uint64_t p, uint32_t ms)
    {
        EndDataPos = d;
        EndPos = p;
        EndMs = ms;
    }
    void SetOpen()
    {
        EndDataPos = kAreaOpen;
        EndPos = kAreaOpen;
        EndMs = kAreaOpenMs;
    }
};

// One segment of a re-sealing plan.
struct SealRange {
    uint64_t From = 0;
    uint64_t To = 0;
    int32_t Seal = 0; // 1 must be sealed, 0 must be unsealed
};

struct SealSegment {
    uint64_t From = 0;
    uint64_t To = 0;
    int64_t WantedBegin = -1;
    int64_t WantedEnd = -1;
    int64_t Split = -1;
    std::vector<SealRange> Ranges;
};

// What playback uses of the seal map while it plays and reads the data: it reports every
// in-band seal marker it meets and asks where sealed stretches lie. The bookmark model
// implements it; playback holds only this.
class IBookSealMap {
public:
    virtual ~IBookSealMap() = default;
    virtual void FillSealMap(const char tag[8], uint64_t pos, uint64_t dataPos) = 0;
    virtual int GetCutAtPos(uint64_t dataPos, int32_t* state) = 0;
    virtual uint64_t GetSealStart(uint64_t dataPos) = 0;
    virtual uint64_t GetSealEnd(uint64_t dataPos) = 0;
    virtual bool HasCutInRange(int64_t fromMs, int64_t toMs) = 0;
    virtual int64_t AddPlayTimeMs(int64_t startMs, int64_t playMs) = 0;
};
