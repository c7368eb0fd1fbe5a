/*
 * Tests the records that a scope leaves on the stack for as long as it runs, and that a reader may
 * later examine by raw address. The tests make records directly or through HVK_TRACE, then look at
 * them from two sides: through the accessors and through the bytes at fixed offsets. Current()
 * gives the thread's newest record and Older() leads to the enclosing one, so records have to end
 * in the reverse order of their making. Describe and PrintStack put their text into a CollectSink,
 * where it is compared.
 */
#include "TracePoint.h"
#include "CoreTestLog.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

template<class T> T ReadAt(const void* p, size_t offset)
{
    // Copying the bytes avoids alignment and aliasing trouble, and also works on storage whose
    // object has already been destroyed.
    T v;
    std::memcpy(&v, static_cast<const char*>(p) + offset, sizeof v);
    return v;
}

// Holds the address of a record that is gone once Throws() has been left: it may be compared, but
// not dereferenced.
const CTracePoint* g_seen = nullptr;

__attribute__((noinline)) void Throws()
{
    HVK_TRACE();
    g_seen = CTracePoint::Current();
    throw std::runtime_error("x");
}

TEST(TracePoint, FieldsSitAtTheOffsetsReadersUse)
{
    static const char kPath[] = "C:\\src\\Tarnlib\\Thing.cpp";
    // sizeof counts the terminating zero, the length argument does not, hence the - 1.
    CTracePoint tp(kPath, sizeof kPath - 1, 321);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(&tp) % 8);
    EXPECT_EQ(CTracePoint::kLive, ReadAt<uint32_t>(&tp, 0));
    EXPECT_EQ(321u, ReadAt<uint32_t>(&tp, 4));
    EXPECT_NE(nullptr, ReadAt<const void*>(&tp, 8));
    EXPECT_EQ(0u, ReadAt<uint64_t>(&tp, 16));
    EXPECT_EQ(kPath, ReadAt<const char*>(&tp, 24));
    EXPECT_EQ(sizeof kPath - 1, ReadAt<uint32_t>(&tp, 32));
    EXPECT_TRUE(CTracePoint::LooksLikeRecord(&tp));
    EXPECT_STREQ("Thing.cpp", tp.FileNamePart());
}

TEST(TracePoint, ScopeLeftByExceptionLeavesTheChain)
{
    // Compared with later instead of null, so the test also holds when the thread already has a
    // record.
    const CTracePoint* before = CTracePoint::Current();
    EXPECT_THROW(Throws(), std::runtime_error);
    ASSERT_NE(nullptr, g_seen);
    EXPECT_NE(before, g_seen);
    EXPECT_EQ(before, CTracePoint::Current());
}

TEST(TracePoint, ThreadChainIsNewestFirstAndUnwinds)
{
    const CTracePoint* base = CTracePoint::Current();
    {
        HVK_TRACE();
        const CTracePoint* outer = CTracePoint::Current();
        {
            HVK_TRACE();
            const CTracePoint* inner = CTracePoint::Current();
            EXPECT_EQ(outer, inner->Older());
            EXPECT_EQ(CTracePoint::kLive, inner->State());
        }
        EXPECT_EQ(outer, CTracePoint::Current());
    }
    EXPECT_EQ(base, CTracePoint::Current());
}

TEST(TracePoint, EndedRecordKeepsItsMagic)
{
    // Raw storage outlives the explicit destructor call, so the bytes the ended record leaves
    // behind can still be examined.
    alignas(8) unsigned char slot[sizeof(CTracePoint)];
    auto* tp = new (slot) CTracePoint("a.cpp", 5, 1);
    tp->~CTracePoint();
    EXPECT_EQ(CTracePoint::kEnded, ReadAt<uint32_t>(slot, 0));
    EXPECT_TRUE(CTracePoint::LooksLikeRecord(slot));
}

TEST(TracePoint, LongPathKeepsItsEndWithinTheLimit)
{
    std::string path(400, 'd');
    path += "/File.cpp";
    CTracePoint tp(path.c_str(), path.size(), 7);
    // The path has 400 + 9 = 409 characters. Its length is cut to the limit, and since the file
    // name is still found, the characters are dropped from the front.
    EXPECT_EQ(CTracePoint::kMaxNameLen, tp.NameLength());
    EXPECT_TRUE(CTracePoint::LooksLikeRecord(&tp));
    EXPECT_STREQ("File.cpp", tp.FileNamePart());
}

