// The preparation for web playback on files made by ffmpeg and reshaped by the test-only
// walker, checked by ffprobe (box order, streams and packet counts), ffmpeg (every packet's
// checksum) and the walker (every sample through every chunk offset); the structural refusals
// on hand-built files; and what is left on disk when the copy fails.
#include "FileBuf.h"
#include "FileMuPltf.h"
#include "MP4BStack.h"
#include "MP4TblBox.h"
#include "MemFileMuPltf.h"
#include "Mp4Fixtures.h"
#include "MuError.h"
#include "PrepMP4forInet.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <sstream>

using mp4fx::Be32s;
using mp4fx::Box;
using mp4fx::Bytes;
using mp4fx::Cat;
using mp4fx::Q;

namespace {

// Collects everything the preparation logs, so that a test can search the text for a line or show
// it when an expectation fails.
class LogLines : public CReleaseModeDebug {
public:
    void Output(int32_t, const char* text) override { lines += std::string(text) + "\n"; }
    std::string lines;
};

// The MP4 files of the suite, made once.
class Prep : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Four seconds at 25 frames per second give 100 video frames, with a key frame at least
        // every 25. The sine adds an audio track, so the offset checks cover two chunk tables.
        const std::string video
            = "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=8000 "
              "-t 4 -c:v libx264 -preset ultrafast -g 25 -c:a aac";
        // Eight seconds at 48 kHz are 384000 samples, or 375 AAC frames of 1024: enough to fill
        // one chunk of 257 and leave a rest for a second chunk.
        const std::string audio = "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 8 -c:a aac -movflags -faststart";
        const std::string pcm = "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 1 -c:a pcm_s16le -f mov";
        const std::string recipe = video + "|" + audio + "|" + pcm + "|" + mp4fx::WalkerText();
        // The && chain stops at the first failure, and its order counts: ffmpeg has to make
        // fast.mp4, av.mp4 and audio.mp4 before the walker can reshape them into the other files.
        s_dir = std::make_unique<codecfx::SharedFixtureDir>(recipe, [&](const codecfx::SharedFixtureDir& d) {
            auto in = [&d](const char* name) { return d.File(name); };
            return mp4fx::Ffmpeg(video + " -movflags -faststart", in("av.mp4"))
                && mp4fx::Ffmpeg(video + " -movflags +faststart", in("fast.mp4"))
                && mp4fx::Ffmpeg(audio, in("audio.mp4")) && mp4fx::Ffmpeg(pcm, in("pcm.mov"))
                && Walk("freebeforemoov " + Q(in("fast.mp4")) + " " + Q(in("fastfree.mp4")))
                && Walk("mdat64 " + Q(in("av.mp4")) + " " + Q(in("av64.mp4")))
                && Walk("rechunk " + Q(in("audio.mp4")) + " " + Q(in("c257.mp4")) + " 257")
                && Walk("rechunk " + Q(in("audio.mp4")) + " " + Q(in("c256.mp4")) + " 256");
        });
        s_made = s_dir->Made();
    }
    static void TearDownTestSuite() { s_dir.reset(); }
    // A failed ASSERT in SetUp keeps the test body from running, so no test works on files that
    // were not made.
    void SetUp() override { ASSERT_TRUE(s_made) << "ffmpeg or the walker could not make the files"; }

    static std::string In(const std::string& name) { return s_dir->File(name); }
    static bool Walk(const std::string& args) { return codecfx::Run(mp4fx::Walker() + " " + args); }
    static std::string WalkOut(const std::string& args) { return mp4fx::Capture(mp4fx::Walker() + " " + args).out; }

    std::string Out(const std::string& name) const { return m_out.Path(name); }

    // As the tests use the flags, 0x001 moves "moov", 0x002 splits large chunks, 0x100 allows
    // overwriting and 0x200 copies a file that needs nothing. The log is cleared first, so it
    // holds the lines of the last call only. A caller without a description still gets one passed
    // on, because with a null one a failure is thrown instead of returned.
    int Run(const std::string& src, const std::string& dst, uint32_t flags, ErPr_ERR_DESCR* d = nullptr)
    {
        m_log.lines.clear();
        ErPr_ERR_DESCR own;
        return CPrepMP4forInet::CopyFile(src.c_str(), dst.c_str(), flags, &m_log, d ? d : &own);
    }

    // What the independent tools say about a prepared copy.
    void ExpectPlaysAsBefore(const std::string& src, const std::string& dst)
    {
        // An ASSERT in a helper leaves only the helper: the calling test goes on after it, with
        // the failure recorded. The size check comes first because top[0] and top[1] are read
        // next.
        const auto top = mp4fx::TopLevelByFfprobe(dst);
        ASSERT_GE(top.size(), 3u);
        EXPECT_EQ(top[0], "ftyp");
        EXPECT_EQ(top[1], "moov");
        EXPECT_EQ(mp4fx::StreamsByFfprobe(dst), Cached("streams", src, mp4fx::StreamsByFfprobe));
        const std::string md5 = Cached("framemd5", src, mp4fx::FrameMd5);
        // Two empty answers would compare equal, so the checksum list must hold at least one line
        // with fields before the comparison means anything.
        EXPECT_NE(md5.find(", "), std::string::npos);
        EXPECT_EQ(mp4fx::FrameMd5(dst), md5);
        EXPECT_EQ(WalkOut("check " + Q(src) + " " + Q(dst)).rfind("ok ", 0), 0u);
    }

    // What a tool said about a source file of the shared folder, asked once per test run: the
    // answer is kept beside the file (written whole, then renamed, as other tests may read it).
    static std::string Cached(const char* tag, const std::string& src, std::string (*tool)(const std::string&))
    {
        // In("") gives the prefix of the shared folder, and rfind from position 0 tests only the
        // start of the path. Sources elsewhere are asked afresh and get no kept answer.
        if (src.rfind(In(""), 0) != 0)
            return tool(src); // made by this test: it may change
        const std::string kept = src + "." + tag;
        if (std::ifstream in {kept, std::ios::binary})
            return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::string said = tool(src);
        // The process id keeps two test processes from writing the same part file. The stream
        // below is a temporary that ends with the condition, so the file is closed before it is
        // renamed. If the stream reports a failure, nothing is renamed and the answer is still
        // returned.
        const std::string part = kept + "." + std::to_string(::getpid());
        if (std::ofstream(part, std::ios::binary) << said)
            std::rename(part.c_str(), kept.c_str());
        return said;
    }

    // Chunk offsets per track, as the walker reads them.
    static std::vector<std::vector<uint64_t>> Offsets(const std::string& file)
    {
        // One output line is one track, its numbers the chunk offsets in order. A line without
        // numbers still adds an empty track, so later tracks keep their index.
        std::vector<std::vector<uint64_t>> tracks;
        std::istringstream lines(WalkOut("offsets " + Q(file)));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream values(line);
            tracks.emplace_back();
            for (uint64_t v; values >> v;)
                tracks.back().push_back(v);
        }
        return tracks;
    }
    // Reads lines of type, size and header length, such as "mdat 5000 16", and returns the size of
    // the first box of that type. When there is none the result is 0 and *header is left as it
    // was.
    static uint64_t TopSize(const std::string& file, const std::string& type, int* header = nullptr)
    {
        std::istringstream lines(WalkOut("top " + Q(file)));
        for (std::string t; lines >> t;) {
            uint64_t size;
            int head;
            lines >> size >> head;
            if (t == type) {
                if (header)
                    *header = head;
                return size;
            }
        }
        return 0;
    }

    // Shared by the whole suite, and the tests only read its MP4 files. m_out and m_log are new
    // for each test, since the framework builds one fixture object per test.
    static std::unique_ptr<codecfx::SharedFixtureDir> s_dir;
    static bool s_made;
    TempDir m_out;
    LogLines m_log;
};

