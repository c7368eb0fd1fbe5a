// The in-band records of the audio data: seal markers, attachments, video frames, part-time
// channel records and end markers between the audio frames. Every forward reader steps
// through the data with CHvkRecWalk; every step advances, and a record whose length is below
// its minimum is reported as damaged instead of being stepped over.
#pragma once
#include <cstddef>
#include <cstdint>

enum class HvkRecKind {
    Audio,      // one audio frame
    Attach,     // "attx#bgn"
    Video,      // "cadr#bgn"
    MarkClear,  // "audi#mrk"
    MarkSealed, // "audi#crp"
    PtcStart,   // "ptch#str"
    PtcStop,    // "ptch#stp"
    DataEnd,    // "data#end"
    NeedMore,   // not enough bytes to decide: read again from here
    Damaged,    // a record's length is below its minimum
};

struct HvkRecStep {
    HvkRecKind kind = HvkRecKind::NeedMore;
    uint64_t length = 0;              // bytes to step over
    const uint8_t* payload = nullptr; // "ptch" records: the item document
    uint32_t payloadLen = 0;
};

// Smallest attachment record: tags, lengths, flags, size, time and two empty texts.
constexpr uint64_t kHvkMinAttachRecord = 36 + 22;

class CHvkRecWalk {
public:
    // hasVideo: the file has video streams (video frame records exist from 3.00 only).
    CHvkRecWalk(uint32_t version, bool hasVideo, uint32_t frameSize)
        : m_version(version), m_video(hasVideo && version >= 300), m_frame(frameSize ? frameSize : 1)
    { }

    void SetFrameSize(uint32_t n) { m_frame = n ? n : 1; }
    uint32_t FrameSize() const { return m_frame; }
    // Minimum header before a record tag is taken up: 34 bytes below 6.00, 20 from.
    uint32_t MinHeader() const { return m_version < 600 ? 34 : 20; }
    // The step at p with avail bytes behind it. A record whose tag or header does not fit in
    // avail asks for more bytes (NeedMore), also when a frame would fit.
    HvkRecStep Step(const uint8_t* p, size_t avail) const;
    // Whether Step at p is an audio frame without looking further: the frame and a tag's
    // length fit and p does not start like a record tag. False says nothing (Step decides).
    bool IsPlainFrame(const uint8_t* p, size_t avail) const { return avail >= m_frame && avail >= 8 && p[4] != '#'; }

private:
    uint32_t m_version;
    bool m_video;
    uint32_t m_frame;
};

// Length without an end marker ("mirr#act" or "hide#sum" and 4 bytes) at the end of what was
// read of a recording in progress.
size_t HvkDropEndMarker(const uint8_t* p, size_t len);

// The frame information of a "cadr" record (what version the recording has decides which
// bytes count; the rest reads as zero).
struct HvkCadrInfo {
    uint8_t bKey = 0;    // byte 0: key frame
    uint8_t bFlag2 = 0;  // byte 1, from 5.00
    uint8_t nStream = 0; // byte 2, from 10.00
    uint16_t nValue = 0; // bytes 3 and 4, from 17.00
};
void ReadCadrInfo(HvkCadrInfo* out, const uint8_t* info, size_t len, uint32_t version);