TEST(TracePoint, RejectsBytesThatAreNoRecord)
{
    alignas(8) unsigned char junk[40] = {};
    EXPECT_FALSE(CTracePoint::LooksLikeRecord(junk));
    const uint32_t live = CTracePoint::kLive;
    std::memcpy(junk, &live, 4);
    const char* name = "abc";
    std::memcpy(junk + 24, &name, 8);
    // "abc" has its terminating zero at index 3, so a length of 5 does not fit it. The right magic
    // alone is not enough to pass as a record.
    const uint32_t wrongLen = 5;
    std::memcpy(junk + 32, &wrongLen, 4);
    EXPECT_FALSE(CTracePoint::LooksLikeRecord(junk));
}

TEST(TracePoint, DescribePrintsLiveAndEndedRecords)
{
    CollectSink sink;
    {
        CTracePoint tp("C:\\src\\Video.cpp", 16, 88);
        ASSERT_TRUE(CTracePoint::Describe(&tp, 0, "TP: ", &sink));
        ASSERT_EQ(1u, sink.texts.size());
        const auto code = reinterpret_cast<uintptr_t>(tp.CodeAddress());
        char want[128];
        // The address is printed as two 32-bit halves: 0x7F1234567890 becomes 7F12.34567890.
        std::snprintf(want, sizeof want, "TP: Enter Video.cpp 88 %X.%08X D=0=0", static_cast<unsigned>(code >> 32),
            static_cast<unsigned>(code & 0xFFFFFFFF));
        EXPECT_EQ(want, sink.texts[0]);
    }
    alignas(8) unsigned char slot[sizeof(CTracePoint)];
    auto* tp = new (slot) CTracePoint("b.cpp", 5, 9);
    tp->~CTracePoint();
    EXPECT_TRUE(CTracePoint::Describe(slot, 0, "", &sink));
    // Position 0 means that the text starts this way; the code address behind it is not compared.
    EXPECT_EQ(0u, sink.texts.back().find("Leave b.cpp 9 "));
}

TEST(TracePoint, PathEndingInASeparatorIsShownWhole)
{
    // The stack reader and the record's own accessor take the name part the same way as the
    // error descriptions: a path without a name behind its last separator stays whole.
    CollectSink sink;
    CTracePoint tp("src/gen/", 8, 3);
    EXPECT_STREQ("src/gen/", tp.FileNamePart());
    ASSERT_TRUE(CTracePoint::Describe(&tp, 0, "", &sink));
    EXPECT_EQ(0u, sink.texts.back().find("Enter src/gen/ 3 ")) << sink.texts.back();
}

TEST(TracePoint, ProbingUnreadableMemoryIsSafe)
{
    CollectSink sink;
    alignas(8) unsigned char fake[40] = {};
    const uint32_t live = CTracePoint::kLive;
    std::memcpy(fake, &live, 4);
    // Magic and length are plausible here, so only the name pointer can give the record away.
    // Address 0x10 lies in the lowest page, which is normally not mapped.
    const char* wild = reinterpret_cast<const char*>(uintptr_t {0x10});
    std::memcpy(fake + 24, &wild, 8);
    const uint32_t len = 3;
    std::memcpy(fake + 32, &len, 4);
    EXPECT_FALSE(CTracePoint::Describe(fake, 0, "", &sink));
    EXPECT_FALSE(CTracePoint::LooksLikeRecord(reinterpret_cast<const void*>(uintptr_t {0x18})));
    EXPECT_TRUE(sink.texts.empty());
}

} // namespace

namespace {

TEST(TracePoint, ReadAtAndPrintStackWalkTheThreadsOwnChain)
{
    CTracePoint outer("/src/player/Outer.cpp", 22, 10);
    CTracePoint inner("C:\\src\\Inner.cpp", 16, 20);
    CTracePoint::Copy c;
    ASSERT_EQ(CTracePoint::ReadAt(&inner, &c), 1);
    EXPECT_EQ(c.state, CTracePoint::kLive);
    EXPECT_EQ(c.line, 20u);
    EXPECT_STREQ(c.path, "C:\\src\\Inner.cpp");
    EXPECT_STREQ(c.namePart, "Inner.cpp");
    EXPECT_EQ(CTracePoint::ReadAt(&outer, nullptr), 1);
    // Anything else is no record of this thread; the address is never read.
    uint64_t junk[6] = {CTracePoint::kLive, 1, 2, 3, 4, 5};
    EXPECT_EQ(CTracePoint::ReadAt(junk, &c), 0);
    EXPECT_EQ(CTracePoint::ReadAt(reinterpret_cast<const void*>(0x10), &c), 0);

    CollectSink sink;
    CTracePoint::PrintStack(0, &sink);
    // Older records of the thread may follow, so only the two newest are compared. The assertion
    // stops the test before a missing entry is indexed.
    ASSERT_GE(sink.texts.size(), 2u);
    EXPECT_EQ(sink.texts[0], "Inner.cpp 20");
    EXPECT_EQ(sink.texts[1], "Outer.cpp 10");
}

} // namespace
