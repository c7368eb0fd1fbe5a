// Reads any bytes as a recording in progress: the head region (OpenHead and its scan), then the
// footer twice, once from a footer stream and once from the file's own tail, as the footer
// reader thread does. Every read must answer with a result, never crash, hang or read outside
// its buffers. Input: a 32-bit length n, n bytes of the recording, the rest the footer stream.
#include "HvkBase.h"
#include "HvkBytes.h"
#include "MemFile.h"
#include "OneErrInfo.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

void ReadFooter(CHvkBase& b, CHvkMemFile& strm, CHvkMemFile& work)
{
    HvkFooterState st;
    for (int pass = 0; pass < 2; ++pass) {
        uint64_t dataLen = 0;
        std::unique_ptr<structHvkTabl> t;
        std::unique_ptr<structHvkFNote> n;
        std::unique_ptr<CHvkBook> bk;
        std::unique_ptr<HvkPtcList> p;
        COneErrInfo log;
        (void)b.ReadFooter_Online(&strm, &work, st, &dataLen, pass == 1, &t, &n, &bk, &p, &log);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 20))
        return 0;
    const size_t n = std::min<size_t>(HvkLe::U32(data), size - 4);
    const std::vector<uint8_t> rec(data + 4, data + 4 + n), stream(data + 4 + n, data + size);
    {
        HvkChunkSlots slots;
        COneErrInfo err;
        (void)CHvkBase::ScanHeadRegion(slots, rec.data(), rec.size(), 16, &err);
    }
    CHvkMemFile file(rec, "fuzz.hvk");
    CHvkBase b;
    COneErrInfo err;
    if (!b.OpenHead(&file, "fuzz.hvk", 64, 1, &err))
        return 0;
    {
        CHvkMemFile strm(stream, "fuzz.hvk:footer"), work(rec, "fuzz.hvk");
        ReadFooter(b, strm, work);
    }
    {
        // No footer stream: the tail of the file itself.
        CHvkMemFile strm, work(rec, "fuzz.hvk");
        strm.FailOpen(2);
        ReadFooter(b, strm, work);
    }
    b.Close();
    return 0;
}
