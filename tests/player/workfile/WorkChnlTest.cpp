// The channel list and its texts for recordings written by the project's writer, the stereo
// placement, playback's levels and delay, and what exports and video play ask of the work file.
#include "HvkBase.h"
#include "HvkPtc.h"
#include "MainOpt.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "RegNode.h"
#include "RegValue.h"
#include "WorkFile.h"
#include "WorkTestRecording.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>
#include <filesystem>

namespace {

std::string ChnlTempPath(const char* tag)
{
    static int n = 0;
    return (std::filesystem::temp_directory_path()
        / (std::string("wchnl-") + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(++n) + ".hvk"))
        .string();
}

// A complete recording of two seconds with the channels of the mask, their names and
// descriptions, and the part-time channels given.
struct Recording {
    std::string path;
    explicit Recording(uint32_t mask, std::vector<HvkChnlDesc> names, HvkPtcList ptc = {}, uint32_t version = 2100)
        : path(ChnlTempPath("rec"))
    {
        CHvkMeta meta = hvktest::PcmMeta(mask);
        for (size_t i = 0; i < names.size() && i < meta.m_audio.chnls.size(); ++i)
            meta.m_audio.chnls[i] = names[i];
        meta.m_props.strNameApp = "recorder";
        CHvkBase b;
        CHvkDock dock;
        COneErrInfo err;
        EXPECT_TRUE(b.WriteFile(path, version, meta, dock, nullptr, &err)) << err.GetText();
        structHvkTabl t;
        t.nAudioLen = 32000, t.nPosStep = 1, t.items = {{0, 0}};
        hvktest::SetTabl(b, t);
        if (!ptc.empty())
            b.SetPtc(ptc);
        std::vector<uint8_t> audio(32000 * std::popcount(mask), 0);
        EXPECT_TRUE(b.AppendAudio(audio.data(), audio.size(), &err)) << err.GetText();
    }
    ~Recording() { std::remove(path.c_str()); }
    std::unique_ptr<CWorkFile> Open() const
    {
        auto wf = std::make_unique<CWorkFile>(nullptr);
        EXPECT_TRUE(wf->OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
        return wf;
    }
};

HvkPtcItem Ptc(int32_t type, int32_t mask, const char* name, const char* chnlName, const char* desc, int32_t video)
{
    HvkPtcItem p;
    p.nType = type, p.nChnlMask = mask, p.strName = name, p.strChnlName = chnlName, p.strDesc = desc;
    if (video >= 0) {
        p.nVideoNumb = p.nVideoStrm = video;
        p.pVideo = std::make_unique<HvkVideoStrm>();
        p.pVideo->nResX = 320, p.pVideo->nResY = 240, p.pVideo->nRate = 15;
        p.pVideo->bmi.assign(40, 0);
        p.pVideo->bmi[0] = 40;
    }
    p.positions = {{1, 1600, 1700, true}};
    return p;
}

struct ListCase {
    const char* what;
    uint32_t mask;
    std::vector<HvkChnlDesc> names;
    HvkPtcList ptc;
    std::vector<int> indexes;        // of the entries, in order
    std::vector<int> streams;        // of the entries
    std::string text, detailed;      // GetChnlText
    std::vector<std::string> labels; // GetChnlLabel of indexes 0-5
};

class ChnlList : public ::testing::TestWithParam<ListCase> { };

TEST_P(ChnlList, EntriesTextsAndLabels)
{
    const ListCase& c = GetParam();
    Recording rec(c.mask, c.names, c.ptc);
    auto wf = rec.Open();
    std::vector<CWorkFile::DescChnlBlk> list;
    ASSERT_EQ(wf->GetChnlList(list), int(c.indexes.size()));
    ASSERT_EQ(list.size(), c.indexes.size());
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].nIndex, c.indexes[i]) << i;
        EXPECT_EQ(list[i].nBit, 1 << c.indexes[i]) << i;
        EXPECT_EQ(list[i].nStream, c.streams[i]) << i;
    }
    EXPECT_EQ(wf->GetChnlText(false), c.text);
    EXPECT_EQ(wf->GetChnlText(true), c.detailed);
    for (int i = 0; i < int(c.labels.size()); ++i)
        EXPECT_EQ(wf->GetChnlLabel(i), c.labels[size_t(i)]) << i;
}

