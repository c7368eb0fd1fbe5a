// The MP4 road of the export: part files made through the writer (the export's audio, still
// pictures), read back through the part reader; the pass-through sample description; the
// output track's timescale; the preparation's parts and log lines; and whole MP4 files made
// by the developer tool from the demonstration recording, checked with ffprobe and ffmpeg,
// walked box by box, and rebuilt into the recording with the native-information file.
#include "CodecFixtures.h"
#include "ExpDataProc.h"
#include "ExpMp4Prm.h"
#include "ExpPtcPos.h"
#include "ExpTestShell.h"
#include "File64.h"
#include "MFWriter.h"
#include "MessError.h"
#include "Mp4HvkNWr.h"
#include "OneErrInfo.h"
#include "Mp4ElSrc.h"
#include "Mp4Multi.h"
#include "Mp4PrepSrc.h"
#include "Mp4SrcTrack.h"
#include "VideoFilePrm.h"
#include "WFmtUtil.h"
#include "player/mp4writer/HvknReader.h"

#include <QGuiApplication>

#include <atomic>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

namespace {

using Bytes = std::vector<uint8_t>;
using exptest::Shell;

void EnsureGuiApp()
{
    static int argc = 1;
    static char name[] = "ExportTests";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance())
        new QGuiApplication(argc, argv);
}

void WriteBytes(const std::string& path, const Bytes& data)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

uint32_t Be32(const Bytes& b, size_t o)
{
    return uint32_t(b[o]) << 24 | uint32_t(b[o + 1]) << 16 | uint32_t(b[o + 2]) << 8 | b[o + 3];
}

// A box walk of the test's own: type, start, header size and size of each box in a range.
struct WBox {
    std::string type;
    size_t start = 0, header = 8;
    uint64_t size = 0;
};
std::vector<WBox> Children(const Bytes& f, size_t from, size_t to)
{
    std::vector<WBox> out;
    while (from + 8 <= to) {
        WBox b;
        b.start = from;
        b.size = Be32(f, from);
        b.type.assign(f.begin() + long(from) + 4, f.begin() + long(from) + 8);
        if (b.size == 1)
            b.size = uint64_t(Be32(f, from + 8)) << 32 | Be32(f, from + 12), b.header = 16;
        if (b.size < b.header || from + b.size > to)
            break;
        out.push_back(b);
        from += size_t(b.size);
    }
    return out;
}
const WBox* Find(const std::vector<WBox>& v, const std::string& t)
{
    for (const WBox& b : v)
        if (b.type == t)
            return &b;
    return nullptr;
}
// In a walk that ends with the statement: a copy of the box, which outlives the walk.
std::optional<WBox> Find(std::vector<WBox>&& v, const std::string& t)
{
    if (const WBox* b = Find(v, t))
        return *b;
    return std::nullopt;
}
std::vector<WBox> Inside(const Bytes& f, const WBox& b, size_t skip = 0)
{
    return Children(f, b.start + b.header + skip, b.start + size_t(b.size));
}

std::string Mp4TempDir(const std::string& tag)
{
    static int n = 0;
    const auto p = std::filesystem::temp_directory_path()
        / ("expmp4-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(++n));
    std::filesystem::create_directories(p);
    return p.string();
}

bool HaveTools()
{
    return codecfx::Run("command -v ffmpeg && command -v ffprobe") && codecfx::HaveEncoder("libx264");
}

// The debug-log lines of the engine's error object.
class LogCapture : public IDebugLogTarget {
public:
    bool IsLogSetUp() const override { return true; }
    uint32_t WriteLog(const std::string& text, bool, bool) override
    {
        std::lock_guard l(m_lock);
        m_text += text + "\n";
        return 0;
    }
    std::string Text()
    {
        std::lock_guard l(m_lock);
        return m_text;
    }

private:
    std::mutex m_lock;
    std::string m_text;
};

// An engine for part making alone: its temporary folder and nothing of a recording.
struct Engine {
    CMessError err;
    // Detached from the program's debug log before it ends (~Engine).
    LogCapture log;
    CExpDataProc proc {&err, 0, nullptr, nullptr};
    std::string dir = Mp4TempDir("eng");
    Engine()
    {
        err.SetProt(&log, nullptr);
        proc.SetTempPrm(dir, "part");
    }
    ~Engine()
    {
        err.SetProt(nullptr, nullptr);
        std::filesystem::remove_all(dir);
    }
};

CVideoFilePrm VideoDesc(int w, int h, int fps)
{
    CVideoFilePrm v(0);
    v.m_nWidth = w, v.m_nHeight = h, v.m_nFrameRate = fps;
    v.SetBitmapInfo(CBitmapInfo::Create(0x34363248, w, h, 24)); // "H264"
    return v;
}

// A mono 16-bit tone file of the given seconds at 22050 Hz.
std::unique_ptr<CFile64> ToneFile(const std::string& dir, double seconds, WAVEFORMATEX* fmt)
{
    *fmt = WFmtPcm(1, 22050, 16);
    auto f = std::make_unique<CFile64>();
    f->CreateUniqueFile(dir, "tone", ".pcm", CFile64::uniqueDeleteOnClose, false);
    std::vector<int16_t> s(size_t(seconds * 22050));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(i) / 22050));
    f->Write(s.data(), uint32_t(s.size() * 2));
    return f;
}

// ---- part files and the part reader ----

class ExpMp4Segments : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveTools())
            GTEST_SKIP() << "ffmpeg, ffprobe or libx264 missing";
        EnsureGuiApp();
    }
};

