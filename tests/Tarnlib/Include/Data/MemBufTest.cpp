#include "MemBuf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(CMemBuf, ReserveWithinCapacityAllocatesNothing)
{
    CMemBuf buf;
    ASSERT_TRUE(buf.Reserve(100));
    uint8_t* first = buf.block;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(buf.data, first);
    EXPECT_EQ(buf.capacity, 100u);
    ASSERT_TRUE(buf.Reserve(64));
    EXPECT_EQ(buf.block, first);
    EXPECT_EQ(buf.capacity, 64u);
}

TEST(CMemBuf, KeepMovesTheContents)
{
    CMemBuf buf;
    ASSERT_TRUE(buf.Reserve(8));
    std::memcpy(buf.data, "abcdefgh", 8);
    buf.length = 8;
    ASSERT_TRUE(buf.Reserve(4096, nullptr, true));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data), buf.length), "abcdefgh");

    // Contents that start inside the block move to its start without being garbled.
    buf.data = buf.block + 2;
    buf.length = 6;
    ASSERT_TRUE(buf.Reserve(4096, nullptr, true));
    EXPECT_EQ(buf.data, buf.block);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data), buf.length), "cdefgh");

    ASSERT_TRUE(buf.Append("XY", 2));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data), buf.length), "cdefghXY");
}

TEST(CMemBuf, OversizedRequestsFailWithoutWrapping)
{
    CMemBuf buf;
    ASSERT_TRUE(buf.Reserve(16));
    std::memcpy(buf.data, "keep", 4);
    buf.length = 4;
    uint8_t* block = buf.block;

    // size + 16 would wrap in 32 bits: refused, the buffer unchanged.
    for (uint32_t size : {UINT32_MAX, UINT32_MAX - 15}) {
        ErPr_ERR_DESCR err;
        EXPECT_FALSE(buf.Reserve(size, &err, true));
        EXPECT_EQ(err.kind, 1u);
        EXPECT_EQ(err.code, 14u);
        EXPECT_STREQ(err.function, "malloc");
        EXPECT_EQ(std::string(err.argument), std::to_string(size) + "+16");
        EXPECT_EQ(buf.block, block);
        EXPECT_EQ(buf.capacity, 16u);
        EXPECT_EQ(std::memcmp(buf.data, "keep", 4), 0);
    }

    // Without a description the failure is thrown by pointer.
    try {
        buf.Reserve(UINT32_MAX);
        FAIL() << "no throw";
    } catch (ErPr_ERR_DESCR* d) {
        EXPECT_EQ(d->code, 14u);
        ErPr_FreeErrDescr(d);
    }

    // Appending past the limit fails the same way instead of wrapping the length.
    buf.length = CMemBuf::kMaxSize - 1;
    ErPr_ERR_DESCR err;
    EXPECT_FALSE(buf.Append("ab", 2, &err));
    EXPECT_EQ(err.code, 14u);
    EXPECT_EQ(buf.block, block);
    buf.length = 4;
}

} // namespace
