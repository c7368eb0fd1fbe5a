// Time to data position and back over complete recordings written by the project's writer:
// audio with video key frames of two streams, seal markers, a description record and an
// attachment between the frames.
#include "FakeNetFile.h"
#include "HvkBase.h"
#include "HvkPtc.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "WorkFile.h"
#include "WorkPosData.h"
#include "WorkTestRecording.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using posdata::Stream;

namespace {

// The process id in the name keeps two test runs on one machine apart. Within one process the same
// name gives the same path, so a test that reuses a name overwrites its earlier file.
std::string PosTempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / ("wpos-" + std::to_string(getpid()) + "-" + name)).string();
}

// Builds the recording in the order the writer needs it: WriteFile lays down the header, the
// position table is set next, and the prepared stream is appended as it is. Both file steps get
// err, so the caller can print why one of them returned false.
bool WriteRecording(const std::string& path, const Stream& s, int videoStreams, COneErrInfo& err)
{
    CHvkMeta meta = hvktest::PcmMeta(1);
    meta.m_props.strNameApp = "recorder";
    for (int i = 0; i < videoStreams; ++i) {
        HvkVideoStrm v;
        v.nResX = 320, v.nResY = 240, v.dwFourCC = 0x34363248, v.nBits = 24, v.nQual = 1, v.nRate = 25;
        v.bmi.assign(40, 1);
        meta.m_video.items.push_back(v);
    }
    CHvkBase b;
    CHvkDock dock;
    if (!b.WriteFile(path, 2100, meta, dock, nullptr, &err))
        return false;
    structHvkTabl t;
    t.nAudioLen = s.audio;
    // One table entry for each second, so points[1] is the place of 1.0 s and points[2] that of
    // 2.0 s. The tests below rely on this indexing.
    t.nPosStep = 1;
    t.items = s.points;
    hvktest::SetTabl(b, t);
    return b.AppendAudio(s.b.data(), s.b.size(), &err);
}

// Four seconds; stream 0 has key frames at 0.5 and 1.6 s, stream 1 at 0.7 and 1.65 s.
struct VideoRec {
    // The stream only grows at its end, so the calls in the constructor must stay in time order.
    // The offsets kept from Video and Attach are data positions that the look-ups are compared
    // with.
    Stream s;
    uint64_t k0 = 0, k01 = 0, k1 = 0, k2 = 0, attach = 0;
    VideoRec()
    {
        s.Until(0.25);
        s.Tag("audi#mrk"), s.Tag("audi#mrk");
        s.Until(0.5);
        k0 = s.Video(true, 0);
        s.Until(0.7);
        k01 = s.Video(true, 1);
        s.Until(0.9);
        s.Record(posdata::PtcRecord("ptch#str", std::vector<uint8_t>(40, 'q')));
        s.Until(1.3);
        // Not a key frame: the search for key frames has to pass over it, so its position is not
        // kept.
        s.Video(false, 0);
        s.Until(1.4);
        attach = s.Attach(100);
        s.Until(1.6);
        k1 = s.Video(true, 0);
        s.Until(1.65);
        k2 = s.Video(true, 1);
        s.Until(4.0);
    }
};

// The recording is built once for the suite and shared, while each test opens its own CWorkFile on
// it. A test that has to damage the file must therefore work on a copy.
class WorkPos : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        rec = new VideoRec;
        path = PosTempPath("video.hvk");
        COneErrInfo err;
        ASSERT_TRUE(WriteRecording(path, rec->s, 2, err)) << err.GetText();
    }
    static void TearDownTestSuite()
    {
        std::remove(path.c_str());
        delete rec;
    }
    void SetUp() override
    {
        // g_MessErr is global, so an error left by an earlier test would otherwise turn up in this
        // one's messages and code checks.
        g_MessErr.Clear();
        wf = std::make_unique<CWorkFile>(nullptr);
        ASSERT_TRUE(wf->OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
        ASSERT_EQ(wf->GetVideoCnt(), 2);
        // Data positions count from the start of the data area, not of the file, so the end equals
        // the size of the stream that was appended.
        ASSERT_EQ(wf->GetDataEnd(true), rec->s.b.size());
    }
    static VideoRec* rec;
    static std::string path;
    std::unique_ptr<CWorkFile> wf;
};
VideoRec* WorkPos::rec = nullptr;
std::string WorkPos::path;

