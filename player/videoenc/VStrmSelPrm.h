// Which video streams of a recording an MP4 export carries (up to 32), whether each becomes a
// track of its own or they are combined into one picture, the main stream, the insets of
// picture-in-picture, and the encoder values that travel with the selection.
#pragma once
#include <cstdint>
#include <vector>

struct CVStrmSelPrm {
    static constexpr int kMaxStreams = 32;
    static constexpr uint32_t kAllStreams = 0xFFFFFFFF;

    uint32_t count = 0;           // streams offered, at most 32
    uint32_t mask = 0;            // bit i: stream i; all bits: every stream
    uint32_t multiStream = 0;     // each selected stream its own track
    uint32_t reversible = 0;      // every stream, with the native-information file
    int32_t mainIndex = 0;        // among the selected streams; -1 none
    uint32_t activeMask = 0;      // the recording's active streams (carried)
    std::vector<int32_t> insetOf; // 32 entries (stream drawn inside stream i, -1 none) or empty
    uint32_t pipSize = 0;
    uint32_t pipPos = 0;
    uint32_t enc0 = 0, enc1 = 0;
    uint32_t videoQuality = 0;
    uint32_t enc2 = 0;
    uint32_t encProfile = 66;

    CVStrmSelPrm() = default;
    CVStrmSelPrm(const CVStrmSelPrm& other) { Copy(&other); }
    CVStrmSelPrm& operator=(const CVStrmSelPrm& other)
    {
        if (this != &other)
            Copy(&other);
        return *this;
    }
    virtual ~CVStrmSelPrm() = default;

    // Resets, then takes the other's selection (nothing more when it offers no stream).
    void Copy(const CVStrmSelPrm* other);
    // The number of streams (among the first count) drawn with an inset.
    int GetPipCount() const;
    // A new mask; a pairing whose host or inset is no longer selected is dropped.
    void SetMask(uint32_t newMask);
    // An inset table with every entry -1.
    void ResetInsets();
    bool IsSelected(int stream) const { return stream >= 0 && stream < 32 && ((mask >> stream) & 1); }
    // The position of the stream among the selected ones, -1 when it is not selected.
    int SelectedIndexOf(int stream) const;
    // The stream at a position among the selected ones, -1 when there is none.
    int StreamOfSelectedIndex(int index) const;
};
