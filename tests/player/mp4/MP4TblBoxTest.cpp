// The sample-table readers: the checks of every table, and the sample offsets against a
// brute-force sum over the same tables.
#include "FileBuf.h"
#include "MP4TblBox.h"
#include "MemFileMuPltf.h"
#include "Mp4Fixtures.h"
#include "MuError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using mp4fx::Be32s;
using mp4fx::Box;
using mp4fx::Bytes;
using mp4fx::Cat;

namespace {

// One table box in a memory file, read by a reader of the test's choice.
class TableFile {
public:
    // The box object is built over m_buf, and m_buf is attached to m_file, so the file has to be
    // declared first and outlive the other two. Only the first four characters of type go into the
    // header, so a shorter string would be read past its end.
    TableFile(const char* type, const Bytes& content) : m_file("tables.mp4")
    {
        const Bytes b = mp4fx::Box(type, content);
        m_file.Write(b.data(), int32_t(b.size()), nullptr);
        m_buf.Attach(&m_file, 256);
        CMP4::CBox root;
        CMP4::CBox::SetRoot(&m_buf, root, nullptr);
        CMP4::GetNextCheckedBox(root, m_box, nullptr);
    }
    CMP4::CBox& Box() { return m_box; }

private:
    CMemFileMuPltf m_file;
    CFileBuf m_buf;
    CMP4::CBox m_box;
};

// The leading 0 fills the version and flags word. The count is written as given and not compared
// with the entries, which lets a case declare a wrong one: Full(2, Be32s({40})) announces two
// entries but holds four bytes.
Bytes Full(uint32_t count, const Bytes& entries)
{
    return Cat({Be32s({0, count}), entries});
}

enum class Kind { Stsc, Stsz, Stco, Co64, Stss, Stts };

struct CheckCase {
    const char* what;
    Kind kind;
    Bytes content;
    // Passed to the reader unchanged. The cases pin the bits down: 1 refuses an empty table, 2
    // makes "stss" start at sample 1, and 4 makes "stsc" refuse a sample description other than 1.
    // They add up, so 5 is the first and the last.
    int flags;
    const char* failure; // function text, null when the table passes
};

// Each reader is a temporary that ends with its return statement, so only the verdict and the text
// in d survive. Stsz, Stco and Co64 go through the base check alone; the other kinds also have
// rules about their entry values.
bool ReadAs(Kind kind, CMP4::CBox& box, int flags, ErPr_ERR_DESCR* d)
{
    switch (kind) {
    case Kind::Stsc: return CMP4::TblBoxEx_stsc().ReadAndCheck(box, flags, d);
    case Kind::Stsz: return CMP4::TblBoxEx_stsz().ReadAndCheckBase(box, flags, d);
    case Kind::Stco: return CMP4::TblBoxEx_stco().ReadAndCheckBase(box, flags, d);
    case Kind::Co64: return CMP4::TblBoxEx_co64().ReadAndCheckBase(box, flags, d);
    case Kind::Stss: return CMP4::TblBoxEx_stss().ReadAndCheck(box, flags, d);
    case Kind::Stts: return CMP4::TblBoxEx_stts().ReadAndCheck(box, flags, d);
    }
    return false;
}

class Checks : public ::testing::TestWithParam<CheckCase> { };

TEST_P(Checks, TableIsAcceptedOrRefusedWithItsText)
{
    const CheckCase& c = GetParam();
    // The box is named "tabl" whatever the kind, so the readers are shown to work without looking
    // at the type, and the expected argument text is the same for all but the size. An empty
    // "stco" has 8 bytes of content and is reported with size 16.
    TableFile f("tabl", c.content);
    ErPr_ERR_DESCR d;
    const bool ok = ReadAs(c.kind, f.Box(), c.flags, &d);
    EXPECT_EQ(ok, c.failure == nullptr) << c.what;
    if (c.failure) {
        EXPECT_STREQ(d.function, c.failure) << c.what;
        EXPECT_EQ(d.code, MU_E_FAIL) << c.what;
        EXPECT_EQ(std::string(d.argument),
            "[tabl] offs 0 size " + std::to_string(8 + c.content.size()) + " file [tables.mp4]");
    }
}

// The function text tells which check refused: the base check for missing counts, short content
// and tables without entries, the table's own check for entry values.
const char* const kBase = "CMP4::TblBoxEx<>::ReadAndCheckBase";
const char* const kStsc = "CMP4::TblBoxEx_stsc::ReadAndCheck";
const char* const kStss = "CMP4::TblBoxEx_stss::ReadAndCheck";
const char* const kStts = "CMP4::TblBoxEx_stts::ReadAndCheck";

// The overflow cases sit right at the limit. In "run above 32 bits" chunks 1 to 0x10001 hold
// 0x10000 samples each, 0x100010000 in all. In "sum above 32 bits" 0xFFFFFFFF samples fit, and the
// one chunk counted for the last entry brings the sum to 0x100000000. The last entry has no
// successor to give its length, so alone with 0xFFFFFFFF samples it passes.
INSTANTIATE_TEST_SUITE_P(Mp4, Checks,
    ::testing::Values(CheckCase {"empty table", Kind::Stco, Full(0, {}), 0, nullptr},
        CheckCase {"empty table where one is required", Kind::Stco, Full(0, {}), 1, kBase},
        CheckCase {"shorter than its count", Kind::Stco, Be32s({0}), 0, kBase},
        CheckCase {"entries beyond the content", Kind::Stco, Full(2, Be32s({40})), 0, kBase},
        CheckCase {"co64 entries", Kind::Co64, Full(1, Be32s({1, 0})), 1, nullptr},
        CheckCase {"co64 half an entry", Kind::Co64, Full(1, Be32s({1})), 1, kBase},
        CheckCase {"stsz list", Kind::Stsz, Be32s({0, 0, 2, 10, 20}), 1, nullptr},
        CheckCase {"stsz common size without a list", Kind::Stsz, Be32s({0, 512, 5}), 1, kBase},
        CheckCase {"stsz without its count", Kind::Stsz, Be32s({0, 0}), 0, kBase},
        CheckCase {"stsc runs", Kind::Stsc, Full(2, Be32s({1, 3, 1, 4, 257, 1})), 5, nullptr},
        CheckCase {"stsc first entry not chunk 1", Kind::Stsc, Full(1, Be32s({2, 3, 1})), 1, kStsc},
        CheckCase {"stsc first chunks not rising", Kind::Stsc, Full(2, Be32s({1, 3, 1, 1, 3, 1})), 1, kStsc},
        CheckCase {"stsc no samples per chunk", Kind::Stsc, Full(1, Be32s({1, 0, 1})), 1, kStsc},
        CheckCase {"stsc second sample description", Kind::Stsc, Full(1, Be32s({1, 3, 2})), 5, kStsc},
        CheckCase {"stsc second sample description allowed", Kind::Stsc, Full(1, Be32s({1, 3, 2})), 1, nullptr},
        CheckCase {"stsc run above 32 bits", Kind::Stsc, Full(2, Be32s({1, 0x10000, 1, 0x10002, 1, 1})), 1, kStsc},
        CheckCase {"stsc sum above 32 bits", Kind::Stsc, Full(2, Be32s({1, 0xFFFFFFFF, 1, 2, 1, 1})), 1, kStsc},
        CheckCase {"stsc last entry is one chunk", Kind::Stsc, Full(1, Be32s({1, 0xFFFFFFFF, 1})), 1, nullptr},
        CheckCase {"stss rising", Kind::Stss, Full(3, Be32s({1, 5, 9})), 3, nullptr},
        CheckCase {"stss equal entries", Kind::Stss, Full(2, Be32s({5, 5})), 1, kStss},
        CheckCase {"stss not starting at 1", Kind::Stss, Full(1, Be32s({2})), 3, kStss},
        CheckCase {"stss not starting at 1 allowed", Kind::Stss, Full(1, Be32s({2})), 1, nullptr},
        CheckCase {"stts entries", Kind::Stts, Full(2, Be32s({3, 512, 4, 1024})), 1, nullptr},
        CheckCase {"stts sample count 0", Kind::Stts, Full(2, Be32s({3, 512, 0, 1024})), 1, kStts},
        CheckCase {"stts sum above 32 bits", Kind::Stts, Full(2, Be32s({0xFFFFFFFF, 1, 1, 1})), 1, kStts}));

// Tables of one track and the brute-force offsets they give.
struct Track {
    // First chunks count from 1 and must rise. A run lasts until the chunk before the next run's
    // first, and the last one until the end of the chunk table.
    std::vector<std::pair<uint32_t, uint32_t>> runs; // first chunk, samples per chunk
    std::vector<uint32_t> sizes;
    std::vector<uint64_t> chunks;