TEST_F(ExpMp4Segments, AudioSegmentReadsBackAsFfprobeSeesIt)
{
    Engine e;
    WAVEFORMATEX fmt;
    auto tone = ToneFile(e.dir, 1.5, &fmt);
    CExpMp4Prm prm;
    prm.audioBitRate = 48000;
    const std::string part = e.dir + "/audio.mp4";
    ASSERT_EQ(1,
        e.proc.ExpCreateMp4(
            part, 0xFF01, tone.get(), &fmt, nullptr, nullptr, nullptr, &prm, false, nullptr, nullptr, -1))
        << e.err.GetText();
    // The part lasts as long as the clock of its bytes says.
    const double dur = std::stod(Shell("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + part + "'"));
    EXPECT_NEAR(1.5, dur, 0.05);
    std::vector<uint32_t> sizes;
    std::istringstream probe(
        Shell("ffprobe -v error -select_streams a -show_entries packet=size -of default=nw=1:nk=1 '" + part + "'"));
    for (uint32_t s; probe >> s;)
        sizes.push_back(s);
    // Copied, since the reader deletes its part file.
    std::filesystem::copy_file(part, part + ".keep");
    std::filesystem::copy_file(part, part + ".video");
    {
        CMp4Multi r(&e.err, "soun");
        ASSERT_TRUE(r.Open(part)) << e.err.GetText();
        std::vector<uint32_t> read;
        const uint8_t* p = nullptr;
        while (r.GetSampleDuration()) {
            read.push_back(r.GetSampleSize());
            ASSERT_TRUE(r.ReadSample(&p, false));
        }
        EXPECT_EQ(sizes, read);
        EXPECT_TRUE(r.IsSyncSample(3)); // no sync table: every sample
        CMessError err;
        CMp4Multi video(&err, "vide");
        EXPECT_FALSE(video.Open(part + ".video"));
        EXPECT_EQ(13u, err.GetCode());
    }
    EXPECT_FALSE(std::filesystem::exists(part));
    // A zero delta reads as a hundredth of a second; sizes and times that disagree are refused.
    Bytes f = codecfx::ReadAll(part + ".keep");
    const auto moov = Find(Children(f, 0, f.size()), "moov");
    ASSERT_TRUE(moov);
    const auto trak = Find(Inside(f, *moov), "trak");
    const auto stbl = Find(Inside(f, *Find(Inside(f, *Find(Inside(f, *trak), "mdia")), "minf")), "stbl");
    const auto stts = Find(Inside(f, *stbl), "stts");
    ASSERT_TRUE(stts);
    struct Patch {
        size_t at;
        uint32_t value;
        bool opens;
    };
    const size_t first = stts->start + 16; // count of the first entry
    for (const Patch& c : {Patch {first + 4, 0, true}, Patch {first, Be32(f, first) - 1, false}}) {
        Bytes g = f;
        g[c.at] = uint8_t(c.value >> 24), g[c.at + 1] = uint8_t(c.value >> 16);
        g[c.at + 2] = uint8_t(c.value >> 8), g[c.at + 3] = uint8_t(c.value);
        const std::string path = e.dir + "/patched.mp4";
        WriteBytes(path, g);
        CMessError err;
        CMp4Multi r(&err, "soun");
        EXPECT_EQ(c.opens, r.Open(path)) << c.at;
        if (c.opens)
            EXPECT_EQ(uint32_t(r.TimeScale() * 0.01), r.GetSampleDuration());
        else
            EXPECT_EQ(13u, err.GetCode());
    }
}

// The title picture of a stream that is not active: 3 s at 25 frames per second, text in the
// lower two thirds; read in a loop it starts again after its last sample.
TEST_F(ExpMp4Segments, TitleSegmentHoldsSeventyFiveFramesWithItsTextBelow)
{
    Engine e;
    WAVEFORMATEX fmt = WFmtPcm(1, 22050, 16);
    const CVideoFilePrm v = VideoDesc(160, 120, 25);
    CExpMp4Prm prm;
    Exp::CPtcPos title;
    title.strText = "Camera 2 off";
    title.nTextSize = 4;
    const std::string part = e.dir + "/title.mp4";
    ASSERT_EQ(1, e.proc.ExpCreateFixMp4(part, &fmt, &v, &prm, &title, nullptr, -1, 3000)) << e.err.GetText();
    EXPECT_EQ("75",
        Shell("ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 '" + part
            + "' | tr -d '\\n'"));
    EXPECT_EQ("0.000000",
        Shell("ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 '" + part
            + "' | head -1 | tr -d '\\n'"));
    const std::string gray = e.dir + "/first.gray";
    ASSERT_TRUE(
        codecfx::Run("ffmpeg -v error -y -i '" + part + "' -frames:v 1 -f rawvideo -pix_fmt gray '" + gray + "'"));
    const Bytes g = codecfx::ReadAll(gray);
    ASSERT_EQ(160u * 120, g.size());
    auto bright = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 160; ++x)
                n += g[size_t(y) * 160 + size_t(x)] > 160;
        return n;
    };
    EXPECT_EQ(0, bright(0, 38));
    EXPECT_GT(bright(40, 120), 20);
    std::filesystem::copy_file(part, part + ".nosync");
    CMp4Multi r(&e.err, "vide");
    ASSERT_TRUE(r.Open(part)) << e.err.GetText();
    const uint8_t* p = nullptr;
    ASSERT_TRUE(r.ReadSample(&p, true));
    const Bytes firstSample(p, p + 32);
    for (uint32_t i = 1; i < r.SampleCount(); ++i)
        ASSERT_TRUE(r.ReadSample(&p, true));
    ASSERT_TRUE(r.ReadSample(&p, true));
    EXPECT_EQ(firstSample, Bytes(p, p + 32));
    EXPECT_NE(0u, r.GetSampleDuration());
    // Without its sync table every sample is a sync sample.
    Bytes f = codecfx::ReadAll(part + ".nosync");
    const auto at = std::search(f.begin(), f.end(), std::begin("stss"), std::end("stss") - 1);
    ASSERT_NE(at, f.end());
    std::memcpy(&*at, "free", 4);
    WriteBytes(part + ".nosync", f);
    CMp4Multi n(&e.err, "vide");
    ASSERT_TRUE(n.Open(part + ".nosync")) << e.err.GetText();
    EXPECT_TRUE(n.IsSyncSample(1));
    EXPECT_TRUE(n.IsSyncSample(40));
}

// A blacked-out interval with a known start: "Redacted Segment" above the middle line, the
// running date below it; without a start the text stands alone.
TEST_F(ExpMp4Segments, RedactedSegmentShowsItsTextAndTheDate)
{
    Engine e;
    WAVEFORMATEX fmt = WFmtPcm(1, 22050, 16);
    const CVideoFilePrm v = VideoDesc(320, 240, 10);
    CExpMp4Prm prm;
    for (const bool dated : {true, false}) {
        ExportArea::structExpEmpty empty;
        empty.Alloc(1);
        empty.start[0] = 0, empty.length[0] = 1;
        empty.value = 4;
        empty.startFileTime[0] = dated ? 133000000000000000ull : 0;
        const std::string part = e.dir + (dated ? "/dated.mp4" : "/plain.mp4");
        ASSERT_EQ(1, e.proc.ExpCreateFixMp4(part, &fmt, &v, &prm, nullptr, &empty, 0, 1000)) << e.err.GetText();
        EXPECT_EQ("10",
            Shell("ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 '" + part
                + "' | tr -d '\\n'"));
        const std::string gray = part + ".gray";
        ASSERT_TRUE(
            codecfx::Run("ffmpeg -v error -y -i '" + part + "' -frames:v 1 -f rawvideo -pix_fmt gray '" + gray + "'"));
        const Bytes g = codecfx::ReadAll(gray);
        ASSERT_EQ(320u * 240, g.size());
        auto bright = [&](int y0, int y1) {
            int n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = 0; x < 320; ++x)
                    n += g[size_t(y) * 320 + size_t(x)] > 160;
            return n;
        };
        EXPECT_GT(bright(80, 120), 20) << dated;
        if (dated)
            EXPECT_GT(bright(121, 160), 20);
        else
            EXPECT_EQ(0, bright(121, 240));
    }
    // An interval index outside the set fails before anything is written.
    ExportArea::structExpEmpty one;
    one.Alloc(1);
    EXPECT_EQ(-1, e.proc.ExpCreateFixMp4(e.dir + "/bad.mp4", &fmt, &v, &prm, nullptr, &one, 1, 1000));
    EXPECT_EQ(87u, e.err.GetCode());
    EXPECT_FALSE(std::filesystem::exists(e.dir + "/bad.mp4"));
}