std::unique_ptr<codecfx::SharedFixtureDir> Prep::s_dir;
bool Prep::s_made = false;

// The source has "moov" behind "mdat". Putting it in front pushes the media data back by exactly
// its size: with a "moov" of 5000 bytes, a chunk listed at 48 must be listed at 5048 afterwards.
TEST_F(Prep, MoovBehindMdatMovesSecondAndEveryOffsetGrowsByItsSize)
{
    const std::string dst = Out("av.mp4");
    ASSERT_EQ(Run(In("av.mp4"), dst, 0x103), CPrepMP4forInet::RC_Success) << m_log.lines;
    ExpectPlaysAsBefore(In("av.mp4"), dst);
    const uint64_t moov = TopSize(dst, "moov");
    EXPECT_EQ(moov, TopSize(In("av.mp4"), "moov")); // no chunk was split
    const auto before = Offsets(In("av.mp4")), after = Offsets(dst);
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(after.size(), 2u);
    for (size_t t = 0; t < 2; ++t) {
        ASSERT_EQ(after[t].size(), before[t].size());
        for (size_t c = 0; c < before[t].size(); ++c)
            EXPECT_EQ(after[t][c], before[t][c] + moov);
    }
}

// "free" and "moov" both stand before "mdat" here. Changing their order leaves the sum of the
// sizes in front of "mdat" as it was, so the media data keeps its position and the offsets must
// not change.
TEST_F(Prep, MoovBehindAFreeBoxMovesAndOffsetsStay)
{
    const std::string dst = Out("ff.mp4");
    ASSERT_EQ(Run(In("fastfree.mp4"), dst, 0x103), CPrepMP4forInet::RC_Success) << m_log.lines;
    ExpectPlaysAsBefore(In("fastfree.mp4"), dst);
    EXPECT_EQ(Offsets(dst), Offsets(In("fastfree.mp4")));
    // Every other top-level box is copied in its order.
    EXPECT_EQ(WalkOut("top " + Q(dst)),
        "ftyp 32 8\nmoov " + std::to_string(TopSize(dst, "moov")) + " 8\nfree 8 8\nfree 8 8\nmdat "
            + std::to_string(TopSize(dst, "mdat")) + " 8\n");
}

