// The read window: which file reads a sequence of requests costs, the end of the file, writes
// that go straight through.
#include "FileBuf.h"
#include "MemFileMuPltf.h"
#include "Mp4Fixtures.h"
#include "MuError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

using mp4fx::Bytes;

namespace {

// A memory file that records every read (offset, count) and can write short.
class CountingFile : public CMemFileMuPltf {
public:
    // Byte i holds i % 253. The period is deliberately not 256, the window size used below: data
    // misplaced by one window differs by 3 instead of looking right. The qualified call fills the
    // file without going through the override that can shorten writes.
    explicit CountingFile(size_t size) : CMemFileMuPltf("counted")
    {
        Bytes b(size);
        for (size_t i = 0; i < size; ++i)
            b[i] = uint8_t(i % 253);
        CMemFileMuPltf::Write(b.data(), int32_t(b.size()), nullptr);
    }
    uint32_t Read(void* buffer, int32_t count, ErPr_ERR_DESCR* d) override
    {
        // The position has to be taken before the read moves it. The count is what was asked for,
        // not what the file delivered.
        reads.emplace_back(GetPosition(nullptr), count);
        return CMemFileMuPltf::Read(buffer, count, d);
    }
    uint32_t Write(const void* buffer, int32_t count, ErPr_ERR_DESCR* d) override
    {
        // The base class really stores fewer bytes and returns that smaller number, as a file that
        // takes only part of the data would.
        return CMemFileMuPltf::Write(buffer, shortBy ? count - shortBy : count, d);
    }

    std::vector<std::pair<int64_t, int32_t>> reads;
    int32_t shortBy = 0;
};

// The byte the constructor put at this offset, for comparing with what the window returns.
uint8_t At(int64_t offset)
{
    return uint8_t(offset % 253);
}

TEST(FileBuf, TheSameBytesTwiceCostOneRead)
{
    CountingFile f(4096);
    CFileBuf buf;
    buf.Attach(&f, 256);
    const uint8_t* p = buf.GetReadPtr(100, 8, nullptr);
    ASSERT_TRUE(p);
    EXPECT_EQ(p[0], At(100));
    ASSERT_TRUE(buf.GetReadPtr(100, 8, nullptr));
    ASSERT_TRUE(buf.GetReadPtr(300, 40, nullptr)); // inside the 256 bytes read at 100
    ASSERT_EQ(f.reads.size(), 1u);
    EXPECT_EQ(f.reads[0], std::make_pair(int64_t(100), int32_t(256)));
}

TEST(FileBuf, ForwardOverlapKeepsTheWindowAndReadsBehindIt)
{
    CountingFile f(4096);
    CFileBuf buf;
    buf.Attach(&f, 256);
    ASSERT_TRUE(buf.GetReadPtr(0, 8, nullptr));
    // The window holds 0 to 255 and the request covers 250 to 265: six bytes are kept and moved,
    // and the file is read from 256 on.
    const uint8_t* p = buf.GetReadPtr(250, 16, nullptr);
    ASSERT_TRUE(p);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(p[i], At(250 + i));
    ASSERT_EQ(f.reads.size(), 2u);
    EXPECT_EQ(f.reads[1].first, 256); // only behind the kept bytes
}

TEST(FileBuf, ReadJustBeforeTheWindowReadsOnlyTheGap)
{
    CountingFile f(4096);
    CFileBuf buf;
    buf.Attach(&f, 256);
    ASSERT_TRUE(buf.GetReadPtr(1000, 8, nullptr));
    // The request covers 996 to 1003 in a block of 256, so 248 bytes are spare and half of them,
    // 124, go in front. The new window starts at 872, the gap up to 1000 is 128 bytes, and the
    // other 128 bytes of the block keep old data from 1000 to 1127.
    const uint8_t* p = buf.GetReadPtr(996, 8, nullptr);
    ASSERT_TRUE(p);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p[i], At(996 + i));
    ASSERT_EQ(f.reads.size(), 2u);
    // The gap: the new window starts half the spare room before the request.
    EXPECT_EQ(f.reads[1].first, 996 - (256 - 8) / 2);
    EXPECT_EQ(f.reads[1].second, 1000 - f.reads[1].first);
    // The old bytes that still fit in the block are kept.
    ASSERT_TRUE(buf.GetReadPtr(1000, 100, nullptr));
    EXPECT_EQ(f.reads.size(), 2u);
}

