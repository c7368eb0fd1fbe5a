// Reads any bytes as an MP4 file and summarises its tracks as `hvkmp4 tracks` does: the walk
// ends, and every count it gives from a table that passed its checks fits in the file.
#include "FileBuf.h"
#include "MP4TrackSum.h"
#include "MemFileMuPltf.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    CMemFileMuPltf file("fuzz.mp4");
    file.Write(data, int32_t(size), nullptr);
    CFileBuf buf;
    buf.Attach(&file, 256);
    CMP4::CBStack st;
    ErPr_ERR_DESCR d;
    CMP4::TrackSum t;
    for (uint32_t i = 1;; ++i) {
        const CMP4::TrackSumResult r = CMP4::ReadTrackSum(&buf, st, i, t, &d);
        if (r != CMP4::TrackSumResult::Track)
            return 0;
        // Each track is a box of at least eight bytes.
        if (uint64_t(i) * 8 > size)
            std::abort();
        // A checked table's entries lie in the file: at least four bytes each.
        if (uint64_t(t.samples) * 4 > size || uint64_t(t.chunks) * 4 > size)
            std::abort();
    }
}