    Bytes Stsc() const
    {
        Bytes e;
        for (auto [first, per] : runs)
            e = Cat({e, Be32s({first, per, 1})});
        return Full(uint32_t(runs.size()), e);
    }
    Bytes Stsz() const
    {
        // The second word is the common sample size; 0 there means that a list with one size per
        // sample follows.
        Bytes b = Be32s({0, 0, uint32_t(sizes.size())});
        for (uint32_t s : sizes)
            mp4fx::Put32(b, s);
        return b;
    }
    // Offsets are cut to their low 32 bits, so a chunk at 4295001760 is stored as 34464.
    // BruteForce with wrap32 makes the same cut.
    Bytes Stco() const
    {
        Bytes e;
        for (uint64_t c : chunks)
            mp4fx::Put32(e, uint32_t(c));
        return Full(uint32_t(chunks.size()), e);
    }
    Bytes Co64() const
    {
        Bytes e;
        for (uint64_t c : chunks)
            mp4fx::Put64(e, c);
        return Full(uint32_t(chunks.size()), e);
    }
    // Offset of every sample: each chunk's samples follow one another from its offset.
    std::vector<uint64_t> BruteForce(bool wrap32) const
    {
        std::vector<uint64_t> out;
        for (size_t r = 0; r < runs.size(); ++r) {
            // An exclusive, zero-based end. With runs starting at chunks 1 and 4, the first run
            // gets last = 3 and covers indexes 0 to 2, which are chunks 1 to 3.
            const size_t last = r + 1 < runs.size() ? runs[r + 1].first - 1 : chunks.size();
            for (size_t c = runs[r].first - 1; c < last; ++c) {
                uint64_t at = chunks[c];
                // Stopping when the sizes run out keeps the index into sizes below in range, even
                // if the runs describe more samples than there are sizes.
                for (uint32_t k = 0; k < runs[r].second && out.size() < sizes.size(); ++k) {
                    out.push_back(wrap32 ? uint32_t(at) : at);
                    // The sample was pushed just above, so out.size() - 1 is its own index and its
                    // size moves the position to the next sample.
                    at += sizes[out.size() - 1];
                }
            }
        }
        return out;
    }
};

Track RandomTrack(std::mt19937& gen, uint64_t base)
{
    Track t;
    uint32_t chunk = 1;
    const int entries = 1 + int(gen() % 6);
    for (int e = 0; e < entries; ++e) {
        // Odd entries get up to 300 samples per chunk and even ones up to 4, so long and short
        // chunks alternate within a track.
        t.runs.emplace_back(chunk, 1 + gen() % (e % 2 ? 300 : 4));
        chunk += 1 + gen() % 5;
    }
    // After the loop chunk is at least one past the last run's first chunk, so the last run keeps
    // one chunk or more. A single run with a step of 1 leaves chunk at 2 and gives 1 to 3 chunks.
    const uint32_t chunkCount = chunk - 1 + (gen() % 3);
    size_t samples = 0;
    for (size_t r = 0; r < t.runs.size(); ++r) {
        // chunkCount + 1 stands in for the first chunk of a run after the last, so the same
        // subtraction gives every run's length.
        const uint32_t next = r + 1 < t.runs.size() ? t.runs[r + 1].first : chunkCount + 1;
        samples += size_t(next - t.runs[r].first) * t.runs[r].second;
    }
    uint64_t at = base;
    for (size_t s = 0; s < samples; ++s)
        t.sizes.push_back(1 + gen() % 5000);
    for (uint32_t c = 0; c < chunkCount; ++c) {
        t.chunks.push_back(at);
        // A chunk of 300 samples can be larger than this step, so chunks may overlap. That does no
        // harm here, since only offsets are compared and no sample data is read.
        at += 100000 + gen() % 1000;
    }
    return t;
}

// One set of readers serves the whole order, so state left by one lookup is carried into the next.
// A null "stco" selects the 64-bit table; in 32-bit rounds c64 is passed without having been read.
void ExpectOffsets(const Track& t, bool co64, const std::vector<uint32_t>& order)
{
    TableFile fc("stsc", t.Stsc()), fz("stsz", t.Stsz()), fo(co64 ? "co64" : "stco", co64 ? t.Co64() : t.Stco());
    CMP4::TblBoxEx_stsc stsc;
    CMP4::TblBoxEx_stsz stsz;
    CMP4::TblBoxEx_stco stco;
    CMP4::TblBoxEx_co64 c64;
    ASSERT_TRUE(stsc.ReadAndCheck(fc.Box(), 1, nullptr));
    ASSERT_TRUE(stsz.ReadAndCheckBase(fz.Box(), 1, nullptr));
    ASSERT_TRUE(co64 ? c64.ReadAndCheckBase(fo.Box(), 1, nullptr) : stco.ReadAndCheckBase(fo.Box(), 1, nullptr));
    // Has to follow the reads above, because it compares the runs with the chunk count and with
    // the sample count that stsz has read.
    ASSERT_TRUE(stsc.CheckRuns(uint32_t(t.chunks.size()), stsz.Count(), nullptr));
    const std::vector<uint64_t> want = t.BruteForce(!co64);
    ASSERT_EQ(want.size(), t.sizes.size());
    for (uint32_t s : order)
        ASSERT_EQ(stsc.GetSampleOffset(s, stsz, co64 ? nullptr : &stco, &c64), want[s]) << "sample " << s;
    // Beyond the sizes there is no sample.
    EXPECT_EQ(stsc.GetSampleOffset(uint32_t(want.size()), stsz, co64 ? nullptr : &stco, &c64),
        CMP4::TblBoxEx_stsc::kNoOffset);
}

TEST(Mp4Tables, SampleOffsetsAgreeWithTheBruteForceSumInAnyOrder)
{
    // The fixed seed gives the same tables on every run.
    std::mt19937 gen(52);
    for (int round = 0; round < 40; ++round) {
        const bool co64 = round % 2 == 1;
        // 64-bit tables start past 4 GiB; 32-bit ones just below it, so offsets wrap.
        const Track t = RandomTrack(gen, co64 ? 0x1F0000000ull : 0xFFFF0000ull - 100000 * (round % 3));
        std::vector<uint32_t> order(t.sizes.size());
        for (uint32_t s = 0; s < order.size(); ++s)
            order[s] = s;
        ExpectOffsets(t, co64, order); // forwards: the cursor
        std::shuffle(order.begin(), order.end(), gen);
        ExpectOffsets(t, co64, order); // anywhere: restarts
        // A failed ASSERT leaves only ExpectOffsets, so the loop has to stop by itself.
        if (HasFatalFailure())
            return;
    }
}

TEST(Mp4Tables, AChunkBeyondTheOffsetTableHasNoOffset)
{
    Track t;
    t.runs = {{1, 2}};
    t.sizes = {10, 10, 10, 10, 10, 10};
    t.chunks = {1000, 2000, 3000};
    Track cut = t;
    cut.chunks.pop_back(); // stsc and stsz still describe three chunks
    TableFile fc("stsc", cut.Stsc()), fz("stsz", cut.Stsz()), fo("stco", cut.Stco());
    CMP4::TblBoxEx_stsc stsc;
    CMP4::TblBoxEx_stsz stsz;
    CMP4::TblBoxEx_stco stco;
    ASSERT_TRUE(stsc.ReadAndCheck(fc.Box(), 1, nullptr));
    ASSERT_TRUE(stsz.ReadAndCheckBase(fz.Box(), 1, nullptr));
    ASSERT_TRUE(stco.ReadAndCheckBase(fo.Box(), 1, nullptr));
    // Zero-based sample 3 is the second one of chunk 2: 2000 + 10. Sample 4 would open chunk 3,
    // whose offset was removed.
    EXPECT_EQ(stsc.GetSampleOffset(3, stsz, &stco, nullptr), 2010u);
    EXPECT_EQ(stsc.GetSampleOffset(4, stsz, &stco, nullptr), CMP4::TblBoxEx_stsc::kNoOffset);
    // Their runs do not fit the two chunks and six samples.
    ErPr_ERR_DESCR d;
    EXPECT_TRUE(stsc.CheckRuns(3, 6, &d));
    EXPECT_FALSE(stsc.CheckRuns(2, 6, &d));
    EXPECT_STREQ(d.function, "CMP4::TblBoxEx_stsc::CheckRuns");
    EXPECT_EQ(d.code, MU_E_FAIL);
}

struct RunsCase {
    const char* what;
    Bytes stsc;
    uint32_t chunks;
    uint32_t samples;
    bool ok;
};

class Runs : public ::testing::TestWithParam<RunsCase> { };

TEST_P(Runs, FirstChunksAndSampleSumAgainstTheOtherTables)
{
    const RunsCase& c = GetParam();
    TableFile f("stsc", c.stsc);
    CMP4::TblBoxEx_stsc stsc;
    // Must pass first, so that a refusal below can only come from CheckRuns.
    ASSERT_TRUE(stsc.ReadAndCheck(f.Box(), 1, nullptr)) << c.what;
    ErPr_ERR_DESCR d;
    EXPECT_EQ(stsc.CheckRuns(c.chunks, c.samples, &d), c.ok) << c.what;
}

// In the consistent case chunks 1 and 2 hold 3 samples each and chunks 3 and 4 one each, 8 in all.
// The two cases with a first chunk out of range give the sum with the last run counted as one
// chunk, 5 * 3 + 1 = 16 for the first, so the sum alone would not expose them.
INSTANTIATE_TEST_SUITE_P(Mp4, Runs,
    ::testing::Values(RunsCase {"consistent", Full(2, Be32s({1, 3, 1, 3, 1, 1})), 4, 8, true},
        RunsCase {"last first chunk beyond the chunks", Full(2, Be32s({1, 3, 1, 6, 1, 1})), 4, 16, false},
        // Unchecked, the last run would be 4 + 1 - 0x10000 chunks: billions of added chunks.
        RunsCase {"first chunk far beyond", Full(2, Be32s({1, 1, 1, 0x10000, 300, 1})), 4, 0xFFFF + 300, false},
        RunsCase {"fewer samples than sizes", Full(1, Be32s({1, 3, 1})), 4, 13, false},
        RunsCase {"more samples than sizes", Full(1, Be32s({1, 3, 1})), 4, 11, false},
        RunsCase {"no chunks at all", Full(1, Be32s({1, 3, 1})), 0, 0, false}));

TEST(Mp4Tables, TimeToSampleEntriesFollowTheCursor)
{
    TableFile f("stts", Full(3, Be32s({2, 100, 3, 200, 1, 300})));
    CMP4::TblBoxEx_stts stts;
    ASSERT_TRUE(stts.ReadAndCheck(f.Box(), 1, nullptr));
    EXPECT_EQ(stts.TotalSamples(), 6u);
    const uint32_t deltas[] = {100, 100, 200, 200, 200, 300};
    // The order runs forwards first and then jumps back, from 5 to 1 and from 5 to 0, so a cursor
    // that only moves on would fail. The delta is the second word of the entry, hence + 4.
    for (uint32_t s : {0u, 1u, 2u, 3u, 4u, 5u, 1u, 5u, 0u, 3u})
        EXPECT_EQ(MuBe::U32(stts.GetEntryForSample(s) + 4), deltas[s]) << s;
    EXPECT_EQ(stts.GetEntryForSample(6), nullptr);
}

TEST(Mp4Tables, SyncSamplesAndAnAbsentTable)
{
    TableFile f("stss", Full(3, Be32s({1, 4, 9})));
    CMP4::TblBoxEx_stss stss;
    ASSERT_TRUE(stss.ReadAndCheck(f.Box(), 3, nullptr));
    std::string seen;
    for (uint32_t s = 0; s < 10; ++s)
        seen += stss.IsSyncSample(s) ? '1' : '0';
    // Table entries count from 1 and IsSyncSample from 0, so 1, 4 and 9 appear at positions 0, 3
    // and 8.
    EXPECT_EQ(seen, "1001000010");
    EXPECT_TRUE(stss.IsSyncSample(3));
    EXPECT_FALSE(stss.IsSyncSample(1));
    // This reader is never given a box; without a sync table every sample counts as a sync sample.
    CMP4::TblBoxEx_stss none;
    EXPECT_TRUE(none.IsSyncSample(0));
    EXPECT_TRUE(none.IsSyncSample(12345));
}

} // namespace