TEST_F(WorkPos, TimeToPositionAndBack)
{
    const Stream& s = rec->s;
    const uint64_t end = s.b.size();
    struct Case {
        double sec;
        uint64_t dataPos;
        double back; // XPosToSec of the position found
    } cases[] = {
        {0.0, 0, 0.0}, {0.49, 0, 0.0},                 // within 0.49 s of the start
        {1.0, uint64_t(s.points[1].nDataPos), 1.0},    // a table entry's time: the entry itself
        {1.0009, uint64_t(s.points[1].nDataPos), 1.0}, // less than 1 ms after it
        {1.20005, s.Found(1.20005), Stream::SecFound(1.20005)},
        {1.45005, s.Found(1.45005), Stream::SecFound(1.45005)}, // behind a video frame and an attachment
        {1.55005, s.Found(1.55005), Stream::SecFound(1.55005)}, // across a buffer boundary
        {2.50005, s.Found(2.50005), Stream::SecFound(2.50005)}, {3.30005, s.Found(3.30005), Stream::SecFound(3.30005)},
        {3.52, end, 4.0}, // within 0.49 s of the end
    };
    for (const auto& c : cases) {
        // Starts at 1, because a 0 would hide a call that succeeds without setting the position in
        // the cases that expect 0.
        uint64_t d = 1;
        ASSERT_TRUE(wf->GetXPos(c.sec, &d, nullptr, nullptr, 0)) << c.sec << g_MessErr.GetText();
        EXPECT_EQ(d, c.dataPos) << c.sec;
        double back = -1;
        ASSERT_TRUE(wf->XPosToSec(d, &back)) << c.sec;
        EXPECT_NEAR(back, c.back, 1e-9) << c.sec;
    }
    double sec = -1;
    // A position behind the last byte is held at the recording's length instead of being refused.
    ASSERT_TRUE(wf->XPosToSec(end + 1000, &sec));
    EXPECT_DOUBLE_EQ(sec, 4.0);
    // Inside the attachment record only the audio before it counts.
    ASSERT_TRUE(wf->XPosToSec(rec->attach + 50, &sec));
    EXPECT_NEAR(sec, 1.4, 1e-9);
}

TEST_F(WorkPos, KeyFramesOfTwoStreams)
{
    const Stream& s = rec->s;
    struct Case {
        const char* what;
        double sec;
        // Milliseconds after the place in which a key frame still counts. At 1.62005 s a window of
        // 100 reaches 1.72 s and takes the frame of stream 1 at 1.65 s; with 0 that stream falls
        // back to its frame at 0.7 s.
        uint32_t windowMs;
        // keyPos is the earliest of the frames chosen, one for each stream. At 1.0 s the search
        // finds 0.5 s for stream 0 and 0.7 s for stream 1, so k0 is expected.
        uint64_t dataPos, keyPos;
        // Where the window supplied a frame, the expected start is one sample lower: 2 bytes at
        // 16000 bytes per second, so 1.6 s becomes 1.599875 s. The other cases expect the key
        // frame's exact time.
        double start;
    } cases[] = {
        {"at the table entry, both key frames found backwards", 1.0, 0, uint64_t(s.points[1].nDataPos), rec->k0, 0.5},
        {"both key frames before the table entry", 1.20005, 0, s.Found(1.20005), rec->k0, 0.5},
        {"every key frame within the window after the place", 1.55005, 200, s.Found(1.55005), rec->k1,
            Stream::SecFound(1.55005) - 2.0 / 16000},
        {"one key frame before the place, one after it", 1.62005, 100, s.Found(1.62005), rec->k1,
            1.0 + (0.6 * 16000 - 2) / 16000},
        {"no window: the missing stream is searched backwards", 1.62005, 0, s.Found(1.62005), rec->k01, 0.7},
        {"the nearest key frames before the table entry", 2.20005, 0, s.Found(2.20005), rec->k1, 1.6},
    };
    for (const auto& c : cases) {
        uint64_t d = 0, k = 0;
        double start = -1;
        ASSERT_TRUE(wf->GetXPos(c.sec, &d, &start, &k, c.windowMs)) << c.what << g_MessErr.GetText();
        EXPECT_EQ(d, c.dataPos) << c.what;
        EXPECT_EQ(k, c.keyPos) << c.what;
        EXPECT_NEAR(start, c.start, 1e-9) << c.what;
    }
}