// The steps share one destination, so their order matters: 0x003 must leave it absent for the
// first copy with 0x203, the second 0x203 must meet the three bytes and refuse, and 0x303 may then
// replace them. The result is RC_NoNeed even when a copy was made.
TEST_F(Prep, MoovAlreadySecondNeedsNothingAndIsCopiedOnlyWhenAsked)
{
    const std::string dst = Out("copy.mp4");
    EXPECT_EQ(Run(In("fast.mp4"), dst, 0x003), CPrepMP4forInet::RC_NoNeed);
    EXPECT_EQ(mp4fx::ReadAll(dst).size(), 0u); // nothing written
    EXPECT_EQ(Run(In("fast.mp4"), dst, 0x203), CPrepMP4forInet::RC_NoNeed);
    EXPECT_EQ(mp4fx::ReadAll(dst), mp4fx::ReadAll(In("fast.mp4")));
    // An existing destination is kept unless overwriting was asked for.
    mp4fx::WriteBytes(dst, {1, 2, 3});
    ErPr_ERR_DESCR d;
    EXPECT_EQ(Run(In("fast.mp4"), dst, 0x203, &d), CPrepMP4forInet::RC_Error);
    // The plain copy reports the existing file under its own name; a file that has to be rebuilt
    // is refused under "CreateFile" instead.
    EXPECT_STREQ(d.function, "CopyFile");
    EXPECT_EQ(d.code, 80u);
    EXPECT_EQ(std::string(d.argument), In("fast.mp4") + " -> " + dst);
    EXPECT_EQ(mp4fx::ReadAll(dst), Bytes({1, 2, 3}));
    EXPECT_EQ(Run(In("fast.mp4"), dst, 0x303), CPrepMP4forInet::RC_NoNeed);
    EXPECT_EQ(mp4fx::ReadAll(dst), mp4fx::ReadAll(In("fast.mp4")));
}

// 0x102 still allows splitting, but no chunk of this file is large enough for it, so there is
// nothing to do and nothing is written.
TEST_F(Prep, WithoutTheMoveFlagMoovStaysWhereItIs)
{
    EXPECT_EQ(Run(In("av.mp4"), Out("x.mp4"), 0x102), CPrepMP4forInet::RC_NoNeed);
    EXPECT_EQ(mp4fx::ReadAll(Out("x.mp4")).size(), 0u);
}

// Only the chunk above the limit is broken up, into one chunk per sample; the rest stays whole.
// Two chunks therefore become 257 + 1 = 258.
TEST_F(Prep, AChunkOf257SamplesBecomes257Chunks)
{
    const std::string dst = Out("c257.mp4");
    const auto before = Offsets(In("c257.mp4"));
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(before[0].size(), 2u); // 257 samples, then the rest
    ASSERT_EQ(Run(In("c257.mp4"), dst, 0x103), CPrepMP4forInet::RC_Success) << m_log.lines;
    ExpectPlaysAsBefore(In("c257.mp4"), dst);
    const auto after = Offsets(dst);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].size(), 258u);
    // The sample-to-chunk table keeps its two entries: 257 chunks of one sample, then one chunk.
    CFileMuPltf f;
    ASSERT_TRUE(f.Open(dst, 1, nullptr));
    CFileBuf buf;
    buf.Attach(&f, 256);
    CMP4::CBStack st;
    ASSERT_TRUE(
        st.FindBox(&buf, nullptr, {{"moov", 1}, {"trak", 1}, {"mdia", 1}, {"minf", 1}, {"stbl", 1}, {"stsc", 1}}));
    // FindBox can return true although the path was followed only part of the way; level tells how
    // many steps were found. All six are needed before entries[6] is the "stsc" box.
    ASSERT_EQ(st.level, 6);
    CMP4::TblBoxEx_stsc stsc;
    ASSERT_TRUE(stsc.ReadAndCheck(st.entries[6].box, 1, nullptr));
    ASSERT_EQ(stsc.Count(), 2u);
    EXPECT_EQ(stsc.SamplesPerChunk(0), 1u);
    // Chunk numbers start at 1: the one-sample chunks take 1 to 257, so the second run begins at
    // 258.
    EXPECT_EQ(stsc.FirstChunk(1), 258u);
    // Moving alone, without the split flag, keeps the chunks.
    ASSERT_EQ(Run(In("c257.mp4"), Out("moved.mp4"), 0x101), CPrepMP4forInet::RC_Success);
    EXPECT_EQ(Offsets(Out("moved.mp4"))[0].size(), 2u);
    ExpectPlaysAsBefore(In("c257.mp4"), Out("moved.mp4"));
}

// The other side of the limit: with one sample fewer than in the test above, the chunk count must
// not change.
TEST_F(Prep, AChunkOf256SamplesStaysOneChunk)
{
    const std::string dst = Out("c256.mp4");
    ASSERT_EQ(Run(In("c256.mp4"), dst, 0x103), CPrepMP4forInet::RC_Success) << m_log.lines;
    ExpectPlaysAsBefore(In("c256.mp4"), dst);
    EXPECT_EQ(Offsets(dst)[0].size(), Offsets(In("c256.mp4"))[0].size());
}

