// The frames of a recording copy's kept video streams that are ready to be written: per
// output stream a lock, a block file with the frames and their list in arrival order. The
// export's thread stores passed-through frames and reads them back when their record's turn
// comes; a decoder's thread may store frames at the same time, each append under the
// stream's lock.
#pragma once
#include "IntermReusFile.h"
#include "WorkFile.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

struct CWorkFile::ExpHvkFrames {
    struct Frame {
        uint64_t block = 0;
        uint32_t length = 0;
        uint64_t pos = 0; // the payload's position in the source data stream
    };
    std::array<std::mutex, 32> locks;
    std::array<std::unique_ptr<CIntermReusFile>, 32> files;
    std::array<std::deque<Frame>, 32> lists;

    // The stream's block file in the temporary folder; false with the error recorded.
    bool Open(int stream, const std::string& folder);
    // The oldest frame of the stream when it is the one at pos: copied into out and removed.
    // 1 taken, 0 none yet, -1 another frame is first (it stays).
    int TakeFirst(int stream, uint64_t pos, std::vector<uint8_t>& out);
};
