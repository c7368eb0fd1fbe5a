// The data chunk of a recording as the recorder lays it out: 8 kHz 16-bit audio frames with
// in-band records between them. The builder remembers where each frame ends and where each
// whole second begins, so tests know the positions a walk must find.
#pragma once
#include "HvkTabl.h"
#include "Tarnlib/HvkBase/HvkTestFile.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace posdata {

using hvktest::Bytes;

struct Stream {
    static constexpr uint32_t kAvg = 16000, kBlock = 2;
    Bytes b;
    uint64_t audio = 0;              // audio count of one channel
    uint32_t chnls = 1;              // channels in the frames written next
    std::vector<uint64_t> after;     // data position after each frame
    std::vector<HvkTablItem> points; // where each whole second begins

    void Frames(uint64_t n)
    {
        for (uint64_t i = 0; i < n; ++i) {
            if (audio % kAvg == 0 && points.size() == audio / kAvg)
                points.push_back({audio / kAvg * 1000, int64_t(b.size())});
            // Digits only: never the start of a record tag.
            for (uint32_t c = 0; c < chnls * kBlock; ++c)
                b.push_back(uint8_t('0' + (after.size() + c) % 10));
            audio += kBlock;
            after.push_back(b.size());
        }
    }
    static uint64_t Count(double sec) { return uint64_t(std::llround(sec * kAvg)); }
    void Until(double sec) { Frames((Count(sec) - audio) / kBlock); }
    // Where a walk to the time stops: after the first frame from which the time is at most 1 ms
    // ahead. Tests ask for times between two frames, so no comparison is a tie.
    static uint64_t CountFound(double sec)
    {
        uint64_t c = uint64_t(std::ceil((sec - 0.001) * kAvg));
        return c + c % kBlock;
    }
    static double SecFound(double sec) { return double(CountFound(sec)) / kAvg; }
    uint64_t Found(double sec) const { return after[CountFound(sec) / kBlock - 1]; }

    uint64_t Tag(const char* t)
    {
        const uint64_t at = b.size();
        b.insert(b.end(), t, t + 8);
        return at;
    }
    uint64_t Video(bool key, uint8_t stream, uint32_t payload = 30)
    {
        const uint64_t at = Tag("cadr#bgn");
        hvktest::Put32(b, 20 + 5 + payload + 8);
        hvktest::Put32(b, 0);
        hvktest::Put32(b, 5); // descriptor length
        const uint8_t d[5] = {uint8_t(key), 0, stream, 0, 0};
        b.insert(b.end(), d, d + 5);
        b.insert(b.end(), payload, 0xEE);
        Tag("cadr#end");
        return at;
    }
    // An attachment with empty path and note; `claimed` overrides the stored length.
    uint64_t Attach(uint32_t size, uint64_t claimed = 0)
    {
        const uint64_t R = 58 + size;
        const uint64_t at = Tag("attx#bgn");
        hvktest::Put64(b, claimed ? claimed : R);
        hvktest::Put32(b, 22);
        hvktest::Put32(b, 0);
        hvktest::Put64(b, size);
        hvktest::Put64(b, 0);
        b.push_back(0);
        b.push_back(0);
        b.insert(b.end(), size, 'x');
        hvktest::Put64(b, R);
        Tag("attx#end");
        return at;
    }
    uint64_t Record(const Bytes& rec)
    {
        const uint64_t at = b.size();
        b.insert(b.end(), rec.begin(), rec.end());
        return at;
    }
};

// An in-band description record: tag, length, item document.
inline Bytes PtcRecord(const char* tag, const std::vector<uint8_t>& doc)
{
    Bytes r(tag, tag + 8);
    hvktest::Put32(r, uint32_t(doc.size()));
    r.insert(r.end(), doc.begin(), doc.end());
    return r;
}

// Records whose length fields are damaged so that a walk could never step past them.
struct DamagedRecord {
    const char* name;
    Bytes bytes;
};
inline std::vector<DamagedRecord> DamagedRecords()
{
    auto head = [](const char* tag) { return Bytes(tag, tag + 8); };
    Bytes attx = head("attx#bgn");
    hvktest::Put64(attx, 8); // shorter than its own fields
    attx.insert(attx.end(), 40, 0);
    Bytes cadr = head("cadr#bgn");
    hvktest::Put32(cadr, 0);
    cadr.insert(cadr.end(), 40, 0);
    Bytes ptch = head("ptch#str");
    hvktest::Put32(ptch, 100000); // longer than any piece a walk reads
    ptch.insert(ptch.end(), 100000, 'q');
    return {{"attachment shorter than its fields", attx}, {"video frame of length 0", cadr},
        {"description longer than any read", ptch}};
}

} // namespace posdata