// A title whose writing is cancelled: nothing to read back, and no part file left behind.
TEST_F(ExpMp4Segments, CancelledTitleLeavesNoSegmentFile)
{
    Engine e;
    const std::atomic<bool> pause {false}, cancel {true};
    e.proc.SetBreakFlags(&pause, &cancel);
    WAVEFORMATEX fmt = WFmtPcm(1, 8000, 16);
    const CVideoFilePrm v = VideoDesc(64, 48, 10);
    CExpMp4Prm prm;
    Exp::CPtcPos title;
    title.strText = "off";
    CMp4ElRepeat src(&e.err, &e.proc, CMp4ElSrc::stpRepeat);
    EXPECT_EQ(0, src.CreateTitlePart(e.dir, "title", &fmt, &v, &prm, &title));
    EXPECT_FALSE(e.err.IsError());
    EXPECT_TRUE(src.PartPath().empty());
    EXPECT_TRUE(std::filesystem::is_empty(e.dir));
}

// ---- the pass-through description and the output track ----

TEST(ExpMp4Boxes, PassThroughDescriptionHasTheAvcLayout)
{
    const Bytes sps = {0x67, 0x42, 0xC0, 0x1E, 1, 2, 3, 4, 5, 6}, pps = {0x68, 0xCE, 0x3C, 0x80};
    const Bytes d = CMp4ElSrcFix::BuildStsd(320, 240, sps, pps);
    ASSERT_EQ(135u, d.size());
    EXPECT_EQ(135u, Be32(d, 0));
    EXPECT_EQ(119u, Be32(d, 16));
    EXPECT_EQ(0, std::memcmp(&d[20], "avc1", 4));
    EXPECT_EQ(320u, uint32_t(d[48]) << 8 | d[49]);
    EXPECT_EQ(240u, uint32_t(d[50]) << 8 | d[51]);
    EXPECT_EQ(0, std::memcmp(&d[66], "\nAVC Coding", 11));
    EXPECT_EQ(33u, Be32(d, 102));
    EXPECT_EQ(0, std::memcmp(&d[106], "avcC", 4));
    EXPECT_EQ((Bytes {1, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0, 10}), Bytes(d.begin() + 110, d.begin() + 118));
    EXPECT_EQ((Bytes {1, 0, 4, 0x68, 0xCE, 0x3C, 0x80}), Bytes(d.end() - 7, d.end()));
}

TEST(ExpMp4Boxes, PassThroughSourceRefusesWhatCannotPassThrough)
{
    CMessError err;
    Exp::SrcCadrList list(3);
    for (int i = 0; i < 3; ++i)
        list[size_t(i)].time = 100 * i, list[size_t(i)].key = i == 0;
    const CVideoFilePrm v = VideoDesc(64, 48, 25);
    CExpMp4Prm prm;
    const Bytes withPps = {0, 0, 0, 1, 0x67, 0x42, 0, 0x1E, 9, 0, 0, 1, 0x68, 0xCE, 0x3C};
    const Bytes noPps = {0, 0, 0, 1, 0x67, 0x42, 0, 0x1E, 9};
    struct Case {
        Bytes head;
        int64_t first, last;
        int32_t back; // a frame time that goes back (frame 2), 0 none
        int result;
    };
    const Case cases[] = {
        {withPps, 0, 2, 0, 1}, {withPps, 1, 1, 0, -1}, // one frame
        {noPps, 0, 2, 0, -1},                          // no picture parameter set
        {withPps, 0, 2, 50, -1},                       // a time going back
        {{}, 0, 2, 0, -1},                             // no sequence header at all
    };
    for (const Case& c : cases) {
        prm.seqHeaders = {c.head};
        Exp::SrcCadrList l = list;
        if (c.back)
            l[2].time = c.back;
        err.Clear();
        CMp4ElSrcFix src(&err, nullptr, CMp4ElSrc::stpFixed);
        EXPECT_EQ(c.result, src.Init(&l, c.first, c.last, 0, nullptr, &v, &prm, 0)) << c.first << c.last << c.back;
        if (c.result < 0)
            EXPECT_EQ(13u, err.GetCode());
        else {
            // Durations in the stream's timescale (frame rate x 1000), at least 1.
            EXPECT_EQ(25000u, src.GetTimeScale());
            EXPECT_EQ(1u, src.GetSampleDuration()); // frame 0 at 0 ms, the part begins there
            std::vector<uint8_t> spsPps;
            ASSERT_TRUE(src.GetSpsPps(&spsPps));
            EXPECT_EQ((Bytes {0x67, 0x42, 0, 0x1E, 9, 0x68, 0xCE, 0x3C}), spsPps);
        }
    }
}

// A source of fixed samples: count samples of the delta in the timescale.
class FakeSrc : public CMp4ElSrc {
public:
    FakeSrc(uint32_t scale, uint32_t count, uint32_t delta, const Bytes& stsd)
        : CMp4ElSrc(nullptr, nullptr, stpRecode), m_scale(scale), m_left(count), m_delta(delta), m_stsd(stsd)
    { }
    uint32_t GetSampleSize() override { return m_left ? 4 : 0; }
    uint32_t GetSampleDuration() override { return m_left ? m_delta : 0; }
    uint32_t GetTimeScale() override { return m_scale; }
    bool ReadSample(const uint8_t** out) override
    {
        if (!m_left)
            return false;
        --m_left;
        *out = m_bytes;
        return true;
    }
    bool GetStsd(std::vector<uint8_t>* out) override
    {
        *out = m_stsd;
        return true;
    }

private:
    uint32_t m_scale, m_left, m_delta;
    Bytes m_stsd;
    uint8_t m_bytes[4] = {};
};

Bytes SmallStsd(uint8_t tag)
{
    Bytes d = CMp4ElSrcFix::BuildStsd(64, 48, {0x67, 0x42, 0, 0x1E}, {0x68, tag});
    return d;
}

TEST(ExpMp4Track, PartsOfOtherTimescalesAreConvertedToTheLargest)
{
    CMessError err;
    Mp4ElParts parts;
    const uint32_t scales[] = {25000, 30000, 25000};
    for (int i = 0; i < 3; ++i) {
        auto p = std::make_unique<_Mp4ElPart>();
        p->start = uint32_t(i) * 200, p->end = uint32_t(i + 1) * 200;
        p->src = std::make_unique<FakeSrc>(scales[i], 5, scales[i] / 25, SmallStsd(1));
        parts.push_back(std::move(p));
    }
    CMp4SrcTrack t(&err, std::move(parts));
    ASSERT_TRUE(t.Init());
    EXPECT_EQ(30000u, t.OutTimeScale());
    const uint8_t* p = nullptr;
    while (t.HasSample()) {
        t.AddSampleTime();
        ASSERT_TRUE(t.ReadSample(&p));
    }
    EXPECT_EQ(15u * 1200, t.GetMediaDuration()); // every 1000 of 25000 became 1200 of 30000
    EXPECT_EQ(600u, t.GetTimeMs());
    EXPECT_EQ(600u, t.GetDurationMs());
    for (uint32_t i = 0; i < 20; ++i)
        t.AddChunkOffset(uint64_t(i) << 30);
    EXPECT_EQ(20u * 4 + 16, t.GetChunkOffsetBoxSize(false));
    EXPECT_EQ(20u * 8 + 16, t.GetChunkOffsetBoxSize(true));
}

