#include "IntermReusFile.h"

#include "FileException.h"
#include "TempDir.h"
#include "ThrownFileEx.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kArea = 65536;

// Block n's bytes: recognisable per block and per position, so a block served from the wrong
// place (or stale) never passes.
std::vector<uint8_t> Pattern(uint32_t n, uint32_t len)
{
    std::vector<uint8_t> v(len);
    uint32_t x = n * 2654435761u + 1;
    for (uint32_t i = 0; i < len; ++i) {
        x = x * 1103515245u + 12345u;
        v[i] = uint8_t(x >> 16);
    }
    return v;
}

uint32_t Len(uint32_t n)
{
    return 1000 + (n * 7919u) % 15000;
}

class IntermFile : public ::testing::Test {
protected:
    void OpenSpill(CIntermReusFile& f, uint32_t flags = 5)
    {
        ASSERT_EQ(f.CreateUniqueFile(m_tmp.Dir(), "irf", ".tmp", flags, false), 0u);
    }
    // Makes every later write to the object's file fail (EBADF), reads still work.
    void BreakWrites(CIntermReusFile& f)
    {
        int ro = ::open(f.GetFilePath().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(ro, 0);
        ASSERT_EQ(dup2(ro, f.Descriptor()), f.Descriptor());
        ::close(ro);
    }
    struct Written {
        uint64_t id;
        uint32_t n;
    };
    std::vector<Written> WriteMany(CIntermReusFile& f, uint32_t count, uint32_t first = 0)
    {
        std::vector<Written> out;
        for (uint32_t n = first; n < first + count; ++n) {
            auto data = Pattern(n, Len(n));
            out.push_back({f.WriteBlk(data.data(), uint32_t(data.size())), n});
        }
        return out;
    }
    bool ReadsBack(CIntermReusFile& f, const Written& w)
    {
        std::vector<uint8_t> got(Len(w.n));
        f.ReadBlk(w.id, got.data(), uint32_t(got.size()));
        return got == Pattern(w.n, Len(w.n));
    }
    TempDir m_tmp;
};

TEST_F(IntermFile, AreaSizesAreWholeMultiplesOf64K)
{
    struct Case {
        uint32_t in, out;
    } cases[] = {{100000, 131072}, {65536, 65536}, {1, 65536}, {512 * 1024, 512 * 1024}};
    for (const auto& c : cases) {
        CIntermReusFile f(c.in, 0u);
        EXPECT_EQ(f.GetAreaSize(), c.out) << c.in;
    }
    CIntermReusFile def;
    EXPECT_EQ(def.GetAreaSize(), 512u * 1024u);
}

TEST_F(IntermFile, BlocksPackIntoAreasAndFreedAreasRestartAtZero)
{
    CIntermReusFile f(kArea, 0u);
    std::vector<uint8_t> a(40000, 1), b(40000, 2), c(100, 3);
    const uint64_t id1 = f.WriteBlk(a.data(), 40000);
    const uint64_t id2 = f.WriteBlk(b.data(), 40000);
    EXPECT_EQ(id1, 0u);
    EXPECT_EQ(id2, uint64_t(1) << 32); // did not fit: a new area at offset 0
    const uint64_t id3 = f.WriteBlk(c.data(), 100);
    EXPECT_EQ(id3, (uint64_t(1) << 32) | 40000u); // packed without alignment
    f.FreeBlk(id2);
    f.FreeBlk(id3);
    const uint64_t id4 = f.WriteBlk(c.data(), 100);
    EXPECT_EQ(id4, uint64_t(1) << 32); // the emptied write area starts over
    EXPECT_EQ(f.GetLiveBlocks(), 2u);

    std::vector<uint8_t> big(kArea + 1);
    auto e = ThrownFileEx([&] { f.WriteBlk(big.data(), uint32_t(big.size())); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->m_cause, CFileException::genericException);
    EXPECT_EQ(e->m_lOsError, 8);
}

TEST_F(IntermFile, ThreeAreasSpillTheSecondAndReadBackEveryByte)
{
    CIntermReusFile f(kArea, 0u);
    OpenSpill(f);
    // Fill exactly three areas with 16 KiB blocks.
    std::vector<Written> all;
    for (uint32_t n = 0; n < 12; ++n) {
        auto data = Pattern(n, 16384);
        all.push_back({f.WriteBlk(data.data(), 16384), n});
    }
    EXPECT_EQ(all[4].id >> 32, 1u);
    EXPECT_EQ(all[8].id >> 32, 2u);
    EXPECT_EQ(f.GetFileSlotsUsed(), 1); // the second area went to file slot 0
    EXPECT_EQ(f.GetLength64(), uint64_t(kArea));
    for (const auto& w : all) {
        std::vector<uint8_t> got(16384);
        f.ReadBlk(w.id, got.data(), 16384);
        EXPECT_EQ(got, Pattern(w.n, 16384)) << w.n;
    }
    f.FreeAll();
    EXPECT_EQ(f.GetLength64(), 0u);
    EXPECT_EQ(f.GetLiveBlocks(), 0u);
}

TEST_F(IntermFile, BoundedModeNeverSpills)
{
    CIntermReusFile f(kArea, 2, CIntermReusFile::flagBounded | CIntermReusFile::flagNoSpare, 1);
    std::vector<uint8_t> blk(32768, 7);
    std::vector<uint64_t> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(f.WriteBlk(blk.data(), 32768));
    EXPECT_EQ(f.GetBuffersInUse(), 2);
    EXPECT_EQ(f.WriteBlk(blk.data(), 32768), CIntermReusFile::kNoRoom);
    EXPECT_EQ(f.GetLiveBlocks(), 4u);
    f.FreeBlk(ids[0]);
    f.FreeBlk(ids[1]);
    const uint64_t again = f.WriteBlk(blk.data(), 32768);
    EXPECT_EQ(again, 0u);
    EXPECT_FALSE(f.IsOpen()); // no file was ever needed
}

TEST_F(IntermFile, BadIdsAreRefused)
{
    CIntermReusFile f(kArea, 0u);
    std::vector<uint8_t> blk(100, 1), out(kArea + 1);
    const uint64_t id = f.WriteBlk(blk.data(), 100);
    f.FreeBlk(~uint64_t(0)); // nothing happens
    EXPECT_EQ(f.GetLiveBlocks(), 1u);

    auto neg = ThrownFileEx([&] { f.ReadBlk(~uint64_t(0), out.data(), 1); });
    ASSERT_TRUE(neg);
    EXPECT_EQ(neg->m_cause, CFileException::badSeek);
    EXPECT_EQ(neg->m_lOsError, 9);

    // Reads that would run past the area or name an area that does not exist.
    for (auto bad :
        {std::pair<uint64_t, uint32_t> {id, kArea + 1}, std::pair<uint64_t, uint32_t> {id | (kArea - 10), 11},
            std::pair<uint64_t, uint32_t> {uint64_t(7) << 32, 1}}) {
        auto e = ThrownFileEx([&] { f.ReadBlk(bad.first, out.data(), bad.second); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->m_cause, CFileException::badSeek);
    }
    f.ReadBlk(id, out.data(), 100);
    EXPECT_EQ(out[99], 1);
}

TEST_F(IntermFile, ProducerAndConsumerThreadsWithSpills)
{
    CIntermReusFile f(kArea, 0u);
    OpenSpill(f);
    constexpr uint32_t kBlocks = 3000;
    constexpr size_t kAhead = 60; // the consumer lags: ~500 KiB in flight forces spills

    std::mutex m;
    std::condition_variable cv;
    std::deque<Written> queue;
    bool producerDone = false;
    std::string producerError;

    std::thread producer([&] {
        try {
            for (uint32_t n = 0; n < kBlocks; ++n) {
                auto data = Pattern(n, Len(n));
                const uint64_t id = f.WriteBlk(data.data(), uint32_t(data.size()));
                std::unique_lock<std::mutex> l(m);
                cv.wait(l, [&] { return queue.size() < kAhead; });
                queue.push_back({id, n});
                cv.notify_all();
            }
        } catch (CFileException* e) {
            producerError = "producer: " + std::to_string(e->m_lOsError);
            e->Delete();
        }
        std::lock_guard<std::mutex> l(m);
        producerDone = true;
        cv.notify_all();
    });

    uint32_t verified = 0, wrong = 0;
    for (;;) {
        Written w;
        {
            std::unique_lock<std::mutex> l(m);
            cv.wait(l, [&] { return !queue.empty() || producerDone; });
            if (queue.empty())
                break;
            // Stay behind so that areas must go to the file and come back.
            if (queue.size() < kAhead && !producerDone) {
                cv.wait_for(l, std::chrono::microseconds(200));
                if (queue.size() < kAhead && !producerDone)
                    continue;
            }
            w = queue.front();
            queue.pop_front();
            cv.notify_all();
        }
        if (ReadsBack(f, w))
            ++verified;
        else
            ++wrong;
        f.FreeBlk(w.id);
    }
    producer.join();
    EXPECT_EQ(producerError, "");
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(verified, kBlocks);
    EXPECT_GT(f.GetFileSlotsUsed(), 0) << "the test must force spills";
    EXPECT_EQ(f.GetLiveBlocks(), 0u);
}

TEST_F(IntermFile, WriteFailureWithoutSpareLosesTheAreaNotTheTruth)
{
    CIntermReusFile f(kArea, CIntermReusFile::flagNoSpare);
    OpenSpill(f, 4);
    std::vector<Written> all;
    for (uint32_t n = 0; n < 8; ++n) { // two areas, both in memory
        auto data = Pattern(n, 16384);
        all.push_back({f.WriteBlk(data.data(), 16384), n});
    }
    BreakWrites(f);
    // The third area needs a slot: the second area's write-out fails in the producer.
    auto data = Pattern(99, 16384);
    auto e = ThrownFileEx([&] { f.WriteBlk(data.data(), 16384); });
    ASSERT_TRUE(e);
    const int32_t code = e->m_lOsError;
    EXPECT_NE(code, 0);
    // The first area is intact; the lost one reports the stored error instead of old bytes.
    for (uint32_t n = 0; n < 4; ++n) {
        std::vector<uint8_t> got(16384);
        f.ReadBlk(all[n].id, got.data(), 16384);
        EXPECT_EQ(got, Pattern(n, 16384));
    }
    for (uint32_t n = 4; n < 8; ++n) {
        std::vector<uint8_t> got(16384);
        auto r = ThrownFileEx([&] { f.ReadBlk(all[n].id, got.data(), 16384); });
        ASSERT_TRUE(r) << n;
        EXPECT_EQ(r->m_lOsError, code);
    }
    // Once its blocks are freed the area is usable again.
    for (uint32_t n = 4; n < 8; ++n)
        f.FreeBlk(all[n].id);
    const uint64_t id = f.WriteBlk(data.data(), 16384);
    std::vector<uint8_t> got(16384);
    f.ReadBlk(id, got.data(), 16384);
    EXPECT_EQ(got, data);
}

TEST_F(IntermFile, WriteFailureMetByConsumerGoesToTheProducer)
{
    CIntermReusFile f(kArea, 0u); // with a spare buffer
    OpenSpill(f, 4);
    std::vector<Written> all;
    for (uint32_t n = 0; n < 12; ++n) { // three areas: the second is spilled
        auto data = Pattern(n, 16384);
        all.push_back({f.WriteBlk(data.data(), 16384), n});
    }
    ASSERT_EQ(f.GetFileSlotsUsed(), 1);
    BreakWrites(f);
    // Reading the spilled area means writing the first one out, which now fails: the reader
    // goes on (memory-only) and gets the right bytes.
    for (const auto& w : all)
        EXPECT_TRUE(ReadsBack(f, w)) << w.n;
    EXPECT_TRUE(f.IsMemoryOnly());
    // The producer hears of the failure, then gets "memory only" until a reset.
    auto data = Pattern(50, 100);
    auto first = ThrownFileEx([&] { f.WriteBlk(data.data(), 100); });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->m_lOsError, 6); // the write's own code (bad descriptor for writing)
    auto second = ThrownFileEx([&] { f.WriteBlk(data.data(), 100); });
    ASSERT_TRUE(second);
    EXPECT_EQ(second->m_lOsError, int32_t(0x80004005u));
    // The reset leaves memory-only mode; cutting the (now unwritable) file fails after that.
    auto cut = ThrownFileEx([&] { f.FreeAll(); });
    EXPECT_TRUE(cut);
    EXPECT_FALSE(f.IsMemoryOnly());
}

} // namespace
