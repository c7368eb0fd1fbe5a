// Reads any bytes as an MP4 file to be prepared for web playback: the checks either refuse it
// or the rewrite goes through, and the rewritten file is a well-formed box sequence again.
#include "FileBuf.h"
#include "MP4BStack.h"
#include "MemFileMuPltf.h"
#include "PrepMP4forInet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    CMemFileMuPltf src("fuzz.mp4");
    src.Write(data, int32_t(size), nullptr);
    ErPr_ERR_DESCR d;
    CPrepMP4forInet prep;
    const int r = prep.IsNeedPrepare(&src, 0x103, nullptr, &d);
    if (r < 0 || r > 4)
        std::abort();
    if (r != CPrepMP4forInet::RC_Success)
        return 0;
    CMemFileMuPltf dst("out.mp4");
    if (!prep.CopyAll(&dst, &d))
        return 0;
    CFileBuf buf;
    buf.Attach(&dst, 256);
    CMP4::CBox root;
    uint32_t count = 0;
    bool allWell = false;
    if (!CMP4::CBox::SetRoot(&buf, root, &d) || !root.CountChildren(count, &allWell, nullptr, &d) || !allWell)
        std::abort();
    CMP4::CBStack st;
    if (!st.FindBox(&buf, &d, {{"ftyp", 1}}) || st.level != 1 || st.entries[1].ordinal != 1)
        std::abort();
    if (!st.FindBox(&buf, &d, {{"moov", 1}}) || st.level != 1 || st.entries[1].ordinal != 2)
        std::abort();
    return 0;
}