// The 64-bit form of a box header takes 16 bytes, the short form 8. A change of form would shift
// the media data by 8 bytes on top of the move, so the header length and the box size are checked
// along with the offsets.
TEST_F(Prep, A64BitMdatHeaderBelow4GiBKeepsItsFormAndTheOffsetsStayExact)
{
    const std::string dst = Out("av64.mp4");
    ASSERT_EQ(Run(In("av64.mp4"), dst, 0x103), CPrepMP4forInet::RC_Success) << m_log.lines;
    ExpectPlaysAsBefore(In("av64.mp4"), dst);
    int header = 0;
    EXPECT_EQ(TopSize(dst, "mdat", &header), TopSize(In("av64.mp4"), "mdat"));
    EXPECT_EQ(header, 16);
}

// With a common size "stsz" holds no entry per sample, and the table reader refuses it. The result
// is RC_UnexpStruct, not RC_Error, and no destination is written.
TEST_F(Prep, ACommonSampleSizeIsOutsideWhatThePreparationHandles)
{
    // ffmpeg writes "stsz" with one common size when every sample has the same size.
    EXPECT_EQ(Run(In("pcm.mov"), Out("pcm.mov"), 0x103), CPrepMP4forInet::RC_UnexpStruct);
    EXPECT_NE(m_log.lines.find("CPrepMP4forInet Err. 1-0x80004005, CMP4::TblBoxEx<>::ReadAndCheckBase([stsz]"),
        std::string::npos)
        << m_log.lines;
    EXPECT_EQ(mp4fx::ReadAll(Out("pcm.mov")).size(), 0u);
}

TEST_F(Prep, AFailedCopyLeavesNoDestination)
{
    // Writes beyond 100 kB fail (EFBIG) halfway through the "mdat".
    struct rlimit old { };
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the process is allowed to raise the
    // soft one again.
    small.rlim_cur = 100000;
    // Crossing the limit raises SIGXFSZ, which ends the process by default; when it is ignored,
    // the write fails with an error instead. It has to be ignored before the limit drops, and its
    // handler comes back only after the limit is restored.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    ErPr_ERR_DESCR d;
    const int r = Run(In("av.mp4"), Out("big.mp4"), 0x103, &d);
    // Restored before the expectations, since the limit holds for every file this process writes,
    // including one that takes the test's report.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(r, CPrepMP4forInet::RC_Error);
    // The file-size limit stops the copy of "mdat", in the kernel's copy or a write.
    EXPECT_TRUE(std::string(d.function) == "CopyFileRange" || std::string(d.function) == "WriteFile") << d.function;
    EXPECT_NE(m_log.lines.find("Err. 1-"), std::string::npos);
    DIR* dir = opendir(m_out.Dir().c_str());
    ASSERT_TRUE(dir);
    int entries = 0;
    while (const dirent* e = readdir(dir))
        entries += e->d_name[0] != '.';
    closedir(dir);
    EXPECT_EQ(entries, 0); // neither the destination nor its temporary
}

TEST_F(Prep, AnExistingDestinationIsReplacedOnlyWithTheOverwriteFlag)
{
    const std::string dst = Out("old.mp4");
    mp4fx::WriteBytes(dst, {9, 9});
    ErPr_ERR_DESCR d;
    EXPECT_EQ(Run(In("av.mp4"), dst, 0x003, &d), CPrepMP4forInet::RC_Error);
    EXPECT_STREQ(d.function, "CreateFile");
    EXPECT_EQ(d.code, 80u);
    EXPECT_EQ(mp4fx::ReadAll(dst), Bytes({9, 9}));
    EXPECT_EQ(Run(In("av.mp4"), dst, 0x103), CPrepMP4forInet::RC_Success);
    ExpectPlaysAsBefore(In("av.mp4"), dst);
    // Without a description the failure is thrown.
    try {
        CPrepMP4forInet::CopyFile(In("missing.mp4").c_str(), dst.c_str(), 0x103, nullptr, nullptr);
        ADD_FAILURE() << "no throw";
    } catch (ErPr_ERR_DESCR* e) {
        EXPECT_STREQ(e->function, "CreateFile");
        // The catcher owns the thrown description and frees it here, after the last use of its
        // fields.
        ErPr_FreeErrDescr(e);
    }
}