// A video track's media header: version 0 while its duration fits in 32 bits, version 1 with a
// 64-bit duration beyond (about 40 hours at a timescale of 30000).
TEST(ExpMp4Track, MediaHeaderTakesTheWideFormForLongTracks)
{
    for (const uint32_t endMs : {3600000u, 150000000u}) {
        CMessError err;
        Mp4ElParts parts;
        auto p = std::make_unique<_Mp4ElPart>();
        p->end = endMs;
        p->src = std::make_unique<FakeSrc>(30000, 1, 1200, SmallStsd(1));
        parts.push_back(std::move(p));
        CMp4SrcTrack t(&err, std::move(parts));
        ASSERT_TRUE(t.Init());
        Bytes m;
        ASSERT_TRUE(t.GetMdhd(&m));
        const uint64_t want = uint64_t(endMs) / 1000 * 30000;
        if (want <= UINT32_MAX) {
            EXPECT_EQ(32u, m.size());
            EXPECT_EQ(0, m[8]);
            EXPECT_EQ(30000u, Be32(m, 20));
            EXPECT_EQ(want, Be32(m, 24));
        } else {
            EXPECT_EQ(44u, m.size());
            EXPECT_EQ(1, m[8]);
            EXPECT_EQ(30000u, Be32(m, 28));
            EXPECT_EQ(want, uint64_t(Be32(m, 32)) << 32 | Be32(m, 36));
        }
    }
}

TEST(ExpMp4Track, PartsDescribingTheirSamplesDifferentlyAreRefused)
{
    CMessError err;
    Mp4ElParts parts;
    for (uint8_t tag : {1, 2}) {
        auto p = std::make_unique<_Mp4ElPart>();
        p->src = std::make_unique<FakeSrc>(25000, 2, 1000, SmallStsd(tag));
        parts.push_back(std::move(p));
    }
    CMp4SrcTrack t(&err, std::move(parts));
    EXPECT_FALSE(t.Init());
    EXPECT_EQ(13u, err.GetCode());
}

// The main stream's trak comes first after the audio, and ids follow the placement; a stream
// without frames gets no trak and takes no id.
TEST(ExpMp4Track, MainStreamIsPlacedFirstAndIdsFollowThePlacement)
{
    struct Case {
        size_t n;
        int32_t mainIndex;
        uint64_t mask;
        std::vector<size_t> placed;
        std::vector<uint32_t> ids;
    };
    const Case cases[] = {
        {1, 0, 0x1, {0}, {1}}, {5, 2, 0x1F, {0, 3, 1, 2, 4}, {1, 3, 4, 2, 5}},
        {5, 0, 0x1D, {0, 2, 3, 4}, {1, 0, 2, 3, 4}}, // stream 0 without frames
        {3, 7, 0x7, {0, 1, 2}, {1, 2, 3}},           // a main index beyond the streams
        {33, 31, ~uint64_t(0) >> 31, {}, {}},        // 32 streams
    };
    for (const Case& c : cases) {
        std::vector<size_t> placed;
        std::vector<uint32_t> ids;
        CExpDataProc::Mp4Placement(c.n, c.mainIndex, c.mask, &placed, &ids);
        if (c.placed.empty()) {
            ASSERT_EQ(33u, placed.size());
            EXPECT_EQ(32u, placed[1]);
            EXPECT_EQ(2u, ids[32]);
            continue;
        }
        EXPECT_EQ(c.placed, placed) << c.n << " " << c.mainIndex;
        EXPECT_EQ(c.ids, ids) << c.n << " " << c.mainIndex;
    }
}

// ---- the preparation's timeline ----

TEST(ExpMp4Prep, TimelineClosesGapsAndPlacesBlackouts)
{
    struct Case {
        std::vector<std::pair<double, double>> intervals, black;
        std::vector<CMp4PrepSrcV::_Part> want;
    };
    const Case cases[] = {
        {{{10, 70}}, {}, {{0, 60000, -1}}},
        {{{0, 10}, {20, 30}}, {}, {{0, 10000, -1}, {10000, 20000, -1}}},
        {{{0, 5}, {7, 10}}, {{5, 2}}, {{0, 5000, -1}, {5000, 7000, 0}, {7000, 10000, -1}}},
    };
    for (const Case& c : cases) {
        ExportArea::structExpPos pos;
        pos.Alloc(int(c.intervals.size()));
        for (size_t i = 0; i < c.intervals.size(); ++i)
            pos.secBgn[i] = c.intervals[i].first, pos.secEnd[i] = c.intervals[i].second;
        ExportArea::structExpEmpty empty;
        empty.Alloc(int(c.black.size()));
        for (size_t i = 0; i < c.black.size(); ++i)
            empty.start[i] = c.black[i].first, empty.length[i] = c.black[i].second;
        const auto got = CMp4PrepSrcV::BuildTimeline(pos, &empty, 60000);
        ASSERT_EQ(c.want.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(c.want[i].start, got[i].start) << i;
            EXPECT_EQ(c.want[i].end, got[i].end) << i;
            EXPECT_EQ(c.want[i].kind, got[i].kind) << i;
        }
    }
    EXPECT_EQ(1235u, CMp4PrepSrc::R(1.2346));
    EXPECT_EQ(1234u, CMp4PrepSrc::R(1.2345));
}

