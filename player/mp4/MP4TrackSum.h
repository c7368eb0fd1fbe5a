// The summary of one track of an MP4 file from its sample tables, as `hvkmp4 tracks` prints
// it: id, sample and chunk counts, sync samples and duration in media units. Every walk goes
// over the tables' entries, which the file holds, never over the samples they count: a damaged
// count in "stts" costs nothing more than its entry.
#pragma once
#include "FileBuf.h"
#include "MP4BStack.h"

#include <cstdint>

namespace CMP4 {

struct TrackSum {
    uint32_t id = 0;
    int foundAs = 0;          // the ordinal FindTrkInFileById gives for the id (-1 none, 0 error)
    uint32_t samples = 0;     // entries of "stsz"
    uint32_t chunks = 0;      // entries of "co64" where there is one, else of "stco"
    const char* offsets = ""; // "co64", "stco" or "" (neither table)
    uint32_t syncs = 0;       // sync samples among those "stts" counts
    bool syncTable = false;   // a "stss" that passed its checks (without one, or with an empty
                              // one, every sample is a sync sample)
    uint64_t units = 0;       // the sum of "stts": its counts times their deltas
};

enum class TrackSumResult { Track, NoMore, Error };

// Track `ordinal` (from 1) of "moov"; asking in increasing order walks the file once. Tables
// that are missing or fail their checks count as empty. Error: the file could not be read.
TrackSumResult ReadTrackSum(CFileBuf* file, CBStack& st, uint32_t ordinal, TrackSum& sum, ErPr_ERR_DESCR* d);

} // namespace CMP4