// A file larger than 4 GiB: a sparse hole at the end of "mdat". The destination is a memory
// file that keeps only its first megabytes (the rest reads as zeros), so nothing large is
// written; reading the source's hole is what the test costs.
class FrontFile : public CMemFileMuPltf {
public:
    // 16 MiB. What the test reads back, "ftyp", "moov" and the header of "mdat", has to lie below
    // this mark, as content past it is not kept.
    static constexpr uint64_t kKept = 16 << 20;
    // A write that ends within kKept is stored; one that ends beyond it is dropped whole, even if
    // it starts below. A dropped write still moves the position, raises m_size and reports the
    // full count, so the copying code sees success and goes on from the right place.
    uint32_t Write(const void* buffer, int32_t count, ErPr_ERR_DESCR* d) override
    {
        const int64_t pos = GetPosition(nullptr);
        if (uint64_t(pos) + uint64_t(count) <= kKept)
            return CMemFileMuPltf::Write(buffer, count, d);
        m_size = std::max(m_size, uint64_t(pos) + uint64_t(count));
        SeekFromBegin(pos + count, nullptr);
        return uint32_t(count);
    }
    // The base class knows only the bytes it stored, m_size only the end of the dropped writes;
    // the larger of the two is the length the file claims to have.
    int64_t GetFileSize(ErPr_ERR_DESCR* d) override
    {
        return std::max<int64_t>(CMemFileMuPltf::GetFileSize(d), int64_t(m_size));
    }
    // Goes through the size above, so that the end means the claimed end and not that of the
    // stored bytes. The distance is added: a negative one lies before the end.
    bool SeekFromEnd(int64_t distance, ErPr_ERR_DESCR* d) override
    {
        return SeekFromBegin(GetFileSize(d) + distance, d);
    }
    // The range is cut to the claimed size and zeroed first, then the base class puts the stored
    // bytes over the zeros. If 256 bytes are asked for and only the first 100 are stored, the
    // other 156 stay zero and 256 is returned.
    uint32_t Read(void* buffer, int32_t count, ErPr_ERR_DESCR* d) override
    {
        const int64_t pos = GetPosition(nullptr);
        const int64_t end = std::min<int64_t>(pos + count, GetFileSize(nullptr));
        std::memset(buffer, 0, size_t(std::max<int64_t>(0, end - pos)));
        const uint32_t n = CMemFileMuPltf::Read(buffer, count, d);
        // The base class may have stopped where its stored bytes end, so the position is set to
        // the end of the range by hand. The maximum keeps a position beyond the file from being
        // pulled back.
        SeekFromBegin(std::max<int64_t>(end, pos), nullptr);
        return std::max<uint32_t>(n, uint32_t(std::max<int64_t>(0, end - pos)));
    }

private:
    // The farthest end of a dropped write; 0 until one is dropped.
    uint64_t m_size = 0;
};

// A sparse file whose holes read as zeros without the kernel filling gigabytes of pages: the
// preparation still reads every byte, through this file's Read.
class SparseSource : public CFileMuPltf {
public:
    // n is the count cut at the end of the file. If data begins before pos + n, the base class
    // reads as usual; if the whole range lies in the hole, the buffer is zeroed and the position
    // moved on. A file system that does not report holes gives pos itself as data, and then the
    // base class does all reading.
    uint32_t Read(void* buffer, int32_t count, ErPr_ERR_DESCR* d) override
    {
        const int64_t pos = GetPosition(nullptr);
        const int64_t size = GetFileSize(nullptr);
        const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, size - pos));
        // SEEK_DATA finds the next data at or after pos and fails if none follows. Using size in
        // that case makes the test below take the range as a hole, as pos + n never exceeds size
        // when n is above 0.
        off_t data = lseek(Descriptor(), pos, SEEK_DATA);
        if (data < 0)
            data = size;            // nothing but the hole up to the end
        if (!SeekFromBegin(pos, d)) // the look moved the descriptor's offset
            return 0;
        if (n == 0 || data < pos + n)
            return CFileMuPltf::Read(buffer, count, d);
        std::memset(buffer, 0, size_t(n));
        if (!SeekFromBegin(pos + n, d))
            return 0;
        ErPr_ClearErrDescr(d);
        return uint32_t(n);
    }
};

