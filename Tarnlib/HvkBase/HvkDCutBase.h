// Cut and redaction areas of a redaction bookmark: per video stream a fixed rectangle or a list
// of moving-rectangle intervals, and a set of audio channels; kept as a text inside the note.
// Also the on/off area record shared by the part-time channels and the bookmark model.
#pragma once
#include "LazyArray.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct HvkDCutRect {
    int64_t nPos = -1;
    int32_t nLeft = 0, nTop = 0, nRight = 0, nBottom = 0;
    HvkDCutRect() = default;
    HvkDCutRect(int64_t pos, int32_t l, int32_t t, int32_t r, int32_t b)
        : nPos(pos), nLeft(l), nTop(t), nRight(r), nBottom(b)
    { }
    bool operator==(const HvkDCutRect&) const = default;
};

struct HvkDCutInterval {
    double dA = -1.0, dB = -1.0; // set by the bookmark model; not in the text
    int32_t nKind = 0;           // 0-3
    int32_t nState = 0;          // 0-2
    std::vector<HvkDCutRect> rects;
    bool operator==(const HvkDCutInterval&) const = default;
};

struct HvkDCutEntry {
    bool bUse = false;
    int32_t nLeft = 0, nTop = 0, nWidth = 0, nHeight = 0;
    int32_t nAreaMode = -1; // -1 none, 0 or 1
    std::vector<HvkDCutInterval> intervals;
    bool operator==(const HvkDCutEntry&) const = default;
};

class CHvkDCutBase {
public:
    static constexpr int kStreams = 32;
    CHvkDCutBase() { Reset(); }

    void Reset();
    void Assign(const CHvkDCutBase& o) { *this = o; }
    std::string ToText() const;
    std::string ToTextExt() const;
    // Never fails: what cannot be read is skipped.
    void FromText(const std::string& text);
    // One extended group from the front of text; what was read is removed.
    void FromTextExt(std::string& text);
    bool operator==(const CHvkDCutBase&) const = default;

    // Only redactions have any area: a bookmark's cut state without one stays one pointer.
    LazyArray<HvkDCutEntry, kStreams> entries;
    uint32_t dwAudioMask = 0; // bits 0-29
    uint32_t dwAudioFlag = 0; // 1 or 0
    bool bExtended = false;
};

// An on/off area of the position stream, with positions, event ids and times at both ends.
struct structFPosAreaBase {
    uint64_t nStartDataPos = 0;
    uint64_t nStartAudioPos = 0;
    int32_t nStartEvent = 0;
    uint32_t nStartTime = 0; // ms
    uint64_t nEndDataPos = 0;
    uint64_t nEndAudioPos = 0;
    int32_t nEndEvent = 0;
    uint32_t nEndTime = 0;
    virtual ~structFPosAreaBase() = default;
    virtual void Copy(const structFPosAreaBase* o)
    {
        if (!o)
            return;
        nStartDataPos = o->nStartDataPos, nStartAudioPos = o->nStartAudioPos, nStartEvent = o->nStartEvent,
        nStartTime = o->nStartTime;
        nEndDataPos = o->nEndDataPos, nEndAudioPos = o->nEndAudioPos, nEndEvent = o->nEndEvent, nEndTime = o->nEndTime;
    }
    bool SameAs(const structFPosAreaBase& o) const
    {
        return nStartDataPos == o.nStartDataPos && nStartAudioPos == o.nStartAudioPos && nStartEvent == o.nStartEvent
            && nStartTime == o.nStartTime && nEndDataPos == o.nEndDataPos && nEndAudioPos == o.nEndAudioPos
            && nEndEvent == o.nEndEvent && nEndTime == o.nEndTime;
    }
};

struct FPosArea : structFPosAreaBase { };
