// The box stack: the root and up to nine boxes below it, for finding a box by a path of types
// and occurrences, walking the box tree depth first, and writing nested boxes whose sizes are
// filled in when each ends (growing to a 64-bit size where room was reserved).
#pragma once
#include "MP4Box.h"

#include <initializer_list>
#include <span>

namespace CMP4 {

// One step of a path: a type and its occurrence among the siblings, from 1.
struct CPathStep {
    const char* type;
    uint32_t occurrence;
};

class CBStack {
public:
    static constexpr int kCapacity = 10;
    enum : uint32_t { kReserveLarge = 1 }; // BeginWriteBox: room for a 64-bit size

    struct Entry {
        CBox box;
        uint32_t ordinal = 0;    // children of the parent read up to and including this box
        uint32_t matched = 0;    // searching: boxes of the searched type met; walking: 1 for a first child
        uint32_t childCount = 0; // counted when entered for reading; closed so far when writing
        uint32_t largeSize = 0;  // bit 0: the writer reserved room for a 64-bit size
    };

    int32_t capacity = kCapacity;
    int32_t level = -1; // the deepest valid entry; -1 until set on a file
    Entry entries[kCapacity];

    CBStack() { Reset(); }
    void Reset();

    // Entry 0 becomes the root of the file with its children counted; level 0.
    bool InitFromFile(CFileBuf* file, ErPr_ERR_DESCR* d);
    // Finds the boxes of a path (at most nine steps; a null type ends it early). False only
    // on a read error or an over-long path; level is the number of leading steps found and
    // entry i holds the box of step i. Asking only for a later occurrence of the same type
    // continues from the previous search.
    bool FindBox(CFileBuf* file, ErPr_ERR_DESCR* d, std::span<const CPathStep> path);
    bool FindBox(CFileBuf* file, ErPr_ERR_DESCR* d, std::initializer_list<CPathStep> path)
    {
        return FindBox(file, d, std::span<const CPathStep>(path.begin(), path.size()));
    }
    // The next box of a depth-first walk at entry level; level 0 when the walk has ended.
    // Boxes at depth 9 are leaves.
    bool GetNextBoxInTree(CFileBuf* file, ErPr_ERR_DESCR* d);
    void ClearAboveLevel();

    // Begins a box at the end of the output; ext is used only for "uuid".
    bool BeginWriteBox(const char* type, const uint8_t* ext, uint32_t flags, ErPr_ERR_DESCR* d);
    // Ends the innermost open box: writes its size (16-byte header from 4 GiB on where room
    // was reserved) and positions the output at its end again.
    bool EndWriteBox(const char* type, ErPr_ERR_DESCR* d);

private:
    bool StackFault(ErPr_ERR_DESCR* d) const;
    bool ScanFor(int i, const CPathStep& step, bool& found, ErPr_ERR_DESCR* d);
};

// The track id in a track header ("tkhd": 84 content bytes for version 0, else 96).
bool ReadTrackId(CBox& tkhd, uint32_t& id, ErPr_ERR_DESCR* d);

// The ordinal (from 1) of the "trak" in "moov" whose header carries the id; -1 when there
// is none; 0 on an error.
int FindTrkInFileById(CFileBuf* file, CBStack& stack, uint32_t trackId, ErPr_ERR_DESCR* d);

} // namespace CMP4