// "mdat" first gets a 64-bit header, since a 32-bit size cannot hold what it grows to. The hole
// lies at its end, so the chunks themselves stay at low offsets, and still both tracks must change
// from "stco" to "co64".
TEST_F(Prep, PastFourGiBEveryTrackGetsSixtyFourBitOffsets)
{
    const std::string big = Out("big.mp4");
    const uint64_t hole = 0x100000000ull;
    ASSERT_TRUE(Walk("mdat64 " + Q(In("av.mp4")) + " " + Q(Out("a64.mp4"))));
    ASSERT_TRUE(Walk("grow " + Q(Out("a64.mp4")) + " " + Q(big) + " " + std::to_string(hole)));
    const auto before = Offsets(big);
    SparseSource src;
    ASSERT_TRUE(src.Open(big, 1, nullptr));
    CPrepMP4forInet prep;
    // CopyAll is given only the destination: the source and the decisions about it come from this
    // call, which must run first, and src has to stay open until the copy is done.
    ASSERT_EQ(prep.IsNeedPrepare(&src, 0x103, &m_log, nullptr), CPrepMP4forInet::RC_Success) << m_log.lines;
    FrontFile dst;
    ASSERT_TRUE(prep.CopyAll(&dst, nullptr)) << m_log.lines;
    // The constants cancel out, 2 * 4 * 2 - 16 = 0. What remains is 4 bytes per chunk, the growth
    // of an offset from 32 to 64 bits.
    EXPECT_EQ(dst.GetFileSize(nullptr),
        src.GetFileSize(nullptr) + 2 * 4 * 2 + 4 * int64_t(before[0].size() + before[1].size()) - 16);

    CFileBuf buf;
    buf.Attach(&dst, 256);
    CMP4::CBStack st;
    ASSERT_TRUE(st.FindBox(&buf, nullptr, {{"moov", 1}}));
    ASSERT_EQ(st.level, 1);
    EXPECT_EQ(st.entries[1].ordinal, 2u);
    // Kept in a variable because the next FindBox reuses entries[1] for "mdat".
    const uint64_t moov = st.entries[1].box.size;
    ASSERT_TRUE(st.FindBox(&buf, nullptr, {{"mdat", 1}}));
    EXPECT_EQ(st.entries[1].box.headerSize, 16u);
    // Box ordinals in a path start at 1, the vectors of Offsets at 0, hence before[t - 1] below.
    for (uint32_t t = 1; t <= 2; ++t) {
        ASSERT_TRUE(
            st.FindBox(&buf, nullptr, {{"moov", 1}, {"trak", t}, {"mdia", 1}, {"minf", 1}, {"stbl", 1}, {"stco", 1}}));
        // Five of six steps found: the path ends at "stbl", so the track has no "stco" left.
        EXPECT_EQ(st.level, 5) << "track " << t << " still has stco";
        ASSERT_TRUE(
            st.FindBox(&buf, nullptr, {{"moov", 1}, {"trak", t}, {"mdia", 1}, {"minf", 1}, {"stbl", 1}, {"co64", 1}}));
        ASSERT_EQ(st.level, 6);
        CMP4::TblBoxEx_co64 co64;
        ASSERT_TRUE(co64.ReadAndCheckBase(st.entries[6].box, 1, nullptr));
        ASSERT_EQ(co64.Count(), before[t - 1].size());
        // The move adds the size of the new "moov", which already includes the wider tables. An
        // offset worked out from the old size would be too small by 4 bytes per chunk.
        for (uint32_t c = 0; c < co64.Count(); ++c)
            ASSERT_EQ(co64.Offset(c), before[t - 1][c] + moov) << "track " << t << " chunk " << c;
    }
}

// Hand-built files for the structural checks.
Bytes Stbl(const Bytes& extra = {}, bool stsz = true, bool stco = true, bool co64 = false, const Bytes& stsc = {})
{
    // The default reads: version and flags 0, one entry, from chunk 1 on 2 samples per chunk,
    // description 1. An empty argument selects it, so a table without content cannot be asked for
    // here.
    const Bytes stscBox = Box("stsc", stsc.empty() ? Be32s({0, 1, 1, 2, 1}) : stsc);
    // The tables agree with each other by default: two samples of 4 bytes in one chunk. The
    // switches drop "stsz" or "stco" or add "co64", and extra goes last, which is how a case gets
    // a second "stco".
    return Box("stbl",
        Cat({stscBox, stsz ? Box("stsz", Be32s({0, 0, 2, 4, 4})) : Bytes(),
            stco ? Box("stco", Be32s({0, 1, 8})) : Bytes(), co64 ? Box("co64", Be32s({0, 1, 0, 8})) : Bytes(), extra}));
}
Bytes Trak(const Bytes& stbl, const Bytes& extraMdia = {})
{
    return Box("trak", Cat({Box("mdia", Cat({Box("minf", stbl), extraMdia}))}));
}
// 8 bytes of header and 8 of content, so the next box starts at 16, the offset named in the
// expected log lines.
Bytes Ftyp()
{
    return Box("ftyp", {'i', 's', 'o', 'm', 0, 0, 2, 0});
}

// One refused file. In the cases below, result 4 goes with an empty file or a box header that
// cannot be accepted, and 3 with readable boxes in an arrangement or with tables that are refused.
struct ShapeCase {
    const char* what;
    Bytes file;
    int result;
    const char* log; // the line the log holds, with FILE for the source name
};

class Shapes : public ::testing::TestWithParam<ShapeCase> { };

// Runs one file through CopyFile and expects the result, the log text and no destination. The text
// is searched as a part of the log, so a case may give only the start of a line.
TEST_P(Shapes, RefusedWithTheirLogLine)
{
    const ShapeCase& c = GetParam();
    TempDir dir;
    const std::string src = dir.Path("in.mp4"), dst = dir.Path("out.mp4");
    mp4fx::WriteBytes(src, c.file);
    LogLines log;
    ErPr_ERR_DESCR d;
    EXPECT_EQ(CPrepMP4forInet::CopyFile(src.c_str(), dst.c_str(), 0x103, &log, &d), c.result) << c.what << "\n"
                                                                                              << log.lines;
    // The path exists only once the test runs, so the placeholder is replaced here; texts without
    // it are used as they are.
    std::string want = c.log;
    const size_t at = want.find("FILE");
    if (at != std::string::npos)
        want.replace(at, 4, src);
    EXPECT_NE(log.lines.find(want), std::string::npos) << c.what << "\n" << log.lines;
    EXPECT_EQ(mp4fx::ReadAll(dst).size(), 0u) << c.what;
}