TEST(FileBuf, LargeReadGrowsTheWindow)
{
    CountingFile f(200000);
    CFileBuf buf;
    buf.Attach(&f, 256);
    const uint8_t* p = buf.GetReadPtr(5, 100000, nullptr);
    ASSERT_TRUE(p);
    // The request starts at 5, so its last byte lies at offset 100004.
    EXPECT_EQ(p[99999], At(100004));
    EXPECT_EQ(f.reads.back().second, 100000);
}

TEST(FileBuf, PastTheEndIsAnErrorUnlessTheCallerAsksHowMuchIsThere)
{
    CountingFile f(1000);
    CFileBuf buf;
    buf.Attach(&f, 256);
    ErPr_ERR_DESCR d;
    // 990 + 20 is 1010, ten bytes more than the file has. Without the fourth argument a partial
    // result counts as a failure.
    EXPECT_EQ(buf.GetReadPtr(990, 20, &d), nullptr);
    EXPECT_EQ(d.code, 38u);
    EXPECT_STREQ(d.function, "<ReadEOF>");
    EXPECT_STREQ(d.argument, "counted");
    int32_t available = -1;
    const uint8_t* p = buf.GetReadPtr(990, 20, &d, &available);
    ASSERT_TRUE(p);
    EXPECT_EQ(available, 10);
    EXPECT_EQ(p[9], At(999));
    // Even wholly behind the end the pointer is not null. A caller that passes the count must go
    // by the count and not by the pointer.
    EXPECT_TRUE(buf.GetReadPtr(2000, 4, &d, &available));
    EXPECT_EQ(available, 0);
    uint8_t b[4];
    EXPECT_FALSE(buf.Read(b, 998, 4, &d));
    EXPECT_STREQ(d.function, "<ReadEOF>");
}

TEST(FileBuf, WritesGoStraightThroughAndEmptyTheWindow)
{
    CountingFile f(1000);
    CFileBuf buf;
    buf.Attach(&f, 256);
    ASSERT_TRUE(buf.GetReadPtr(0, 16, nullptr));
    const uint8_t x[4] = {0xAA, 0xBB, 0xCC, 0xDD};
    // Offset 4 lies inside the window just read. If the window survived the write, the next
    // request would return the old bytes; the second file read counted below shows that it did
    // not.
    ASSERT_TRUE(buf.Write(x, 4, 4, nullptr));
    EXPECT_EQ(f.Data()[4], 0xAA);
    const uint8_t* p = buf.GetReadPtr(0, 16, nullptr);
    ASSERT_TRUE(p);
    EXPECT_EQ(std::memcmp(p + 4, x, 4), 0);
    EXPECT_EQ(f.reads.size(), 2u);
    // A negative offset appends at the current position.
    ASSERT_TRUE(f.SeekFromEnd(0, nullptr));
    ASSERT_TRUE(buf.Write(x, -1, 4, nullptr));
    EXPECT_EQ(f.Data().size(), 1004u);
    EXPECT_EQ(f.Data()[1003], 0xDD);
}

TEST(FileBuf, AShortWriteIsWriteLess)
{
    CountingFile f(10);
    f.shortBy = 1;
    CFileBuf buf;
    buf.Attach(&f, 256);
    const uint8_t x[4] = {1, 2, 3, 4};
    ErPr_ERR_DESCR d;
    // Three of the four bytes reach the file, and that is reported as a failure, not as a smaller
    // count.
    EXPECT_FALSE(buf.Write(x, 0, 4, &d));
    EXPECT_EQ(d.code, MU_E_FAIL);
    EXPECT_STREQ(d.function, "<WriteLess>");
    try {
        buf.Write(x, 0, 4, nullptr);
        ADD_FAILURE() << "no throw";
    } catch (ErPr_ERR_DESCR* e) {
        EXPECT_STREQ(e->function, "<WriteLess>");
        // Whoever catches the thrown description owns it and has to free it.
        ErPr_FreeErrDescr(e);
    }
}

} // namespace
