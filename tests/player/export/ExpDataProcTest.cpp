// The export engine on recordings written by the project's writer: the hand-over from the work
// file, the pass rules (progress, step counters, pause, cancel) and the raw PCM export of the
// intervals checked against the channel's own samples and against sox.
#include "ExpDataProc.h"
#include "ExpPtcPos.h"
#include "ExpRmd.h"
#include "MainOpt.h"
#include "MessError.h"
#include "SealArea.h"
#include "WaitUntil.h"
#include "WorkFile.h"
#include "WorkServices.h"
#include "player/workfile/WorkTestLoop.h"
#include "player/workfile/WorkTestRecording.h"

#include "ExpTestShell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QObject>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

// Builds a name without creating the file. The process id separates parallel runs and the counter
// separates calls with the same tag.
std::string TempPath(const std::string& tag)
{
    static int n = 0;
    return (std::filesystem::temp_directory_path()
        / ("expproc-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(++n)))
        .string();
}

using exptest::Shell;

// A file that cannot be opened gives an empty vector, so a missing export shows up as a mismatch
// in the caller's comparison.
std::vector<uint8_t> ReadProcOutput(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Two channels of 8 kHz 16-bit PCM (bits 0 and 2), 2 s: a 440 Hz tone and a ramp.
class ExpEngine : public ::testing::Test {
protected:
    static constexpr int kFrames = 16000;
    void SetUp() override
    {
        hvktest::App();
        for (int i = 0; i < kFrames; ++i) {
            tone.push_back(int16_t(std::lround(12000 * std::sin(2 * M_PI * 440 * i / 8000.0))));
            // Runs from -1000 to 999 and starts again every 2000 frames, so neighbouring samples
            // differ and a shift by a frame is noticed.
            ramp.push_back(int16_t(i % 2000 - 1000));
        }
        Write(tone, ramp);
    }
    // The work file is closed before its recording is removed. Names in the list that were not
    // created, or are already gone, do no harm, as the result of the removal is ignored.
    void TearDown() override
    {
        wf.reset();
        for (const auto& p : files)
            std::remove(p.c_str());
    }
    // Interleaves the two channels, low byte first: a sample of -2 becomes FE FF. The loop runs
    // over the first vector, so the second must be at least as long.
    void Write(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
    {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < a.size(); ++i)
            for (int16_t s : {a[i], b[i]})
                bytes.push_back(uint8_t(s)), bytes.push_back(uint8_t(uint16_t(s) >> 8));
        WriteBytes(bytes);
    }
    // Writes the bytes as a new recording and opens it in place of the previous one. An engine
    // made earlier still points into the old work file, so tests call this before Engine().
    void WriteBytes(const std::vector<uint8_t>& bytes)
    {
        const std::string path = TempPath("rec") + ".hvk";
        files.push_back(path);
        structHvkTabl t;
        // The audio length is that of one channel in bytes: 64000 bytes of two 16-bit channels
        // give 32000.
        t.nAudioLen = bytes.size() / 2, t.nPosStep = 1, t.items = {{0, 0}};
        COneErrInfo err;
        ASSERT_TRUE(hvktest::WriteRecording(path, hvktest::PcmMeta(5), t, bytes.data(), bytes.size(), nullptr, &err))
            << err.GetText();
        wf = std::make_unique<CWorkFile>(nullptr);
        wf->SetOptions(&opts);
        ASSERT_TRUE(wf->OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
    }
    // The engine keeps working with the fixture's error object and flags and with the open work
    // file's parts, so it must not be used after that work file has been replaced or closed.
    std::unique_ptr<CExpDataProc> Engine()
    {
        auto p = std::make_unique<CExpDataProc>(&err, 0, &wf->book, &wf->ptc);
        wf->InitExpDataProc(p.get());
        p->SetBreakFlags(&pause, &cancel, &held);
        return p;
    }
    // From 0 to -1 covers the whole recording. The call also empties the fixture's set of
    // blacked-out spans, which most tests then pass on as it is.
    ExportArea::structExpPos Whole()
    {
        ExportArea::structExpPos pos;
        EXPECT_TRUE(wf->InitExpPos(0, -1, 0, &pos, &empty, nullptr, &err)) << err.GetText();
        return pos;
    }
    // Registers the name for removal before anything is written, so a test that stops early leaves
    // no output behind. The name is returned as a copy, so later additions to the list do not
    // affect it.
    std::string Out()
    {
        files.push_back(TempPath("out") + ".raw");
        return files.back();
    }
    // Takes the bytes in the host's order, which matches the files on a little-endian machine. An
    // odd last byte is dropped.
    static std::vector<int16_t> Samples(const std::vector<uint8_t>& b)
    {
        std::vector<int16_t> v(b.size() / 2);
        std::memcpy(v.data(), b.data(), v.size() * 2);
        return v;
    }

    CMainOpt opts;
    CMessError err;
    std::unique_ptr<CWorkFile> wf;
    std::vector<std::string> files;
    std::vector<int16_t> tone, ramp;
    ExportArea::structExpEmpty empty;
    // Shared between the test and an export on another thread, hence atomic. The test sets the
    // first two, and the engine raises the third while it waits in a pause.
    std::atomic<bool> pause {false}, cancel {false}, held {false};
};

TEST_F(ExpEngine, HandOverListsChannelsAndFormat)
{
    auto p = Engine();
    EXPECT_EQ(p->GetBaseMask(), 5u);
    EXPECT_EQ(p->GetBaseCnt(), 2);
    EXPECT_EQ(p->GetExtraMask(), 0u);
    // The list holds channel bits, not indices: channels 0 and 2 appear as 1 and 4, which together
    // make the mask 5.
    EXPECT_EQ(p->GetChnlList(), (std::vector<uint32_t> {1, 4}));
    ASSERT_NE(p->GetWaveFmt(), nullptr);
    EXPECT_EQ(p->GetWaveFmt()->nSamplesPerSec, 8000u);
    EXPECT_EQ(p->GetDataOffset(), wf->nDataOffset);
    // Major and minor are packed into one number, so 2 and 5 would give 205.
    EXPECT_EQ(p->GetVersion(), int(wf->nVerMajor * 100 + wf->nVerMinor));
    EXPECT_EQ(p->GetEditVersion(), 1);
    EXPECT_FALSE(p->HasVideo());
    EXPECT_EQ(p->GetVideo(0), nullptr);
    EXPECT_EQ(p->GetVideoCnt(), 0);
}

TEST_F(ExpEngine, VideoCopiesTakeRateOneForZero)
{
    // Slots 0 and 3 are filled and those between stay empty, so a lookup by slot can be told from
    // one by position: slot 1 has to give null although there are two videos.
    for (int j : {0, 3}) {
        auto v = std::make_unique<CVideoFilePrm>(j);
        v->m_nWidth = 320, v->m_nHeight = 240, v->m_nFrameRate = j ? 25 : 0, v->m_nFlag = j ? 1 : 0;
        wf->videoTabl[size_t(j)] = std::move(v);
    }
    auto p = Engine();
    EXPECT_EQ(p->GetVideoCnt(), 2);
    EXPECT_EQ(p->GetActiveVideoCnt(), 1);
    EXPECT_TRUE(p->HasVideo());
    ASSERT_NE(p->GetVideo(0), nullptr);
    EXPECT_EQ(p->GetVideo(0)->m_nFrameRate, 1);
    EXPECT_EQ(p->GetVideo(3)->m_nFrameRate, 25);
    EXPECT_EQ(p->GetVideo(3)->m_nWidth, 320);
    EXPECT_EQ(p->GetVideo(1), nullptr);
    // The copies are the engine's own.
    wf->videoTabl[3].reset();
    EXPECT_EQ(p->GetVideo(3)->m_nHeight, 240);
}

TEST_F(ExpEngine, MixOptionsByMethod)
{
    auto p = Engine();
    wf->SetMixLmtrOpt(p.get());
    // This reference shows the engine's current settings, while the options reach the engine
    // through the repeated SetMixLmtrOpt calls below.
    const auto& m = p->GetMixLmtr();
    EXPECT_EQ(m.method, 1);
    EXPECT_EQ(m.gate, 0);
    EXPECT_EQ(m.lmtrThresh, -3.0);
    EXPECT_EQ(m.gateThresh, -42.0);
    EXPECT_EQ(m.attack, 0.0);
    EXPECT_EQ(m.release, 300.0);
    opts.SetOptBool("LmtrCUseGate", true);
    opts.SetOptInt("LmtrCTypeGate", 1);
    wf->SetMixLmtrOpt(p.get());
    // Gate type 1 arrives as 2, which keeps 0 free to mean no gate.
    EXPECT_EQ(p->GetMixLmtr().gate, 2);
    opts.SetOptInt("PlayMethMix", 0);
    wf->SetMixLmtrOpt(p.get());
    EXPECT_EQ(p->GetMixLmtr().method, 0);
    // The gate option is still switched on here; method 0 overrides it.
    EXPECT_EQ(p->GetMixLmtr().gate, 0);
    EXPECT_EQ(p->GetMixLmtr().release, 0.0);
}

TEST_F(ExpEngine, SameFormatGivesTheChannelsOwnSamples)
{
    auto p = Engine();
    std::vector<int> seen;
    p->SetProgressReport([&seen](int v) { seen.push_back(v); });
    int index = 0, total = 0;
    // The engine gets the addresses of both counters, so they have to live as long as its exports.
    // They add up over the two exports below, one step for each.
    p->SetProgress(nullptr, 0, &index, &total);
    const auto pos = Whole();
    for (auto [bit, want] : {std::pair {1u, &tone}, std::pair {4u, &ramp}}) {
        const std::string out = Out();
        ASSERT_EQ(p->ExportPcm(pos, empty, bit, *p->GetWaveFmt(), out), 1) << err.GetText();
        EXPECT_EQ(Samples(ReadProcOutput(out)), *want);
        EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
    }
    EXPECT_EQ(index, 2);
    EXPECT_EQ(total, 2);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);
    // Each pass goes up, from its start.
    int passes = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        // A value lower than the one before marks a new pass: 0, 50, 100, 0, 50, 100 counts as
        // two.
        if (i == 0 || seen[i] < seen[i - 1])
            ++passes;
    }
    EXPECT_EQ(passes, 2);
}

TEST_F(ExpEngine, IntervalsOnBlockEdgesJoin)
{
    auto p = Engine();
    ExportArea::structExpPos pos;
    pos.Alloc(2);
    const uint64_t frame = 4; // two channels of 16 bits
    // Positions are bytes from the start of the data and the end is exclusive. The first interval
    // holds frames 0 to 999 and the second 1000 to 2999, so a frame lost or doubled at the seam
    // would change the 3000 samples.
    pos.dataBgn = {0, 1000 * frame};
    pos.dataEnd = {1000 * frame, 3000 * frame};
    const std::string out = Out();
    ASSERT_EQ(p->ExportPcm(pos, empty, 1, *p->GetWaveFmt(), out), 1) << err.GetText();
    EXPECT_EQ(Samples(ReadProcOutput(out)), std::vector<int16_t>(tone.begin(), tone.begin() + 3000));
    // The second interval alone starts at its own first frame.
    pos.Alloc(1);
    pos.dataBgn = {1000 * frame}, pos.dataEnd = {1001 * frame};
    // Writes to the same path as before: the single sample expected also shows that the earlier,
    // longer output was replaced.
    ASSERT_EQ(p->ExportPcm(pos, empty, 4, *p->GetWaveFmt(), out), 1) << err.GetText();
    EXPECT_EQ(Samples(ReadProcOutput(out)), std::vector<int16_t> {ramp[1000]});
}

TEST_F(ExpEngine, ConvertedAgreesWithSox)
{
    auto p = Engine();
    const std::string plain = Out(), conv = Out(), ref = Out();
    const auto pos = Whole();
    ASSERT_EQ(p->ExportPcm(pos, empty, 1, *p->GetWaveFmt(), plain), 1) << err.GetText();
    const WAVEFORMATEX to = WFmtPcm(2, 22050, 16);
    ASSERT_EQ(p->ExportPcm(pos, empty, 1, to, conv), 1) << err.GetText();
    const auto bytes = ReadProcOutput(conv);
    EXPECT_EQ(bytes.size(), size_t(2 * 22050 * 4)); // 2 s of 16-bit stereo
    // Sox starts from the plain export, so both conversions have the same input. Raw files carry
    // no header, which is why each format is spelled out.
    Shell("sox -q -t raw -e signed -b 16 -c 1 -r 8000 '" + plain + "' -t raw -e signed -b 16 -c 2 '" + ref
        + "' rate -v 22050");
    const auto refS = Samples(ReadProcOutput(ref)), ours = Samples(bytes);
    // Guards the level comparison below against an empty or badly cut reference.
    ASSERT_GT(refS.size(), ours.size() / 2);
    // The 440 Hz tone's level (RMS of the middle second) within 0.5 dB of sox's.
    auto rms = [](const std::vector<int16_t>& v) {
        double s = 0;
        // The middle half of the signal leaves out the filters' run-in and run-out at both ends.
        // Our 88200 samples are measured from 22050 to 66150.
        const size_t a = v.size() / 4, b = 3 * v.size() / 4;
        for (size_t i = a; i < b; ++i)
            s += double(v[i]) * v[i];
        return std::sqrt(s / double(b - a));
    };
    EXPECT_NEAR(20 * std::log10(rms(ours) / rms(refS)), 0.0, 0.5);
    // Left and right are the same mono signal.
    for (size_t i = 0; i + 1 < ours.size(); i += 2)
        ASSERT_EQ(ours[i], ours[i + 1]);
    // 8-bit output of the same rate follows the rounding rule: (v + 127) >> 8, + 128.
    const std::string u8 = Out();
    ASSERT_EQ(p->ExportPcm(pos, empty, 4, WFmtPcm(1, 8000, 8), u8), 1) << err.GetText();
    const auto b8 = ReadProcOutput(u8);
    ASSERT_EQ(b8.size(), ramp.size());
    // Worked through the rule, -1000 gives -873 >> 8 = -4 and so 124, 0 gives 128, and 999 gives
    // 1126 >> 8 = 4 and so 132.
    for (size_t i = 0; i < ramp.size(); ++i)
        ASSERT_EQ(b8[i], uint8_t(((ramp[i] + 127) >> 8) + 128)) << i;
}

TEST_F(ExpEngine, SealedAreasAndBlackedOutSpans)
{
    auto p = Engine();
    const auto pos = Whole();
    BookArea a;
    // Bytes 400 to 800 are frames 100 to 199.
    a.BeginDataPos = 4 * 100, a.EndDataPos = 4 * 200, a.State = SAS_SEALED;
    wf->book.SetSealMap({a});
    ExportArea::structExpEmpty black;
    black.Alloc(1);
    // Frames 300 to 309 are silenced but keep their place, so the output is shorter by the 100
    // sealed frames alone.
    black.posBgn[0] = 4 * 300, black.posEnd[0] = 4 * 310;
    const std::string out = Out();
    ASSERT_EQ(p->ExportPcm(pos, black, 1, *p->GetWaveFmt(), out), 1) << err.GetText();
    const auto got = Samples(ReadProcOutput(out));
    ASSERT_EQ(got.size(), tone.size() - 100);
    EXPECT_EQ(
        std::vector<int16_t>(got.begin(), got.begin() + 100), std::vector<int16_t>(tone.begin(), tone.begin() + 100));
    EXPECT_EQ(got[100], tone[200]); // the sealed stretch is left out
    // Past the sealed stretch the output runs 100 frames ahead of the recording: recorded frame
    // 300 is found at 200, and frame 310 at 210.
    EXPECT_EQ(std::vector<int16_t>(got.begin() + 200, got.begin() + 210), std::vector<int16_t>(10, 0));
    EXPECT_EQ(got[210], tone[310]);
}

// Runs bad requests through one engine and one output name, so the checks for leftover files cover
// all of them. The export answers 1 when done, 0 when cancelled and -1 on an error. The cancel
// comes last because the flag stays set.
TEST_F(ExpEngine, FailuresLeaveNoFile)
{
    auto p = Engine();
    const std::string out = Out();
    auto pos = Whole();
    // One whole frame past the end of the data, so it is the range that is wrong and not the
    // alignment.
    pos.dataEnd[0] += 4;
    EXPECT_EQ(p->ExportPcm(pos, empty, 1, *p->GetWaveFmt(), out), -1);
    EXPECT_EQ(err.GetCode(), 87u);
    pos = Whole();
    pos.dataBgn[0] = pos.dataEnd[0] + 4;
    EXPECT_EQ(p->ExportPcm(pos, empty, 1, *p->GetWaveFmt(), out), -1);
    EXPECT_EQ(err.GetCode(), 87u);
    pos = Whole();
    // Bit 2 stands for channel 1, while the recording has channels 0 and 2.
    EXPECT_EQ(p->ExportPcm(pos, empty, 2, *p->GetWaveFmt(), out), -1); // not a channel of it
    EXPECT_EQ(err.GetCode(), 87u);
    WAVEFORMATEX mp3 = *p->GetWaveFmt();
    mp3.wFormatTag = 0x55;
    EXPECT_EQ(p->ExportPcm(pos, empty, 1, mp3, out), -1);
    EXPECT_EQ(err.GetCode(), 13u);
    EXPECT_EQ(p->ExportPcm(pos, empty, 1, *p->GetWaveFmt(), "/nonexistent-dir/x.raw"), -1);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
    // Cancelled before the first block: 0 and nothing left.
    cancel = true;
    EXPECT_EQ(p->ExportPcm(pos, empty, 1, *p->GetWaveFmt(), out), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
}

TEST_F(ExpEngine, DamagedRecordingFails)
{
    std::vector<uint8_t> bytes(4 * 16000, 0);
    const char tag[] = "attx#bgn";
    // Copies the 8 characters without the closing zero. Byte 400 is the start of frame 100, where
    // a reader going frame by frame meets the tag.
    std::memcpy(bytes.data() + 400, tag, 8);
    // Lowest byte of the little-endian length after the tag. The other three are already zero, so
    // the record claims to be as long as its tag alone.
    bytes[408] = 8; // shorter than any attachment record
    WriteBytes(bytes);
    auto p = Engine();
    const std::string out = Out();
    EXPECT_EQ(p->ExportPcm(Whole(), empty, 1, *p->GetWaveFmt(), out), -1);
    EXPECT_EQ(err.GetCode(), 13u);
    EXPECT_FALSE(std::filesystem::exists(out));
    // Neither a begin nor an end time past the damage has a position.
    ExportArea::structExpPos pos;
    for (auto [from, to] : {std::pair {1, -1}, std::pair {0, 1}}) {
        // The export above left its error in this object, so without clearing it the check for an
        // error would pass by itself.
        err.Clear();
        EXPECT_FALSE(wf->InitExpPos(from, to, 0, &pos, &empty, nullptr, &err)) << from << " " << to;
        EXPECT_TRUE(err.IsError()) << from << " " << to;
    }
}

// A receiver of posted progress messages.
class ProgressView : public QObject {
public:
    std::vector<int> percents;
    // Runs on the thread that owns the view, when that thread handles its events, so the list
    // needs no lock. Other work messages are swallowed without being recorded.
    bool event(QEvent* e) override
    {
        if (auto* m = dynamic_cast<WorkMsgEvent*>(e)) {
            if (m->nMsg == WMUSER_Progress)
                percents.push_back(int(m->wParam));
            return true;
        }
        return QObject::event(e);
    }
};

TEST_F(ExpEngine, PauseHoldsAndResumesAtTheSameBlock)
{
    // Ten seconds of audio so that the export has many blocks.
    Write(std::vector<int16_t>(80000, 5), std::vector<int16_t>(80000, 7));
    // Made after the longer recording was written, so that it works on the new work file.
    auto p = Engine();
    ProgressView view;
    p->SetProgress(&view, WMUSER_Progress, nullptr, nullptr);
    const auto pos = Whole();
    const std::string out = Out();
    // The value 2 is none of the export's answers and stands for still running.
    std::atomic<int> result {2};
    // Raised before the thread starts, so the export meets the pause at its very first block.
    pause = true;
    std::thread t([&] { result = p->ExportPcm(pos, empty, 1, *p->GetWaveFmt(), out); });
    ASSERT_TRUE(WaitUntil([&] { return held.load(); }));
    // Delivers whatever was posted so far; without it the list would be empty even if the export
    // had already reported.
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.percents.empty()); // held before its first block
    EXPECT_EQ(result.load(), 2);
    pause = false;
    ASSERT_TRUE(WaitUntil([&] { return result.load() != 2; }));
    t.join();
    ASSERT_TRUE(WaitUntil([&] { return !view.percents.empty() && view.percents.back() == 100; }));
    EXPECT_EQ(result.load(), 1);
    EXPECT_FALSE(held.load());
    EXPECT_EQ(view.percents.front(), 0);
    EXPECT_TRUE(std::is_sorted(view.percents.begin(), view.percents.end()));
    // The full length with the right values shows that no block was skipped or written twice
    // around the pause.
    EXPECT_EQ(Samples(ReadProcOutput(out)), std::vector<int16_t>(80000, 5));
}

TEST_F(ExpEngine, CancelFromAnotherThreadEndsWithZero)
{
    Write(std::vector<int16_t>(80000, 5), std::vector<int16_t>(80000, 7));
    auto p = Engine();
    std::atomic<int> reports {0};
    // Raising the flag at the third report means the export is already under way, so here a partly
    // written output has to be cleaned up, unlike with a cancel before the first block.
    p->SetProgressReport([&](int) {
        if (++reports == 3)
            cancel = true; // as the view's cancel command would, between two blocks
    });
    const std::string out = Out();
    std::atomic<int> result {2};
    std::thread t([&] { result = p->ExportPcm(Whole(), empty, 1, *p->GetWaveFmt(), out); });
    t.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
}

TEST_F(ExpEngine, WithoutTargetOrFlagsItStillRuns)
{
    // With no error object passed in, messages are read through Err(). No progress target and no
    // pause or cancel flags are set either.
    CExpDataProc p(nullptr, 1, &wf->book, &wf->ptc); // its own error object, pumping without a hook
    wf->InitExpDataProc(&p);
    const std::string out = Out();
    EXPECT_EQ(p.ExportPcm(Whole(), empty, 1, *p.GetWaveFmt(), out), 1) << p.Err().GetText();
    EXPECT_EQ(Samples(ReadProcOutput(out)), tone);
    // Bit 8 would be channel 3, which the recording lacks.
    EXPECT_EQ(p.ExportPcm(Whole(), empty, 8, *p.GetWaveFmt(), out), -1);
    EXPECT_TRUE(p.Err().IsError());
}

TEST_F(ExpEngine, InitExpPosEmptiesTheBlackedOutSet)
{
    // Filled beforehand, so that the count of 0 below must come from the call.
    empty.Alloc(3);
    ExportArea::structExpPos pos;
    ASSERT_TRUE(wf->InitExpPos(0, -1, 0, &pos, &empty, nullptr, &err));
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_EQ(pos.dataEnd[0], wf->GetDataEnd(true));
}

TEST(ExpPtcPos, AddBeginOnceAndMadeUpTimes)
{
    Exp::CPtcPos p;
    p.nChnlBit = 4;
    p.AddBegin(1, 1.0); // another channel
    EXPECT_TRUE(p.pos.empty());
    // A mask counts as soon as it contains the watched bit: 5 includes 4. The time of 1.0 s is
    // stored as 10000000 units of 100 ns.
    p.AddBegin(4 | 1, 1.0);
    p.AddBegin(4, 1.5); // still open
    ASSERT_EQ(p.pos.size(), 1u);
    EXPECT_EQ(p.pos[0].begin, 10000000);
    p.AddEnd(4, 2.0);
    EXPECT_EQ(p.pos[0].end, 20000000);
    p.nPeriod = 4000000;
    p.nTime = 0;
    // Each call steps by the period of 0.4 s, giving 0.4 s and then 0.8 s. The next step would
    // fall at 1.2 s, inside the active span from 1.0 to 2.0 s, so it is refused and the time stays
    // at 0.8 s.
    EXPECT_EQ(p.NextFictTime(false), 4000000);
    EXPECT_EQ(p.NextFictTime(false), 8000000);
    EXPECT_EQ(p.NextFictTime(false), -1); // 1.2 s lies inside the active period
    EXPECT_EQ(p.nTime, 8000000);
    EXPECT_EQ(p.NextFictTime(true), 12000000); // the real frames have ended
}

TEST(ExpJobPrm, TextShowsNoKeyAndResetEmpties)
{
    Exp::_JobPrm j;
    j.strFile = "out.wav";
    j.strKey = "very secret key";
    j.posBgn = {1, 2};
    j.nPos = 2;
    // The source format is a temporary that dies at the end of this statement, so the job needs a
    // duplicate of its own.
    j.pOutFmt = WFmtDup(std::make_unique<WAVEFORMATEX>(WFmtPcm(1, 8000, 16)).get());
    const std::string t = j.GetText();
    EXPECT_NE(t.find("out.wav"), std::string::npos);
    EXPECT_EQ(t.find("very secret"), std::string::npos);
    EXPECT_NE(t.find("WFMT"), std::string::npos);
    j.Reset();
    EXPECT_TRUE(j.strFile.empty());
    EXPECT_EQ(j.pOutFmt, nullptr);
    EXPECT_TRUE(j.posBgn.empty());
}

// The PDF component's events: the percent of kind 1 posted, a pause holding the component
// in the call until it is lifted, and only a cancel stopping it.
TEST_F(ExpEngine, PdfProgressPostsHoldsAndStopsOnlyOnCancel)
{
    auto p = Engine();
    ProgressView view;
    p->SetProgress(&view, WMUSER_Progress, nullptr, nullptr);
    // The answer -1 lets the component go on and 0 stops it. The percent of kind 2 is answered as
    // well but must not reach the view, which is why 77 is missing below.
    EXPECT_EQ(p->OnPdfProgress(1, 40), -1);
    EXPECT_EQ(p->OnPdfProgress(2, 77), -1);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.percents, std::vector<int> {40});
    pause = true;
    std::atomic<int> answer {2};
    // Called on another thread because a paused call does not return until the pause is lifted.
    std::thread t([&] { answer = p->OnPdfProgress(1, 50); });
    ASSERT_TRUE(WaitUntil([&] { return held.load(); }));
    EXPECT_EQ(answer.load(), 2);
    pause = false;
    t.join();
    EXPECT_EQ(answer.load(), -1) << "asking whether to stop is no stop";
    cancel = true;
    EXPECT_EQ(p->OnPdfProgress(1, 60), 0);
}

// Keeps each line with its two flags in memory, so that a test can check what was handed to the
// log.
class LogTarget : public IDebugLogTarget {
public:
    bool IsLogSetUp() const override { return true; }
    uint32_t WriteLog(const std::string& text, bool stamp, bool deferred) override
    {
        lines.push_back({text, stamp, deferred});
        return 0;
    }
    struct Line {
        std::string text;
        bool stamp, deferred;
    };
    std::vector<Line> lines;
};

TEST(ExpRmd, DeferredLinesStampedUnlessTheFlagsAreExactlyNoTime)
{
    LogTarget log;
    g_MessErr.SetProt(&log, nullptr);
    CExpRmd rmd;
    rmd.Output(0, "writer opened");
    rmd.Output(RMD_NO_TIME, "plain");
    rmd.Output(RMD_NO_TIME | RMD_ESCAPE, "escaped");
    // The global object holds a pointer to the local log. It is taken back before the first
    // ASSERT, which could leave the function early.
    g_MessErr.SetProt(nullptr, nullptr);
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0].text, "writer opened\r\n");
    EXPECT_TRUE(log.lines[0].stamp && log.lines[0].deferred);
    EXPECT_FALSE(log.lines[1].stamp);
    // The flag has to stand alone to suppress the stamp; combined with another one, the line is
    // stamped as usual.
    EXPECT_TRUE(log.lines[2].stamp);
}