const Bytes kMdat = Box("mdat", Be32s({1, 2}));

// Most cases change one thing in a file of "ftyp", "mdat" and "moov". The broken header claims 100
// bytes where 8 are left. In the table cases, a run starts at chunk 0x10000 although "stco" lists
// one chunk, a chunk claims 300 samples against two sizes, "stsz" counts 3 sizes but holds 2, and
// the first run starts at chunk 2.
INSTANTIATE_TEST_SUITE_P(Mp4, Shapes,
    ::testing::Values(ShapeCase {"empty", {}, 4, "CPrepMP4forInet: Empty file [FILE]"},
        ShapeCase {"broken header", Cat({Ftyp(), Be32s({100}), {'m', 'd', 'a', 't'}}), 4,
            "CPrepMP4forInet: Inv mp4 struct [TooSmallRestSize3], offs 16 in [FILE]"},
        ShapeCase {"invalid type", Cat({Ftyp(), Box("MDAT")}), 4,
            "CPrepMP4forInet: Inv mp4 struct [TypeSeemsInvalid], offs 16 in [FILE]"},
        ShapeCase {"ftyp second", Cat({kMdat, Ftyp(), Box("moov", Trak(Stbl()))}), 3,
            "CPrepMP4forInet: [ftyp] not first in [FILE]"},
        ShapeCase {"two moov", Cat({Ftyp(), kMdat, Box("moov", Trak(Stbl())), Box("moov", Trak(Stbl()))}), 3,
            "CPrepMP4forInet: Excess [moov] in [FILE]"},
        ShapeCase {"two mdat", Cat({Ftyp(), kMdat, kMdat, Box("moov", Trak(Stbl()))}), 3,
            "CPrepMP4forInet: Excess [mdat] in [FILE]"},
        ShapeCase {"no mdat", Cat({Ftyp(), Box("moov", Trak(Stbl()))}), 3, "CPrepMP4forInet: No [mdat] in [FILE]"},
        ShapeCase {"no track", Cat({Ftyp(), kMdat, Box("moov", Box("mvhd", Bytes(20, 0)))}), 3,
            "CPrepMP4forInet: No [moov/trak] in [FILE]"},
        ShapeCase {"two mdia",
            Cat({Ftyp(), kMdat,
                Box("moov", Box("trak", Cat({Box("mdia", Box("minf", Stbl())), Box("mdia", Box("minf", Stbl()))})))}),
            3, "CPrepMP4forInet: Excess [moov/trak(1)/mdia] in [FILE]"},
        ShapeCase {"no stbl", Cat({Ftyp(), kMdat, Box("moov", Box("trak", Box("mdia", Box("minf", Box("dinf")))))}), 3,
            "CPrepMP4forInet: no [moov/trak(1)/mdia/minf/stbl] in [FILE]"},
        ShapeCase {"no stsz", Cat({Ftyp(), kMdat, Box("moov", Trak(Stbl({}, false)))}), 3,
            "CPrepMP4forInet: no [moov/trak(1)/mdia/minf/stbl/stsz] in [FILE]"},
        ShapeCase {"two stco", Cat({Ftyp(), kMdat, Box("moov", Trak(Stbl(Box("stco", Be32s({0, 1, 8})))))}), 3,
            "CPrepMP4forInet: Excess [moov/trak(1)/mdia/minf/stbl/stco] in [FILE]"},
        ShapeCase {"stco and co64", Cat({Ftyp(), kMdat, Box("moov", Trak(Stbl({}, true, true, true)))}), 3,
            "CPrepMP4forInet: [moov/trak(1)/mdia/minf/stbl/stco,co64] both in [FILE]"},
        ShapeCase {"no chunk offsets", Cat({Ftyp(), kMdat, Box("moov", Trak(Stbl({}, true, false)))}), 3,
            "CPrepMP4forInet: no [moov/trak(1)/mdia/minf/stbl/stco,co64] in [FILE]"},
        ShapeCase {"first chunk beyond the chunks",
            Cat({Ftyp(), kMdat, Box("moov", Trak(Stbl({}, true, true, false, Be32s({0, 2, 1, 1, 1, 0x10000, 1, 1}))))}),
            3, "CPrepMP4forInet Err. 1-0x80004005, CMP4::TblBoxEx_stsc::CheckRuns([stsc]"},
        ShapeCase {"runs beyond the sizes",
            Cat({Ftyp(), kMdat, Box("moov", Trak(Stbl({}, true, true, false, Be32s({0, 1, 1, 300, 1}))))}), 3,
            "CPrepMP4forInet Err. 1-0x80004005, CMP4::TblBoxEx_stsc::CheckRuns([stsc]"},
        ShapeCase {"stsz count beyond its entries",
            Cat({Ftyp(), kMdat,
                Box("moov",
                    Trak(Box("stbl",
                        Cat({Box("stsc", Be32s({0, 1, 1, 2, 1})), Box("stsz", Be32s({0, 0, 3, 4, 4})),
                            Box("stco", Be32s({0, 1, 8}))}))))}),
            3, "CPrepMP4forInet Err. 1-0x80004005, CMP4::TblBoxEx<>::ReadAndCheckBase([stsz]"},
        ShapeCase {"stsc not from chunk 1",
            Cat({Ftyp(), kMdat, Box("moov", Trak(Stbl({}, true, true, false, Be32s({0, 1, 2, 2, 1}))))}), 3,
            "CPrepMP4forInet Err. 1-0x80004005, CMP4::TblBoxEx_stsc::ReadAndCheck([stsc]"}));