// Frames that pass through around a blacked-out interval: the parts and their log lines, and
// the track lasting the audio plus the interval. A record of a stream with an activity list
// but no frame becomes its title, never an index fault.
TEST(ExpMp4Prep, PartsAroundABlackoutAndAStreamWithoutFrames)
{
    if (!HaveTools())
        GTEST_SKIP() << "ffmpeg, ffprobe or libx264 missing";
    EnsureGuiApp();
    Engine e;
    WAVEFORMATEX fmt = WFmtPcm(1, 8000, 16);
    const CVideoFilePrm v = VideoDesc(64, 48, 10);
    CExpMp4Prm prm;
    prm.seqHeaders = {{0, 0, 0, 1, 0x67, 0x42, 0, 0x1E, 9, 0, 0, 1, 0x68, 0xCE, 0x3C}};
    Exp::SrcCadrList list;
    for (int i = 0; i < 40; ++i) {
        Exp::_SrcCadrInf f;
        f.time = 100 * i + 50, f.key = i % 10 == 0, f.size = 10;
        list.push_back(f);
    }
    ExportArea::structExpPos pos;
    pos.Alloc(2);
    pos.secBgn = {0, 3}, pos.secEnd = {2, 5}; // the blacked-out second lies between them
    ExportArea::structExpEmpty empty;
    empty.Alloc(1);
    empty.start[0] = 2, empty.length[0] = 1;
    CFile64 data;
    Mp4ElParts parts;
    CMp4PrepSrcV prep(&e.err, &e.proc, e.dir, "prep");
    ASSERT_EQ(1, prep.InitVideoData(&data, &list, &v, 0, &fmt, 4000, &prm, &pos, &empty, nullptr, false, &parts))
        << e.err.GetText();
    ASSERT_EQ(3u, parts.size());
    EXPECT_EQ(CMp4ElSrc::stpFixed, parts[0]->src->Kind());
    EXPECT_EQ(CMp4ElSrc::stpDCut, parts[1]->src->Kind());
    EXPECT_EQ(CMp4ElSrc::stpFixed, parts[2]->src->Kind());
    EXPECT_EQ(2000u, parts[1]->start);
    EXPECT_EQ(3000u, parts[1]->end);
    // The stream lasts the audio plus the blacked-out second, to within a frame.
    EXPECT_NEAR(5000.0, double(parts[2]->end), 100.0);
    EXPECT_FALSE(prm.reencode); // put back after the parts were made
    const std::string log = e.log.Text();
    EXPECT_NE(log.find("Mp4Prep[0]: create stpFixed [0, 1950]"), std::string::npos) << log;
    EXPECT_NE(log.find("Mp4Prep[0]: create stpDCut [2000, 3000]"), std::string::npos) << log;
    EXPECT_NE(log.find("Mp4Prep[0]: create stpFixed [3000, 4950]"), std::string::npos) << log;
    EXPECT_NE(log.find("black: 2.000 - 3.000"), std::string::npos) << log;

    // The same record of a stream whose channel never came: no frame at all, only its title.
    Exp::CPtcPos active;
    active.strText = "Camera off";
    Exp::SrcCadrList none;
    Mp4ElParts titles;
    ExportArea::structExpPos whole;
    whole.Alloc(1);
    whole.secBgn = {0}, whole.secEnd = {1};
    ASSERT_EQ(1, prep.InitVideoData(&data, &none, &v, 0, &fmt, 1000, &prm, &whole, nullptr, &active, false, &titles))
        << e.err.GetText();
    ASSERT_EQ(1u, titles.size());
    EXPECT_EQ(CMp4ElSrc::stpRepeat, titles[0]->src->Kind());
    // Without the activity list the empty record is an error that names the span.
    Mp4ElParts failed;
    e.err.Clear();
    EXPECT_EQ(-1, prep.InitVideoData(&data, &none, &v, 0, &fmt, 1000, &prm, &whole, nullptr, nullptr, false, &failed));
    EXPECT_EQ(13u, e.err.GetCode());
    EXPECT_NE(e.err.GetTextExt().find("pos: 0-1001"), std::string::npos) << e.err.GetTextExt();
}

// Recorded H.264 frames as the demultiplexer leaves them: a frame-data file of access units
// (libx264, 64x48 at 10 frames per second, a key frame every five) and their records at 100 ms
// steps from 0.
struct H264Frames {
    CFile64 data;
    Exp::SrcCadrList list;
    bool Make(const std::string& dir, int count)
    {
        const std::string h264 = dir + "/frames.h264";
        if (!codecfx::Run("ffmpeg -v error -y -f lavfi -i testsrc=s=64x48:r=10 -frames:v " + std::to_string(count)
                + " -c:v libx264 -pix_fmt yuv420p "
                  "-x264-params keyint=5:min-keyint=5:scenecut=0:bframes=0:aud=1 -f h264 '"
                + h264 + "'"))
            return false;
        const Bytes stream = codecfx::ReadAll(h264);
        const Bytes aud = {0, 0, 0, 1, 9};
        std::vector<size_t> starts;
        for (auto it = std::search(stream.begin(), stream.end(), aud.begin(), aud.end()); it != stream.end();
             it = std::search(it + 1, stream.end(), aud.begin(), aud.end()))
            starts.push_back(size_t(it - stream.begin()));
        if (starts.size() != size_t(count)
            || data.CreateUniqueFile(dir, "frames", ".dat", CFile64::uniqueDeleteOnClose, false) != 0)
            return false;
        starts.push_back(stream.size());
        data.Write(stream.data(), uint32_t(stream.size()));
        for (size_t i = 0; i < size_t(count); ++i) {
            Exp::_SrcCadrInf f;
            f.pos = int64_t(starts[i]), f.size = uint32_t(starts[i + 1] - starts[i]);
            f.time = int32_t(100 * i), f.key = i % 5 == 0;
            list.push_back(f);
        }
        return true;
    }
};

const Bytes kSeqHeader = {0, 0, 0, 1, 0x67, 0x42, 0, 0x1E, 9, 0, 0, 1, 0x68, 0xCE, 0x3C};

// A frame that would pass through alone (its neighbours must be encoded again) is encoded
// again with them instead of failing the export.
TEST(ExpMp4Prep, LonePassThroughFrameIsEncodedAgain)
{
    if (!HaveTools())
        GTEST_SKIP() << "ffmpeg, ffprobe or libx264 missing";
    EnsureGuiApp();
    Engine e;
    H264Frames h;
    ASSERT_TRUE(h.Make(e.dir, 10));
    for (size_t i = 1; i <= 4; ++i)
        h.list[i].skip = 1; // frame 0 passes through alone before them
    const CVideoFilePrm v = VideoDesc(64, 48, 10);
    WAVEFORMATEX fmt = WFmtPcm(1, 8000, 16);
    CExpMp4Prm prm;
    prm.seqHeaders = {kSeqHeader};
    ExportArea::structExpPos pos;
    pos.Alloc(1);
    pos.secBgn = {0}, pos.secEnd = {1};
    Mp4ElParts parts;
    CMp4PrepSrcV prep(&e.err, &e.proc, e.dir, "lone");
    ASSERT_EQ(1, prep.InitVideoData(&h.data, &h.list, &v, 0, &fmt, 1000, &prm, &pos, nullptr, nullptr, false, &parts))
        << e.err.GetText() << " " << e.err.GetPoint();
    std::vector<int32_t> kinds;
    for (const auto& p : parts)
        kinds.push_back(p->src->Kind());
    EXPECT_EQ((std::vector<int32_t> {CMp4ElSrc::stpRecode, CMp4ElSrc::stpRecode, CMp4ElSrc::stpFixed}), kinds);
    // The lone frame at the start lasts one frame period, not nothing.
    EXPECT_NE(e.log.Text().find("Mp4Prep[0]: create stpRecode [0, 100]"), std::string::npos) << e.log.Text();
}

