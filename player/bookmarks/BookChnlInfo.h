// The part-time channels of an export, as the bookmark set of an exported range sees them: a
// list of channels, each with its activity areas and the events they are built from. The
// exporting code hands in its own copy of the recording's channels; cutting the bookmarks to
// the range edits that copy so that the exported channel events match the exported marks.
// Positions are audio positions (bytes of the audio data, as bookmark positions are); ids are
// the ids of the bookmarks that mark the events.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One activity area of a channel: an activation and the following deactivation.
struct BookChnlArea {
    uint64_t nBeginPos = 0;
    uint64_t nEndPos = 0; // all-ones: the channel is still active at the end
    uint32_t nBeginId = 0;
    uint32_t nEndId = 0;
};

class IBookChnlInfo {
public:
    virtual ~IBookChnlInfo() = default;

    virtual size_t GetChnlCount() const = 0;
    virtual int32_t GetChnlMask(size_t chnl) const = 0;
    virtual std::string GetChnlName(size_t chnl) const = 0;
    // "Deactivation of ..." with the channel's title.
    virtual std::string GetDeactivationText(size_t chnl) const = 0;
    virtual std::vector<BookChnlArea> GetChnlAreas(size_t chnl) const = 0;
    // Whether some event of some channel is marked by the bookmark id.
    virtual bool HasEventId(uint32_t id) const = 0;
    // Bitwise OR of the masks of the channels with an area that overlaps [from, to).
    virtual uint32_t GetActiveMask(uint64_t from, uint64_t to) const = 0;

    // Moves the channel's activation (start) or deactivation (!start) at position from to
    // position to, marked by the new id from then on.
    virtual void MoveEvent(size_t chnl, uint64_t from, bool start, uint64_t to, uint32_t newId) = 0;
    // In every channel removes the events after pos and the activations at pos.
    virtual void CutEventsAfter(uint64_t pos) = 0;
    // In every channel removes the events before pos.
    virtual void CutEventsBefore(uint64_t pos) = 0;
    // Moves every event of every channel back by the distance (the export starts at 0).
    virtual void ShiftEvents(uint64_t by) = 0;
    // Each edit above rebuilds the areas of the channels it changes.
};
