// A place in the texts of a recording: a bookmark item (its id; -1 for the file notes), the
// text part of the item, and the byte offsets of the place in that part's text.
#pragma once
#include <cstdint>

// Text parts of an item.
enum FindPart : int32_t {
    FP_NONE = 0, // nothing, or as a range start the item's first part
    FP_SPEAKER = 1,
    FP_NOTE = 2,
    FP_PRIVNOTE = 3,
    FP_FILENOTES = 4,
    FP_DOCKFIELD = 5, // docket fields 1 to 10 are parts 5 to 14
    FP_DOCKCOMMENT = 15,
    FP_END = 16, // as a range end: after the item's last part
};

class CFindPos {
public:
    CFindPos() = default;
    CFindPos(int32_t item, int32_t part, int32_t begin, int32_t end) : idbm(item), field(part), pos1(begin), pos2(end)
    { }

    bool operator==(const CFindPos&) const = default;

    int32_t idbm = -1; // item id (the top four bits are its kind)
    int32_t field = 0; // FindPart
    int32_t pos1 = -1; // first byte of the place, -1 none
    int32_t pos2 = -1; // just past the place, -1 none
};