// The parts of a stream and their "Mp4Prep" lines for the cases that decide them: frames from
// a key frame pass through; a start off a key frame is encoded again up to the next one; a
// stream to be probed, or drawn again at the size limit, is one part encoded again; where the
// stream is not active its title stands in.
TEST(ExpMp4Prep, PartsAndTheirLogLinesFollowTheFrames)
{
    if (!HaveTools())
        GTEST_SKIP() << "ffmpeg, ffprobe or libx264 missing";
    EnsureGuiApp();
    struct Case {
        const char* what;
        int hidden;                         // leading frames only decoded (no time), the next ones shown
        int recoded;                        // shown frames encoded again before the next key frame
        uint32_t probe;                     // probeMask
        bool redraw;                        // drawn again
        std::pair<int64_t, int64_t> active; // an active span in 100-ns units, {0, 0} none
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"from a key frame", 0, 0, 0, false, {0, 0}, {"create stpFixed [0, 1900]"}},
        {"off a key frame", 3, 2, 0, false, {0, 0}, {"create stpRecode [0, 100]", "create stpFixed [100, 1600]"}},
        {"probed", 0, 0, 1, false, {0, 0}, {"create stpRecode [0, 2000]re-encode all"}},
        {"size limit", 0, 0, 0, true, {0, 0}, {"create stpRecode [0, 2000]re-encode all"}},
        {"channel comes and goes", 0, 0, 0, false, {2000000, 5000000},
            {"create stpRepeat [0, 200]", "create stpFixed [200, 470]", "create stpRepeat [500, 2001]"}},
    };
    for (const Case& c : cases) {
        Engine e;
        H264Frames h;
        ASSERT_TRUE(h.Make(e.dir, 20));
        for (int i = 0; i < c.hidden + c.recoded; ++i) {
            h.list[size_t(i)].skip = 1;
            h.list[size_t(i)].time = i < c.hidden ? Exp::_SrcCadrInf::kNoTime : 100 * (i - c.hidden);
        }
        for (int i = c.hidden + c.recoded; i < 20 && c.hidden; ++i)
            h.list[size_t(i)].time = 100 * (i - c.hidden);
        Exp::CPtcPos active;
        if (c.active.second) {
            active.strText = "Camera off";
            active.pos.push_back({c.active.first, c.active.second});
            // The frames lie where the channel was there.
            for (size_t i = 0; i < 20; ++i)
                h.list[i].time = int32_t(200 + 90 * i);
        }
        const CVideoFilePrm v = VideoDesc(64, 48, 10);
        WAVEFORMATEX fmt = WFmtPcm(1, 8000, 16);
        CExpMp4Prm prm;
        prm.seqHeaders = {kSeqHeader};
        prm.probeMask = c.probe;
        ExportArea::structExpPos pos;
        pos.Alloc(1);
        pos.secBgn = {0}, pos.secEnd = {2};
        Mp4ElParts parts;
        CMp4PrepSrcV prep(&e.err, &e.proc, e.dir, "case");
        ASSERT_EQ(1,
            prep.InitVideoData(&h.data, &h.list, &v, 0, &fmt, 2000, &prm, &pos, nullptr,
                c.active.second ? &active : nullptr, c.redraw, &parts))
            << c.what << ": " << e.err.GetText() << " " << e.err.GetPoint();
        std::vector<std::string> got;
        std::istringstream log(e.log.Text());
        for (std::string l; std::getline(log, l);)
            if (const size_t at = l.find("Mp4Prep[0]: create "); at != std::string::npos)
                got.push_back(l.substr(at + 12, l.find_last_not_of("\r\n") + 1 - at - 12));
        EXPECT_EQ(c.lines, got) << c.what;
        EXPECT_EQ(c.lines.size(), parts.size()) << c.what;
    }
}

// Pictures drawn again at the size limit: the re-encoded stretch and the stream's title both
// come out at the limit, so one track holds them under one sample description.
TEST(ExpMp4Prep, SizeLimitGivesOnePictureSizeInTheTrack)
{
    if (!HaveTools())
        GTEST_SKIP() << "ffmpeg, ffprobe or libx264 missing";
    EnsureGuiApp();
    Engine e;
    H264Frames h;
    ASSERT_TRUE(h.Make(e.dir, 10));
    const uint32_t limit[3] = {96, 80, 0};
    e.proc.SetVideoSize(false, limit);
    const CVideoFilePrm v = VideoDesc(64, 48, 10);
    WAVEFORMATEX fmt = WFmtPcm(1, 8000, 16);
    CExpMp4Prm prm;
    prm.reencode = 1;
    Exp::CPtcPos title;
    title.strText = "Camera off";
    Mp4ElParts parts;
    for (int k : {CMp4ElSrc::stpRecode, CMp4ElSrc::stpRepeat}) {
        auto part = std::make_unique<_Mp4ElPart>();
        std::unique_ptr<CMp4ElSrcFl> src;
        int r = -1;
        if (k == CMp4ElSrc::stpRecode) {
            src = std::make_unique<CMp4ElSrcFile>(&e.err, &e.proc, k);
            r = src->CreateRecodedPart(e.dir, "lim", &fmt, 1000, &h.data, &h.list, &v, 0, &prm, true, nullptr, nullptr);
        } else {
            src = std::make_unique<CMp4ElRepeat>(&e.err, &e.proc, k);
            r = src->CreateTitlePart(e.dir, "lim", &fmt, &v, &prm, &title);
        }
        ASSERT_EQ(1, r) << e.err.GetText() << " " << e.err.GetPoint();
        EXPECT_EQ("96,80",
            Shell("ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + src->PartPath()
                + "' | tr -d '\\n'"))
            << k;
        // Without audio the part lasts what its clock says, a title its 3000 ms.
        EXPECT_NEAR(k == CMp4ElSrc::stpRecode ? 1.0 : 3.0,
            std::stod(Shell("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + src->PartPath() + "'")),
            0.15)
            << k;
        part->end = 1000;
        part->src = std::move(src);
        parts.push_back(std::move(part));
    }
    CMp4SrcTrack t(&e.err, std::move(parts));
    ASSERT_TRUE(t.Init()) << e.err.GetText() << " " << e.err.GetTextExt();
    EXPECT_EQ(96u | 80u << 16, t.GetPictureSize());
}

// ---- the reversible form's checks ----

// Every recorded frame the assembly places must be the one the native-information file holds
// next, with the same payload: a feed that disagrees fails the export with error 13, and no
// MP4 is left whose native-information file would rebuild a wrong recording.
TEST(ExpMp4Native, FramesThatDisagreeWithTheNativeFileFailWithoutAFile)
{
    if (!HaveTools())
        GTEST_SKIP() << "ffmpeg, ffprobe or libx264 missing";
    EnsureGuiApp();
    enum Damage { kNone, kShortFrame, kFrameMissing };
    for (const Damage damage : {kNone, kShortFrame, kFrameMissing}) {
        Engine e;
        H264Frames h;
        ASSERT_TRUE(h.Make(e.dir, 20));
        WAVEFORMATEX fmt;
        auto tone = ToneFile(e.dir, 2.0, &fmt);
        COneErrInfo nativeErr;
        Mp4HvkNWr native(&nativeErr);
        ASSERT_TRUE(native.Open(e.dir + "/out.hvkn", 1, 1000));
        Bytes first;
        for (size_t i = 0; i < h.list.size(); ++i) {
            if (damage == kFrameMissing && i == 12)
                continue;
            Bytes frame(h.list[i].size);
            h.data.Seek64(h.list[i].pos, CFile64::begin);
            ASSERT_EQ(frame.size(), h.data.Read(frame.data(), uint32_t(frame.size())));
            if (i == 0)
                first = frame;
            if (damage == kShortFrame && i == 7)
                frame.pop_back(); // its last unit one byte shorter than the recorded one
            ASSERT_TRUE(native.WriteFrame(0, int(i), frame.data(), uint32_t(frame.size())));
        }
        uint32_t off = 0, len = 0;
        ASSERT_TRUE(FindH264SeqHeader(first.data(), uint32_t(first.size()), &off, &len));
        CExpMp4Prm prm;
        prm.seqHeaders = {Bytes(first.begin() + off, first.begin() + off + len)};
        prm.nativeWriter = &native;
        const CVideoFilePrm v = VideoDesc(64, 48, 10);
        ExportArea::structExpPos pos;
        pos.Alloc(1);
        pos.secBgn = {0}, pos.secEnd = {2};
        const ExportArea::structExpEmpty empty;
        const std::string out = e.dir + "/out.mp4";
        e.proc.SetOutFileName(out);
        e.proc.SetMp4AudioFmt(fmt);
        const int res = e.proc.ExpMp4(tone.get(), {&h.data}, {&h.list}, {&v}, prm, pos, empty, nullptr, false);
        if (damage == kNone) {
            ASSERT_EQ(1, res) << e.err.GetText() << " " << e.err.GetTextExt();
            EXPECT_EQ("aac,h264,",
                Shell("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + out + "' | tr '\\n' ','"));
            continue;
        }
        EXPECT_EQ(-1, res) << damage;
        EXPECT_EQ(13u, e.err.GetCode()) << damage;
        EXPECT_NE(e.err.GetTextExt().find("pos: vid: "), std::string::npos) << e.err.GetTextExt();
        EXPECT_FALSE(std::filesystem::exists(out)) << damage;
        EXPECT_FALSE(std::filesystem::exists(out + ".partial")) << damage;
    }
}

// ---- whole files from the developer tool ----

struct ToolFiles {
    std::unique_ptr<codecfx::SharedFixtureDir> dir;
    bool video = false;
};

const ToolFiles& Tool()
{
    static ToolFiles t;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string tool = HVK_HVKEXPORT, mk = HVK_MKSAMPLE;
        const std::string recipe = "mp4-tool|1|" + tool + "|" + mk;
        t.dir = std::make_unique<codecfx::SharedFixtureDir>(recipe, [&](const codecfx::SharedFixtureDir& d) {
            const std::string rec = d.File("rec.hvk");
            return codecfx::Run(mk + " --video '" + rec + "'")
                && codecfx::Run(tool + " --mp4 '" + d.File("whole.mp4") + "' --native '" + rec + "'")
                && codecfx::Run(tool + " --mp4 '" + d.File("wide.mp4") + "' --to 2 --wide '" + rec + "'")
                && codecfx::Run(
                    tool + " --mp4 '" + d.File("recoded.mp4") + "' --from 1 --to 4 --reencode '" + rec + "'");
        });
        t.video = t.dir->Made() && std::filesystem::exists(t.dir->File("whole.mp4"));
    });
    return t;
}

class ExpMp4Tool : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveTools())
            GTEST_SKIP() << "ffmpeg, ffprobe or libx264 missing";
        if (!Tool().video)
            GTEST_SKIP() << "the tool made no MP4 files";
    }
    std::string File(const std::string& n) const { return Tool().dir->File(n); }
};