TEST_F(WorkPos, ShortReadIsCode30)
{
    const Stream& s = rec->s;
    const std::string copy = PosTempPath("short.hvk");
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    CWorkFile cut(nullptr);
    ASSERT_TRUE(cut.OpenWFile(copy, false, 0, false)) << g_MessErr.GetText();
    // The file loses its end under the open recording.
    ASSERT_EQ(truncate(copy.c_str(), off_t(cut.nDataOffset + uint64_t(s.points[2].nDataPos) + 100)), 0);
    uint64_t d = 0;
    EXPECT_FALSE(cut.GetXPos(2.5, &d, nullptr, nullptr, 0));
    EXPECT_EQ(g_MessErr.GetCode(), 30u);
    // Cleared so that the second code 30 can only come from XPosToSec.
    g_MessErr.Clear();
    double sec = 0;
    EXPECT_FALSE(cut.XPosToSec(s.Found(2.50005), &sec));
    EXPECT_EQ(g_MessErr.GetCode(), 30u);
    std::remove(copy.c_str());
}

TEST(WorkPosRecords, RecordReachingBeyondTheDataEndEndsTheWalk)
{
    Stream s;
    s.Until(1.5);
    // The second argument is the length the record claims: 20 bytes are stored, but the header
    // announces 1 GiB, far beyond the end of the data.
    const uint64_t att = s.Attach(20, uint64_t(1) << 30);
    s.Until(2.0);
    const std::string path = PosTempPath("beyond.hvk");
    COneErrInfo err;
    ASSERT_TRUE(WriteRecording(path, s, 0, err)) << err.GetText();
    CWorkFile wf(nullptr);
    ASSERT_TRUE(wf.OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
    uint64_t d = 0, k = 0;
    // The 500 ms window runs to 1.7 s, past the record at 1.5 s. The look-up still succeeds, since
    // the place itself comes before the record.
    ASSERT_TRUE(wf.GetXPos(1.20005, &d, nullptr, &k, 500));
    EXPECT_EQ(d, s.Found(1.20005));
    EXPECT_EQ(k, d); // no video: the key position is the data position
    ASSERT_TRUE(wf.GetXPos(1.52, &d, nullptr, nullptr, 0));
    EXPECT_EQ(d, s.b.size());
    double sec = 0;
    // Nothing behind the start of the record counts as audio, so the time stays at the 1.5 s
    // written before it.
    ASSERT_TRUE(wf.XPosToSec(att + 100, &sec));
    EXPECT_NEAR(sec, 1.5, 1e-9);
    std::remove(path.c_str());
}

TEST(WorkPosRecords, BelowVersion300ByArithmetic)
{
    // Two channels of 8 kHz 16-bit audio, interleaved without records.
    const std::string path = PosTempPath("v250.hvk");
    const hvktest::Bytes bytes = hvktest::Legacy(2, 50, 3, 96).Build();
    // The temporary stream is closed at the end of this statement, so the bytes are written out
    // before OpenWFile reads them.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    CWorkFile wf(nullptr);
    ASSERT_TRUE(wf.OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
    ASSERT_EQ(wf.nChnlCnt, 2);
    uint64_t d = 0, k = 0;
    ASSERT_TRUE(wf.GetXPos(0.002, &d, nullptr, &k, 0));
    EXPECT_EQ(d, 64u); // 32 bytes of one channel, times two channels
    EXPECT_EQ(k, 64u);
    double sec = 0;
    // The way back: 64 bytes over two channels are 32 for each, and 32 / 16000 is 0.002 s.
    ASSERT_TRUE(wf.XPosToSec(64, &sec));
    EXPECT_DOUBLE_EQ(sec, 0.002);
    std::remove(path.c_str());
}

TEST(WorkPosRecords, DamagedLengthIsAnErrorNotAnEndlessWalk)
{
    for (const auto& c : posdata::DamagedRecords()) {
        Stream s;
        s.Until(0.5);
        // The bad record sits at 0.5 s, so a look-up at 0.80005 s has to step over it: the next
        // table entry is only at 1 s. That time is also more than 0.49 s from both ends, so it
        // does not snap to one of them.
        s.Record(c.bytes);
        s.Until(3.0);
        const std::string path = PosTempPath("damaged.hvk");
        COneErrInfo err;
        ASSERT_TRUE(WriteRecording(path, s, 1, err)) << c.name << err.GetText();
        CWorkFile wf(nullptr);
        ASSERT_TRUE(wf.OpenWFile(path, false, 0, false)) << c.name << g_MessErr.GetText();
        g_MessErr.Clear();
        uint64_t d = 0;
        EXPECT_FALSE(wf.GetXPos(0.80005, &d, nullptr, nullptr, 0)) << c.name;
        EXPECT_EQ(g_MessErr.GetCode(), 2u) << c.name;
        EXPECT_NE(g_MessErr.GetText().find("damaged in-band record"), std::string::npos) << c.name;
        g_MessErr.Clear();
        double sec = 0;
        EXPECT_FALSE(wf.XPosToSec(s.Found(0.80005), &sec)) << c.name;
        EXPECT_EQ(g_MessErr.GetCode(), 2u) << c.name;
        std::remove(path.c_str());
    }
}

// A network file whose reads press the user's cancel while it is armed, so the cancel arrives
// during the look-up.
class CancellingNetFile : public FakeNetFile {
public:
    using FakeNetFile::FakeNetFile;
    uint32_t Read(void* b, uint32_t n) override
    {
        // The flag is set before the read is passed on, so this read still delivers its bytes and
        // the look-up has to notice the cancel by itself.
        if (std::atomic<bool>* cancel = cancelOnRead.load())
            cancel->store(true);
        return FakeNetFile::Read(b, n);
    }
    // Null while not armed. It is atomic because the test sets it on its own thread while the
    // reads run on the worker.
    static inline std::atomic<std::atomic<bool>*> cancelOnRead {nullptr};
};

// The factory is handed only the URL, so the local file behind the fake server comes through this
// variable. It must be set before the CWorkFile is constructed.
std::string g_backing;
std::unique_ptr<IWorkNetFile> MakeCancellingNet(const std::string& url)
{
    return std::make_unique<CancellingNetFile>(g_backing, url);
}

TEST_F(WorkPos, NetworkLookUpOnAWorker)
{
    g_backing = path;
    // The network file is made inside the constructor, so the factory is needed for that one line
    // only and is taken back at once.
    SetWorkNetFileFactory(MakeCancellingNet);
    CWorkFile net(nullptr, true, "http://server/rec/video.hvk");
    SetWorkNetFileFactory(nullptr);
    ASSERT_TRUE(net.OpenIWFile(false)) << g_MessErr.GetText();
    auto* file = dynamic_cast<FakeNetFile*>(net.pIFile.get());
    ASSERT_NE(file, nullptr);

    uint64_t d = 0, k = 0, wantD = 0, wantK = 0;
    // The local recording of the same file supplies the expected values.
    ASSERT_TRUE(wf->GetXPos(1.2, &wantD, nullptr, &wantK, 0));
    // The result is 1 when the look-up is done, 0 after a cancel and -1 for a recording that is
    // not on the network, as the calls below show.
    EXPECT_EQ(net.GetXPosB(1.2, &d, &k), 1) << g_MessErr.GetText();
    EXPECT_EQ(d, wantD);
    EXPECT_EQ(k, wantK);
    EXPECT_EQ(file->resetCount, 1);
    EXPECT_EQ(net.nWaitState.load(), 0);
    EXPECT_EQ(net.GetLongOp().nKind.load(), 0);

    // The user cancels while the worker reads.
    CancellingNetFile::cancelOnRead = &net.GetLongOp().bCancel;
    g_MessErr.Clear();
    EXPECT_EQ(net.GetXPosB(1.0, &d, &k), 0); // walks back block by block
    // Disarmed before net is destroyed, because the pointer refers to a flag inside it.
    CancellingNetFile::cancelOnRead = nullptr;
    EXPECT_EQ(g_MessErr.GetCode(), 1223u);
    EXPECT_FALSE(net.GetLongOp().bCancellable.load());

    // Read-ahead areas go to the network file; a local recording has none to queue.
    net.QueueWebPrefetch();
    ASSERT_EQ(file->queued.size(), 1u);
    EXPECT_EQ(file->queued[0].dataStart, net.nDataOffset);
    EXPECT_EQ(file->queued[0].dataEnd, rec->s.b.size());
    wf->QueueWebPrefetch();
    EXPECT_EQ(wf->GetXPosB(1.2, &d, &k), -1);
}

// The fixed channels and a part-time channel active from the start: each audio frame holds
// the channels of both masks once, however they overlap.
struct FrameMaskCase {
    // chnls is the number of bits in fixed | partTime. For {1, 3} that is 2; adding the counts of
    // both masks would give 3, and each frame would be taken as too long.
    uint32_t fixed, partTime, chnls;
};
class WorkPosFrameMasks : public ::testing::TestWithParam<FrameMaskCase> { };

TEST_P(WorkPosFrameMasks, EveryWalkCountsTheChannelsOfBothMasksOnce)
{
    const FrameMaskCase c = GetParam();
    Stream s;
    // Set before Until, since it decides how many channels each written frame holds.
    s.chnls = c.chnls;
    s.Until(4.0);
    const std::string path
        = PosTempPath(("masks-" + std::to_string(c.fixed) + "-" + std::to_string(c.partTime)).c_str());
    {
        COneErrInfo err;
        CHvkMeta meta = hvktest::PcmMeta(c.fixed);
        CHvkBase b;
        CHvkDock dock;
        ASSERT_TRUE(b.WriteFile(path, 2100, meta, dock, nullptr, &err)) << err.GetText();
        structHvkTabl t;
        t.nAudioLen = s.audio;
        t.nPosStep = 1;
        t.items = s.points;
        hvktest::SetTabl(b, t);
        HvkPtcItem p;
        p.nType = 3, p.strName = "remote", p.nChnlMask = int32_t(c.partTime);
        // An activation with id 1 at audio and data position 0. No deactivation follows, so the
        // channel stays active to the end.
        p.positions = {{1, 0, 0, true}};
        b.SetPtc({p});
        ASSERT_TRUE(b.AppendAudio(s.b.data(), s.b.size(), &err)) << err.GetText();
    }
    // The entries of after are the data positions behind each block. The last block that belongs
    // to the first 2.5 s therefore maps back to exactly 2.5 s.
    const uint64_t at = s.after[Stream::Count(2.5) / Stream::kBlock - 1];

    // The position is resolved twice, by CHvkBase here and by CWorkFile below, and both must split
    // a frame among the same number of channels.
    CHvkBase hvk;
    COneErrInfo err;
    ASSERT_TRUE(hvk.Open(nullptr, path, 64, nullptr, &err)) << err.GetText();
    EXPECT_EQ(hvk.GetChnlCount(), c.chnls);
    double sec = -1;
    ASSERT_TRUE(hvk.XPosToSec(at, hvk.GetMeta().m_audio, &sec, &err)) << err.GetText();
    EXPECT_DOUBLE_EQ(sec, 2.5);
    hvk.Close();

    g_MessErr.Clear();
    CWorkFile wf(nullptr);
    ASSERT_TRUE(wf.OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
    uint64_t d = 0;
    ASSERT_TRUE(wf.GetXPos(1.20005, &d, nullptr, nullptr, 0)) << g_MessErr.GetText();
    EXPECT_EQ(d, s.Found(1.20005));
    ASSERT_TRUE(wf.XPosToSec(at, &sec));
    EXPECT_NEAR(sec, 2.5, 1e-9);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Table, WorkPosFrameMasks,
    ::testing::Values(FrameMaskCase {1, 3, 2}, // overlapping: channel 0 is in both
        FrameMaskCase {3, 6, 3},               // overlapping in channel 1
        FrameMaskCase {1, 2, 2},               // disjoint
        FrameMaskCase {1, 6, 3}));             // disjoint, two part-time channels

} // namespace