TEST(VideoFPrm, CopyFromTakesEverythingButTheIndex)
{
    CVideoFilePrm src(3), dst(7);
    src.m_nWidth = 640, src.m_nHeight = 480, src.m_nFrameRate = 25, src.m_dwCompression = 0x34363248;
    src.m_strCodecName = "H.264", src.m_strDriverFile = "drv", src.m_strFileVersion = "1.0";
    src.m_strProductVersion = "2.0";
    BmiBytes bmi(40, 0);
    // Fills in a bitmap header byte by byte, low byte first: a size of 40, a width of 0x280 = 640
    // at offset 4 and a height of 0x1E0 = 480 at offset 8.
    bmi[0] = 40, bmi[4] = 0x80, bmi[5] = 2, bmi[8] = 0xE0, bmi[9] = 1;
    src.SetBitmapInfo(bmi);
    dst.m_strCodecName = "old";
    // A null source leaves the target as it was, so the old codec name has to survive.
    CVideoFPrm::CopyFrom(&dst, nullptr);
    EXPECT_EQ(dst.m_strCodecName, "old");
    CVideoFPrm::CopyFrom(&dst, &src);
    EXPECT_EQ(dst.m_nWidth, 640);
    EXPECT_EQ(dst.m_nFrameRate, 25);
    EXPECT_EQ(dst.m_strCodecName, "H.264");
    EXPECT_EQ(dst.m_strProductVersion, "2.0");
    EXPECT_EQ(dst.m_bmi, bmi);
    ASSERT_NE(dst.GetBmiHeader(), nullptr);
    EXPECT_EQ(dst.GetBmiHeader()->biWidth, 640);
    // The index tells which slot an object belongs to, so the target keeps its 7 and does not take
    // the source's 3.
    EXPECT_EQ(dst.GetIndex(), 7);
}

} // namespace