// The boxes of one file: the top level, and per trak its id, handler and table boxes.
struct Layout {
    std::vector<WBox> top;
    std::vector<uint32_t> ids;
    std::vector<uint32_t> volumes, widths, heights; // tkhd: volume 8.8, sizes 16.16
    std::vector<std::string> handlers;
    std::vector<std::vector<std::string>> tables;
};
Layout Walk(const Bytes& f)
{
    Layout l;
    l.top = Children(f, 0, f.size());
    const WBox* moov = Find(l.top, "moov");
    if (!moov)
        return l;
    for (const WBox& trak : Inside(f, *moov)) {
        if (trak.type != "trak")
            continue;
        const auto in = Inside(f, trak);
        const size_t tkhd = Find(in, "tkhd")->start + 8;
        l.ids.push_back(Be32(f, tkhd + 12));
        l.volumes.push_back(Be32(f, tkhd + 36) >> 16);
        l.widths.push_back(Be32(f, tkhd + 76));
        l.heights.push_back(Be32(f, tkhd + 80));
        const WBox* mdia = Find(in, "mdia");
        const auto m = Inside(f, *mdia);
        const WBox* hdlr = Find(m, "hdlr");
        l.handlers.emplace_back(f.begin() + long(hdlr->start) + 16, f.begin() + long(hdlr->start) + 20);
        std::vector<std::string> t;
        for (const WBox& b : Inside(f, *Find(Inside(f, *Find(m, "minf")), "stbl")))
            t.push_back(b.type);
        l.tables.push_back(t);
    }
    return l;
}