// Small enough to compare the whole output byte by byte. "ftyp" takes 16 bytes and the "mdat"
// header 8, which puts the first sample at 24 in the source.
TEST(PrepShapes, AHandBuiltFileMovesAndItsOffsetsFollow)
{
    TempDir dir;
    const std::string src = dir.Path("in.mp4"), dst = dir.Path("out.mp4");
    // mdat content at 24: the two samples of the one chunk.
    const Bytes file = Cat({Ftyp(), Box("mdat", Be32s({0xA1A2A3A4, 0xB1B2B3B4})),
        Box("moov",
            Trak(Box("stbl",
                Cat({Box("stsc", Be32s({0, 1, 1, 2, 1})), Box("stsz", Be32s({0, 0, 2, 4, 4})),
                    Box("stco", Be32s({0, 1, 24}))}))))});
    mp4fx::WriteBytes(src, file);
    LogLines log;
    ASSERT_EQ(CPrepMP4forInet::CopyFile(src.c_str(), dst.c_str(), 0x103, &log, nullptr), 1) << log.lines;
    const Bytes out = mp4fx::ReadAll(dst);
    const auto moovWith = [](uint32_t offset) {
        return Box("moov",
            Trak(Box("stbl",
                Cat({Box("stsc", Be32s({0, 1, 1, 2, 1})), Box("stsz", Be32s({0, 0, 2, 4, 4})),
                    Box("stco", Be32s({0, 1, offset}))}))));
    };
    // Every offset takes 4 bytes whatever its value, so the size of "moov" can be measured with
    // offset 0. It is 116 bytes here, and the chunk moves from 24 to 140.
    const Bytes moov = moovWith(24 + uint32_t(moovWith(0).size()));
    EXPECT_EQ(out, Cat({Ftyp(), moov, Box("mdat", Be32s({0xA1A2A3A4, 0xB1B2B3B4}))}));
    EXPECT_STREQ(CPrepMP4forInet::ResultName(1), "RC_Success");
    EXPECT_STREQ(CPrepMP4forInet::ResultName(0), "RC_Error");
}

} // namespace

namespace {

// Boxes on the way to the tables may change their header form and tables lose trailing
// bytes, so the new "moov" can be smaller than the old: the offsets follow its exact size.
TEST(PrepShapes, AMoovThatShrinksMovesTheOffsetsBack)
{
    TempDir dir;
    const std::string src = dir.Path("in.mp4"), dst = dir.Path("out.mp4");
    // Two things here can shrink: "trak" has the 16-byte header, and "stco" counts one entry but
    // carries four more bytes behind it. The three sizes 4 + 2 + 6 fill the 12 bytes of "mdat".
    const auto file = [](uint32_t offset) {
        const Bytes stbl = Box("stbl",
            Cat({Box("stsc", Be32s({0, 1, 1, 3, 1})), Box("stsz", Be32s({0, 0, 3, 4, 2, 6})),
                Box("stco", Be32s({0, 1, offset, 0xEEEEEEEE}))}));
        return Cat({Ftyp(), Box("free"), Box("moov", mp4fx::Box64("trak", Box("mdia", Box("minf", stbl)))),
            Box("mdat", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})});
    };
    // The total less "ftyp" (16), "free" (8) and "mdat" (8 + 12) leaves 132 bytes of "moov". The
    // chunk then starts at 16 + 8 + 132 + 8 = 164.
    const size_t moov = file(0).size() - 16 - 8 - 20;
    const Bytes in = file(uint32_t(16 + 8 + moov + 8));
    mp4fx::WriteBytes(src, in);
    LogLines log;
    ASSERT_EQ(CPrepMP4forInet::CopyFile(src.c_str(), dst.c_str(), 0x103, &log, nullptr), 1) << log.lines;
    const Bytes out = mp4fx::ReadAll(dst);
    // 8 bytes go with the shorter "trak" header and 4 with the surplus in "stco". The new "moov"
    // has 120 bytes, so the chunk is expected at 16 + 120 + 8 + 8 = 152, which is 12 less than
    // before.
    EXPECT_EQ(out.size(), in.size() - 8 - 4);
    EXPECT_EQ(mp4fx::Capture(mp4fx::Walker() + " check " + Q(src) + " " + Q(dst)).out, "ok 1 3\n");
    EXPECT_EQ(
        mp4fx::Capture(mp4fx::Walker() + " offsets " + Q(dst)).out, std::to_string(16 + (moov - 12) + 8 + 8) + "\n");
}

} // namespace