INSTANTIATE_TEST_SUITE_P(Table, ChnlList,
    ::testing::Values(ListCase {"one", 1, {{"judge", ""}}, {}, {0}, {-1}, "1:judge", "1:judge", {"ch# judge", "ch# 2"}},
        ListCase {"two", 3, {{"", ""}, {"clerk", "left desk"}}, {}, {0, 1}, {-1, -1}, "1, 2:clerk",
            "1, 2:clerk\r\nChannel 2: clerk (left desk)", {"ch# 1", "ch# clerk", "ch# 3"}},
        ListCase {"four_and_part_time", 0xF, {{"judge", ""}, {"clerk", ""}, {"bench", ""}, {"witness", "stand"}},
            {Ptc(4, 32, "Murmel-3", "dict", "", 0), Ptc(3, 16, "agent", "remote", "Counsel A", -1)}, {0, 1, 2, 3, 4, 5},
            {-1, -1, -1, -1, -1, 0}, "1:judge, 2:clerk, 3:bench, 4:witness, 5:remote, 6:dict",
            "1:judge, 2:clerk, 3:bench, 4:witness, 5:remote, 6:dict\r\nChannel 4: witness (stand)"
            "\r\nChannel 5: remote (Counsel A)",
            {"ch# judge", "ch# clerk", "ch# bench", "ch# witness", "ch# remote", "ch# dict"}},
        // Two items feeding one channel: one entry, the first item's.
        ListCase {"part_time_twice_on_one_channel", 1, {{"judge", ""}},
            {Ptc(3, 2, "a", "first", "", -1), Ptc(3, 2, "b", "second", "", -1)}, {0, 1}, {-1, -1}, "1:judge, 2:first",
            "1:judge, 2:first", {"ch# judge", "ch# first"}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ChnlList, DescribedEntriesCarryTheirLabel)
{
    Recording rec(1, {{"judge", ""}}, {Ptc(3, 4, "agent", "remote", "Counsel A", 1), Ptc(4, 2, "app", "", "", -1)});
    auto wf = rec.Open();
    std::vector<CWorkFile::DescChnlBlk> list;
    ASSERT_EQ(wf->GetChnlList(list), 3);
    EXPECT_EQ(list[1].strText, "app");       // channel 2
    EXPECT_EQ(list[2].strText, "Counsel A"); // a remote agent shows its description
    EXPECT_EQ(list[2].nStream, 1);
}

TEST(ChnlList, OldRecordingsHaveNoNames)
{
    Recording rec(3, {{"judge", "x"}, {"clerk", "y"}}, {}, 350);
    auto wf = rec.Open();
    std::vector<CWorkFile::DescChnlBlk> list;
    ASSERT_EQ(wf->GetChnlList(list), 2);
    EXPECT_EQ(wf->GetChnlText(true), "1, 2");
    EXPECT_EQ(wf->GetChnlLabel(1), "ch# 2");
}

// An option set that is never loaded: values go straight into its active profile.
class TestOpts : public CMainOpt {
public:
    void PutInt(const char* n, int32_t v)
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        GetProfKey("Options")->Add(std::make_unique<CRegValue>(n, v));
    }
};

struct StereoCase {
    int32_t left, right; // options
    uint32_t present;
    uint32_t described; // part-time channel masks (one item each)
    int outLeft, outRight;
};

TEST(ChnlStereo, PlacementTable)
{
    const StereoCase cases[] = {
        {0, 0, 0xF, 0, 0x5, 0xA},       // channels 1 and 3 left, 2 and 4 right
        {0x3, 0x1, 0x3, 0, 0x3, 0x0},   // named in both: left only
        {0x10, 0x20, 0x3, 0, 0x1, 0x2}, // absent channels leave both
        {0x2, 0x1, 0x3, 0, 0x2, 0x1},   // options beat the odd/even rule
        {0, 0, 0x1, 0x6, 0x5, 0x2},     // part-time channels are present too
    };
    for (const auto& c : cases) {
        TestOpts o;
        o.PutInt("PlayStereLeft", c.left);
        o.PutInt("PlayStereRight", c.right);
        CWorkFile wf(nullptr);
        wf.SetOptions(&o);
        wf.nVerMajor = 21;
        wf.nChnlMask = c.present;
        for (int i = 0; i < 32; ++i)
            if (c.described >> i & 1) {
                CPtcItem it;
                it.nChnlMask = int32_t(1u << i);
                wf.ptc.AddItem(it);
            }
        int l = -1, r = -1;
        wf.GetStereoChnls(&l, &r);
        EXPECT_EQ(l, c.outLeft) << c.left << "/" << c.right << " " << c.present;
        EXPECT_EQ(r, c.outRight) << c.left << "/" << c.right << " " << c.present;
    }
}

TEST(ChnlLevels, PresentChannelsInOrder)
{
    CWorkFile wf(nullptr);
    wf.nVerMajor = 20;
    wf.nChnlMask = 0x3;
    CPtcItem it;
    it.nChnlMask = 0x8;
    wf.ptc.AddItem(it);
    int levels[32];
    std::fill(std::begin(levels), std::end(levels), -7);
    wf.GetChnlLevels(levels); // playback has no levels yet
    EXPECT_EQ(levels[0], -7);
    wf.playLevels = {10, 20, 30};
    wf.GetChnlLevels(levels);
    EXPECT_EQ(levels[0], 10);
    EXPECT_EQ(levels[1], 20);
    EXPECT_EQ(levels[2], -7);
    EXPECT_EQ(levels[3], 30);
}

TEST(ChnlDecoders, IndexAndBufferSize)
{
    CWorkFile wf(nullptr);
    wf.nDecChnlMask = 0b10110;
    wf.nDecCnt = 3;
    wf.pWaveFmt = hvktest::Pcm8k();
    const std::pair<int, int> cases[] = {{0, -1}, {1, 0}, {2, 1}, {3, -1}, {4, 2}, {31, -1}, {-1, -1}, {32, -1}};
    for (auto [chnl, index] : cases)
        EXPECT_EQ(wf.FindDecoder(chnl), index) << chnl;
    EXPECT_EQ(wf.GetOutBufSize(), 3u * 480u * 3u);
}

struct FixedStage : IWorkProcStage {
    double d;
    explicit FixedStage(double v) : d(v) { }
    double GetProcDelay() const override { return d; }
};

TEST(ChnlPlayDelay, TermsAndTrace)
{
    FixedStage speech(0.5), filter1(0.1), filter2(0.2), speed(0.25);
    struct Case {
        bool stages, video, online;
        double delay, proc, extra;
        const char* trace;
    } cases[] = {
        {false, false, false, 3.08, 1.03, 0, "c1.00+sh0.00+sh0.03+w1.95+e0.10"},
        {true, false, false, 4.22, 2.17, 0, "c1.00+sh0.50+sh0.03+t0.20+t0.03+t0.10+t0.03+sp0.25+sp0.03+w1.95+e0.10"},
        {false, true, false, 4.05, 1.0, 0, "c1.00+w1.95+e0.10+v1.00"},
        {false, false, true, 8.08, 1.03, 5.0, "c1.00+sh0.00+sh0.03+w1.95+e0.10+5.00"},
        {false, true, true, 4.05, 1.0, 0, "c1.00+w1.95+e0.10+v1.00"},
    };
    for (const auto& c : cases) {
        CWorkFile wf(nullptr);
        wf.bOnline = c.online;
        wf.play->bVideoPlay = c.video;
        wf.videoTabl[3] = std::make_unique<CVideoFilePrm>(3);
        if (c.stages) {
            wf.pSpeechStage = &speech;
            wf.filterStages = {&filter1, &filter2};
            wf.speedStages = {&speed, nullptr};
        }
        double extra = -1, proc = -1;
        std::string trace;
        EXPECT_NEAR(wf.GetPlayDelay(&extra, &trace, &proc), c.delay, 1e-9) << c.trace;
        EXPECT_NEAR(proc, c.proc, 1e-9) << c.trace;
        EXPECT_NEAR(extra, c.extra, 1e-9) << c.trace;
        EXPECT_EQ(trace, c.trace);
    }
}

// ---- exports ----

struct VideoCase {
    const char* what;
    std::vector<std::array<int, 3>> streams; // width, height, rate by stream index
    int mask;
    bool unlimited;
    std::optional<CWorkFile::ExpVideoLimits> limits;
    CWorkFile::ExpVideoSize size;
    bool limited;
    uint32_t rate;
};

class ExpVideo : public ::testing::TestWithParam<VideoCase> { };

TEST_P(ExpVideo, MosaicSize)
{
    const VideoCase& c = GetParam();
    TestOpts o;
    if (c.unlimited)
        o.PutInt("ExpVideoSizeUnlim", 1);
    CWorkFile wf(nullptr);
    wf.SetOptions(&o);
    for (size_t i = 0; i < c.streams.size(); ++i) {
        auto p = std::make_unique<CVideoFilePrm>(int(i));
        p->m_nWidth = c.streams[i][0], p->m_nHeight = c.streams[i][1], p->m_nFrameRate = c.streams[i][2];
        wf.videoTabl[i] = std::move(p);
    }
    bool limited = true;
    uint32_t rate = 0;
    EXPECT_EQ(wf.GetExpVideoSize(c.mask, &limited, &rate, c.limits ? &*c.limits : nullptr), c.size);
    EXPECT_EQ(limited, c.limited);
    if (c.size.cx) {
        EXPECT_EQ(rate, c.rate);
    }
}

const std::vector<std::array<int, 3>> kTen(10, {640, 480, 25});

INSTANTIATE_TEST_SUITE_P(Table, ExpVideo,
    ::testing::Values(VideoCase {"none_selected", {{640, 480, 25}}, 0, false, {}, {0, 0}, false, 0},
        VideoCase {"absent_stream_selected", {{640, 480, 25}}, 2, false, {}, {0, 0}, false, 0},
        VideoCase {"small_frame_and_slow_rate", {{100, 50, 2}}, 1, false, {}, {96, 64}, false, 5},
        VideoCase {"two_side_by_side", {{640, 480, 15}, {320, 240, 30}}, 3, false, {}, {960, 480}, false, 30},
        VideoCase {"unselected_stream_ignored", {{640, 480, 15}, {320, 240, 30}}, 1, false, {}, {640, 480}, false, 15},
        VideoCase {"five_in_three_columns", std::vector<std::array<int, 3>>(5, {640, 480, 25}), 0x1F, false, {},
            {1920, 960}, false, 25},
        VideoCase {"ten_scaled_to_the_options", kTen, 0x3FF, false, {}, {1920, 1072}, true, 25},
        VideoCase {"ten_unlimited", kTen, 0x3FF, true, {}, {2560, 1440}, false, 25},
        VideoCase {"caller_limits", {{1280, 720, 25}}, 1, false, CWorkFile::ExpVideoLimits {640, 360, 10}, {640, 352},
            true, 10},
        VideoCase {"zero_width", {{0, 480, 25}}, 1, false, {}, {0, 0}, false, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ExpPos, WholeRecordingNeedsNoLookUp)
{
    CWorkFile wf(nullptr);
    wf.nDataEnd = 123456;
    ExportArea::structExpPos a, b;
    CMessError err;
    EXPECT_FALSE(wf.InitExpPos(0, -1, 0, &a, nullptr, nullptr, nullptr)); // no error object
    ASSERT_TRUE(wf.InitExpPos(0, -1, 500, &a, nullptr, &b, &err));
    for (const auto* p : {&a, &b}) {
        ASSERT_EQ(p->Count(), 1);
        EXPECT_EQ(p->dataBgn[0], 0u);
        EXPECT_EQ(p->dataEnd[0], 123456u);
        EXPECT_EQ(p->secBgn[0], 0.0);
        EXPECT_EQ(p->secEnd[0], -1.0);
    }
    EXPECT_EQ(a.secEff[0], 0.0);
}

TEST(ExpPos, IntervalSecondsAreRelative)
{
    Recording rec(1, {});
    auto wf = rec.Open();
    ExportArea::structExpPos a;
    CMessError err;
    ASSERT_TRUE(wf->InitExpPos(0, 1, 0, &a, nullptr, nullptr, &err)) << err.GetText();
    EXPECT_EQ(a.secEnd[0], 1.0); // start 0: nothing shifted
    const uint64_t oneSec = a.dataEnd[0];
    EXPECT_GT(oneSec, 0u);
    ASSERT_TRUE(wf->InitExpPos(1, -1, 0, &a, nullptr, nullptr, &err)) << err.GetText();
    EXPECT_EQ(a.dataBgn[0], oneSec);
    EXPECT_EQ(a.secBgn[0], 0.0);
    EXPECT_EQ(a.secEnd[0], -1.0);        // "to the end" stays so
    EXPECT_NEAR(a.secEff[0], 1.0, 1e-6); // the effective start stays absolute
    EXPECT_EQ(a.dataEnd[0], wf->GetDataEnd(true));
}

// Three streams: slot 0 present all the time, slot 1 tied to a part-time channel with data
// from 1100 to 3100, slot 2 coming and going without any description.
struct MaskCase {
    const char* what;
    int mask;
    std::vector<std::pair<uint64_t, uint64_t>> intervals; // data begin, end
    int kept;
};

class ExpMask : public ::testing::TestWithParam<MaskCase> { };

TEST_P(ExpMask, StreamsWithDataInTheIntervals)
{
    const MaskCase& c = GetParam();
    CWorkFile wf(nullptr);
    for (int j = 0; j < 3; ++j) {
        auto p = std::make_unique<CVideoFilePrm>(j);
        p->m_nWidth = 320, p->m_nHeight = 240, p->m_nFrameRate = 15, p->m_nFlag = j == 0 ? 0 : 1;
        wf.videoTabl[size_t(j)] = std::move(p);
    }
    const PtcRate rate {8000, 16000, 2};
    wf.ptc.SetWaveFmt(&rate);
    CPtcItem chnl;
    chnl.nType = 3, chnl.nChnlMask = 2, chnl.nVideoStrm = 1;
    chnl.positions = {{1, 1000, 1100, 1}, {2, 3000, 3100, 0}};
    chnl.MakeAreas(rate.nAvgBytesPerSec);
    wf.ptc.AddItem(chnl);
    ExportArea::structExpPos pos;
    pos.Alloc(int(c.intervals.size()));
    for (size_t i = 0; i < c.intervals.size(); ++i)
        pos.dataBgn[i] = c.intervals[i].first, pos.dataEnd[i] = c.intervals[i].second;
    EXPECT_EQ(wf.GetExpVideoMask(c.mask, pos), c.kept);
}

INSTANTIATE_TEST_SUITE_P(Table, ExpMask,
    ::testing::Values(MaskCase {"no_interval", 7, {}, 0}, MaskCase {"before_the_channel", 7, {{0, 1000}}, 1},
        MaskCase {"inside_the_channel", 7, {{2000, 2500}}, 3},
        MaskCase {"second_interval_meets_its_end", 7, {{0, 500}, {3000, 4000}}, 3},
        MaskCase {"after_the_channel", 6, {{3200, 9000}}, 0}, MaskCase {"only_the_mask", 2, {{2000, 2500}}, 2},
        MaskCase {"empty_slot", 8, {{0, 9000}}, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ExpVideoSizeShown, TheDialogGetsSizeAndRate)
{
    CWorkFile wf(nullptr);
    auto p = std::make_unique<CVideoFilePrm>(0);
    p->m_nWidth = 640, p->m_nHeight = 480, p->m_nFrameRate = 15;
    wf.videoTabl[0] = std::move(p);
    struct Show : CWorkFile::IExpSizeShow {
        int cx = -1, cy = -1;
        uint32_t rate = 0;
        void ShowVideoSize(int w, int h, uint32_t r) override { cx = w, cy = h, rate = r; }
    } show;
    wf.ShowExpVideoSize(1, show);
    EXPECT_EQ(show.cx, 640);
    EXPECT_EQ(show.cy, 480);
    EXPECT_EQ(show.rate, 15u);
    wf.ShowExpVideoSize(2, show); // no such stream: nothing to show
    EXPECT_EQ(show.cx, 0);
}

// The export's copy of the bookmarks: every item with its texts, the docket definition, and
// the seal marks of recordings with extra channels below 13.00 placed anew by their data
// positions. The data starts with an in-band mark, so data and audio positions differ by its 8
// bytes.
TEST(ExpBookCopy, ItemsDocketAndDataReferences)
{
    struct Case {
        uint32_t version;
        uint32_t extra; // channel bits besides the recording's mask
        int64_t pos;    // -1: one second on the time line
    };
    constexpr uint64_t kMarked = 8 + 32000; // one second of two channels after the mark
    constexpr int64_t kStale = 31000;       // a place the mark was not recorded at
    for (const Case& c : {Case {1200, 4, -1}, Case {1200, 0, kStale}, Case {1300, 4, kStale}, Case {400, 4, kStale}}) {
        const std::string path = ChnlTempPath("book");
        {
            CHvkBase b;
            CHvkDock dock;
            COneErrInfo err;
            ASSERT_TRUE(b.WriteFile(path, c.version, hvktest::PcmMeta(3), dock, nullptr, &err)) << err.GetText();
            structHvkTabl t;
            t.nAudioLen = 64000, t.nPosStep = 1, t.items = {{0, 0}};
            hvktest::SetTabl(b, t);
            std::vector<uint8_t> data(8 + 64000, 0);
            std::memcpy(data.data(), "audi#mrk", 8);
            ASSERT_TRUE(b.AppendAudio(data.data(), data.size(), &err)) << err.GetText();
        }
        auto wf = std::make_unique<CWorkFile>(nullptr);
        ASSERT_TRUE(wf->OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
        wf->nDecChnlMask |= c.extra;
        CBookItem bm;
        bm.Id = MakeBookId(BK_BOOKMARK, 1), bm.Pos = 8000, bm.PublNote = "public", bm.PrivNote = "private";
        bm.Speaker = "Judge";
        wf->book.AddItem(bm);
        CBookItem seal;
        seal.Id = MakeBookId(BK_SEAL_BEGIN, 2), seal.Pos = kStale, seal.DataPos = int64_t(kMarked);
        wf->book.AddItem(seal);
        wf->book.DocketDef.m_slots[0].strName = "Case";

        CWorkBook copy;
        ASSERT_TRUE(wf->CopyBook(&copy)) << g_MessErr.GetText();
        const std::optional<CBookItem> got = copy.FindItem(bm.Id);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->PublNote, "public");
        EXPECT_EQ(got->PrivNote, "private");
        EXPECT_EQ(got->Speaker, "Judge");
        EXPECT_EQ(copy.Rate.BytesPerSec, wf->book.Rate.BytesPerSec);
        EXPECT_EQ(copy.DocketDef.m_slots[0].strName, "Case");
        const std::vector<CBookItem> marks = copy.GetSealMarksCopy();
        ASSERT_EQ(marks.size(), 1u) << c.version;
        EXPECT_EQ(marks[0].Pos, c.pos < 0 ? int64_t(wf->SecToPos(1.0)) : c.pos) << c.version << " extra " << c.extra;
        EXPECT_EQ(uint64_t(marks[0].DataPos), kMarked);
        // The recording's own model is left as it was.
        EXPECT_EQ(wf->book.GetSealMarksCopy()[0].Pos, kStale);
        wf.reset();
        std::remove(path.c_str());
    }
    CWorkFile none(nullptr);
    CWorkBook target;
    EXPECT_TRUE(none.CopyBookTo(nullptr, &target));
    EXPECT_TRUE(none.CopyBook(nullptr));
}

// ---- video play ----

TEST(VideoRate, EstimateOverTheWindow)
{
    CWorkFile::DescVideoRate r;
    r.nRate = r.nRateEst = 25;
    r.nCalcBgn = 1, r.nCalcEnd = 3;
    r.AddAudio(0.5); // not measuring yet
    EXPECT_EQ(r.dElapsed, 0.0);
    r.AddFrame(false); // measuring starts with a key frame only
    EXPECT_FALSE(r.bMeasuring);
    r.AddFrame(true);
    EXPECT_TRUE(r.bMeasuring);
    r.AddAudio(2.0);
    for (int i = 0; i < 59; ++i)
        r.AddFrame(false);
    r.AddFrame(true);          // 61 frames, 2 key frames in 2 s
    EXPECT_EQ(r.nRateEst, 27); // (30.5 + 0.49 + 25) / 2
    EXPECT_EQ(r.nKeyInterv, 30);
    r.AddAudio(1.5); // past the window end
    EXPECT_FALSE(r.bMeasuring);
    EXPECT_TRUE(r.bStartMeasure);
    EXPECT_EQ(r.nFrames, 0);
    EXPECT_EQ(r.dElapsed, 0.0);
    // The next window measures afresh, key frames included.
    r.AddFrame(false);
    r.AddFrame(true);
    r.AddAudio(2.0);
    for (int i = 0; i < 9; ++i)
        r.AddFrame(false);
    r.AddFrame(true);
    EXPECT_EQ(r.nKeyInterv, 5);
    EXPECT_EQ(r.nRateEst, 15);
}

struct FakeOut : IWorkVideoOut {
    bool IsWriterActive() const override { return true; }
    void Stop() override { }
};

TEST(VideoPlay, BlockOnlyForShownStreams)
{
    CWorkFile wf(nullptr);
    wf.nVerMajor = 20;
    wf.videoTabl[2] = std::make_unique<CVideoFilePrm>(2);
    FakeOut out;
    wf.InitVideoPlay(2, &out);
    EXPECT_FALSE(wf.videoPlay[2]); // not shown
    wf.nShownVideoMask = 4;
    wf.InitVideoPlay(2, nullptr);
    EXPECT_FALSE(wf.videoPlay[2]); // no output
    wf.InitVideoPlay(2, &out);
    ASSERT_TRUE(wf.videoPlay[2]);
    EXPECT_EQ(wf.videoPlay[2]->pOut, &out);
    EXPECT_EQ(wf.videoPlay[2]->pPrm, wf.videoTabl[2].get());
    EXPECT_EQ(wf.videoPlay[2]->pPtc, &wf.ptc);
    wf.nVerMajor = 19;
    wf.InitVideoPlay(2, &out);
    EXPECT_EQ(wf.videoPlay[2]->pPtc, nullptr);
    wf.InitVideoPlay(40, &out); // out of range: nothing
}

TEST(VideoPlay, DecodeFileOnlyWhileRecording)
{
    CWorkFile wf(nullptr);
    EXPECT_TRUE(wf.InitVideoDecBuf(0)); // no video at all
    wf.videoTabl[0] = std::make_unique<CVideoFilePrm>(0);
    EXPECT_TRUE(wf.InitVideoDecBuf(0)); // complete recording: none needed
    EXPECT_FALSE(wf.videoBufs[0]);
    wf.bOnline = true;
    ASSERT_TRUE(wf.InitVideoDecBuf(0)) << g_MessErr.GetText();
    ASSERT_TRUE(wf.videoBufs[0]);
    EXPECT_TRUE(wf.videoBufs[0]->IsOpen());
    CIntermReusFile* first = wf.videoBufs[0].get();
    EXPECT_TRUE(wf.InitVideoDecBuf(0));
    EXPECT_EQ(wf.videoBufs[0].get(), first);
    EXPECT_FALSE(wf.InitVideoDecBuf(32));
}

} // namespace