TEST_F(ExpMp4Tool, WholeRecordingGivesAacAndH264InOurBoxes)
{
    const std::string mp4 = File("whole.mp4");
    const std::string streams = Shell("ffprobe -v error -show_entries stream=codec_name,width,height,duration,id "
                                      "-of csv=p=0 '"
        + mp4 + "'");
    EXPECT_NE(streams.find("aac,0x1"), std::string::npos) << streams;
    EXPECT_NE(streams.find("h264,320,240,0x2"), std::string::npos) << streams;
    const double a
        = std::stod(
            Shell("ffprobe -v error -select_streams a -show_entries stream=duration -of csv=p=0 '" + mp4 + "'")),
        v = std::stod(
            Shell("ffprobe -v error -select_streams v -show_entries stream=duration -of csv=p=0 '" + mp4 + "'"));
    EXPECT_NEAR(a, v, 0.15);
    EXPECT_EQ("", Shell("ffmpeg -v error -xerror -i '" + mp4 + "' -f null - 2>&1"));
    // Video times rise with every packet.
    std::istringstream pts(
        Shell("ffprobe -v error -select_streams v -show_entries packet=pts -of default=nw=1:nk=1 '" + mp4 + "'"));
    long long last = -1, n = 0;
    for (long long p; pts >> p; ++n) {
        EXPECT_GT(p, last);
        last = p;
    }
    EXPECT_GT(n, 100);
    const Bytes f = codecfx::ReadAll(mp4);
    const Layout l = Walk(f);
    ASSERT_GE(l.top.size(), 5u);
    EXPECT_EQ("ftyp", l.top[0].type);
    EXPECT_EQ((Bytes {'m', 'p', '4', '2', 0, 0, 0, 0, 'i', 's', 'o', 'm'}), Bytes(f.begin() + 8, f.begin() + 20));
    EXPECT_EQ("moov", l.top[1].type);
    EXPECT_EQ("udta", l.top[2].type);
    EXPECT_EQ(68u, l.top[2].size);
    EXPECT_EQ("mdat", l.top[3].type);
    EXPECT_EQ(8u, l.top[3].header);
    EXPECT_EQ("uuid", l.top[4].type);
    EXPECT_EQ((std::vector<uint32_t> {1, 2}), l.ids);
    EXPECT_EQ((std::vector<uint32_t> {0x100, 0}), l.volumes);
    EXPECT_EQ((std::vector<uint32_t> {0, 320u << 16}), l.widths);
    EXPECT_EQ((std::vector<uint32_t> {0, 240u << 16}), l.heights);
    EXPECT_EQ((std::vector<std::string> {"soun", "vide"}), l.handlers);
    const std::vector<std::string> audio = {"stsd", "stts", "stsc", "stsz", "stco"};
    EXPECT_EQ(audio, l.tables[0]);
    EXPECT_EQ((std::vector<std::string> {"stsd", "stts", "stsc", "stsz", "stco", "stss"}), l.tables[1]);
    EXPECT_NE(Shell("ffprobe -v trace '" + mp4 + "' 2>&1 | grep -c avcC"), "0\n");
    // Every audio sample its own chunk: one sample-to-chunk entry (1, 1, 1).
    const WBox* moov = Find(l.top, "moov");
    const auto trak = Find(Inside(f, *moov), "trak");
    const auto stbl = Find(Inside(f, *Find(Inside(f, *Find(Inside(f, *trak), "mdia")), "minf")), "stbl");
    const auto stsc = Find(Inside(f, *stbl), "stsc");
    ASSERT_TRUE(stsc);
    EXPECT_EQ((std::vector<uint32_t> {1, 1, 1, 1}),
        (std::vector<uint32_t> {Be32(f, stsc->start + 12), Be32(f, stsc->start + 16), Be32(f, stsc->start + 20),
            Be32(f, stsc->start + 24)}));
    // The metadata box: its extended type, then XML that parses.
    const WBox& u = l.top[4];
    const Bytes ext = {0x5a, 0x3e, 0x91, 0xc4, 0x2d, 0x07, 0x4f, 0x8b, 0xa1, 0x6c, 0x3b, 0xe9, 0x70, 0xd2, 0x58, 0x1f};
    EXPECT_EQ(ext, Bytes(f.begin() + long(u.start) + 8, f.begin() + long(u.start) + 24));
    WriteBytes(mp4 + ".xml", Bytes(f.begin() + long(u.start) + 24, f.begin() + long(u.start + u.size)));
    EXPECT_EQ("ok",
        Shell("python3 -c \"import xml.dom.minidom,sys; xml.dom.minidom.parse(sys.argv[1]); print('ok',"
              " end='')\" '"
            + mp4 + ".xml' 2>&1"));
}

TEST_F(ExpMp4Tool, TheMp4AndItsNativeFileRebuildTheRecording)
{
    const Bytes f = codecfx::ReadAll(File("whole.mp4"));
    const hvkntest::Parsed p = hvkntest::Parse(hvkntest::ReadAll(File("whole.mp4.hvkn")));
    ASSERT_EQ(f.size(), p.mp4Length);
    const auto mdat = Find(Children(f, 0, f.size()), "mdat");
    ASSERT_TRUE(mdat);
    EXPECT_EQ(mdat->start + mdat->header, p.mdatOffset);
    const Bytes media(f.begin() + long(p.mdatOffset), f.begin() + long(mdat->start + mdat->size));
    EXPECT_EQ(codecfx::ReadAll(File("rec.hvk")), hvkntest::Rebuild(p, media));
}

// The part reader over a file of two tracks: asked for video it passes over the audio track
// (id 1) and takes the video track (id 2); samples, sizes and sync flags as ffprobe sees them.
TEST_F(ExpMp4Tool, PartReaderTakesTheTrackOfItsKindWhateverItsId)
{
    const std::string mp4 = File("whole.mp4");
    std::vector<std::pair<uint32_t, bool>> probed;
    std::istringstream probe(
        Shell("ffprobe -v error -select_streams v -show_entries packet=size,flags -of csv=p=0 '" + mp4 + "'"));
    for (std::string line; std::getline(probe, line);)
        probed.emplace_back(uint32_t(std::stoul(line)), line.find(",K") != std::string::npos);
    ASSERT_FALSE(probed.empty());
    const std::string dir = Mp4TempDir("reader");
    std::filesystem::copy_file(mp4, dir + "/whole.mp4"); // the reader deletes its file
    std::vector<std::pair<uint32_t, bool>> read;
    {
        CMessError err;
        CMp4Multi r(&err, "vide");
        ASSERT_TRUE(r.Open(dir + "/whole.mp4")) << err.GetText();
        const uint8_t* p = nullptr;
        for (uint32_t i = 0; r.GetSampleDuration(); ++i) {
            read.emplace_back(r.GetSampleSize(), r.IsSyncSample(i));
            ASSERT_TRUE(r.ReadSample(&p, false)) << i;
        }
    }
    std::filesystem::remove_all(dir);
    EXPECT_EQ(probed, read);
}

// The wide forms, as media data beyond 4 GiB would need them: a 16-byte mdat header and co64
// on every track; the file stays playable.
TEST_F(ExpMp4Tool, WideFormsWhenTheMediaDataPassesFourGiB)
{
    const std::string mp4 = File("wide.mp4");
    const Layout l = Walk(codecfx::ReadAll(mp4));
    const WBox* mdat = Find(l.top, "mdat");
    ASSERT_TRUE(mdat);
    EXPECT_EQ(16u, mdat->header);
    for (const auto& t : l.tables) {
        EXPECT_NE(std::find(t.begin(), t.end(), "co64"), t.end());
        EXPECT_EQ(std::find(t.begin(), t.end(), "stco"), t.end());
    }
    EXPECT_EQ("", Shell("ffmpeg -v error -xerror -i '" + mp4 + "' -f null - 2>&1"));
}

// An interval off the start, the stream encoded again: three seconds of both.
TEST_F(ExpMp4Tool, ReencodedIntervalKeepsAudioAndVideoTogether)
{
    const std::string mp4 = File("recoded.mp4");
    EXPECT_EQ("", Shell("ffmpeg -v error -xerror -i '" + mp4 + "' -f null - 2>&1"));
    const double a
        = std::stod(
            Shell("ffprobe -v error -select_streams a -show_entries stream=duration -of csv=p=0 '" + mp4 + "'")),
        v = std::stod(
            Shell("ffprobe -v error -select_streams v -show_entries stream=duration -of csv=p=0 '" + mp4 + "'"));
    EXPECT_NEAR(3.0, a, 0.1);
    EXPECT_NEAR(3.0, v, 0.2);
    EXPECT_EQ("h264,Constrained Baseline",
        Shell("ffprobe -v error -select_streams v -show_entries "
              "stream=codec_name,profile -of csv=p=0 '"
            + mp4 + "' | tr -d '\\n'"));
}

} // namespace
