// The WAV export on recordings written by the project's writer: the mix of channels that come
// and go checked against the test's own mix (decoded by ffmpeg), the file's chunks walked,
// sealed audio by mode, the no-data reasons, cancel, and hostile in-band lengths.
#include "ExpDataProc.h"
#include "File64.h"
#include "HvkPtc.h"
#include "MainOpt.h"
#include "MessError.h"
#include "Mp3WaveFmt.h"
#include "SealArea.h"
#include "WorkBookExport.h"
#include "WorkFile.h"
#include "player/workfile/SealedTestRecording.h"
#include "player/workfile/WorkTestLoop.h"
#include "player/workfile/WorkTestRecording.h"

#include "ExpTestData.h"
#include "ExpTestShell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>

namespace {

using exptest::Shell;
namespace fs = std::filesystem;

// Builds a name from the tag, the process id and a counter, so that two calls with one tag, or two
// test processes at a time, get different names. Nothing is created here; the caller adds the
// extension and removes the file.
std::string WavTempPath(const std::string& tag)
{
    static int n = 0;
    return (fs::temp_directory_path() / ("expwav-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(++n)))
        .string();
}

// A file that cannot be opened gives an empty vector, which WalkRiff then reports through its
// 12-byte check.
std::vector<uint8_t> WavReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

using exptest::Put16;

// Reads the four bytes singly, so p needs no alignment and the host's byte order plays no part.
// The widening before the shift keeps a top byte of 0x80 or more out of the sign bit of an int.
// The caller sees to it that four bytes are there.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The chunks of a RIFF file by id (LIST by its list type), each with its payload; the walk
// fails the test when a length leaves the file or RIFF's length is not the file's.
std::multimap<std::string, std::vector<uint8_t>> WalkRiff(const std::vector<uint8_t>& f)
{
    std::multimap<std::string, std::vector<uint8_t>> out;
    EXPECT_GE(f.size(), 12u);
    // The expectation above does not end the function, and the lines below read up to byte 11, so
    // a short file has to leave here.
    if (f.size() < 12)
        return out;
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
    // RIFF's length does not count its own id and length field, hence the 8.
    EXPECT_EQ(Le32(&f[4]), f.size() - 8);
    EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 12), "WAVE");
    size_t at = 12;
    while (at + 8 <= f.size()) {
        std::string id(f.begin() + long(at), f.begin() + long(at) + 4);
        const uint32_t len = Le32(&f[at + 4]);
        EXPECT_LE(at + 8 + len, f.size()) << id;
        // EXPECT_LE only records the failure; without this break the iterators below would run
        // past the end of the vector.
        if (at + 8 + len > f.size())
            break;
        // The key becomes for example "LIST:adtl", which keeps the lists apart. The payload stored
        // below still begins with the four bytes of the list type.
        if (id == "LIST" && len >= 4)
            id += ":" + std::string(f.begin() + long(at) + 8, f.begin() + long(at) + 12);
        out.emplace(id, std::vector<uint8_t>(f.begin() + long(at) + 8, f.begin() + long(at) + 8 + len));
        // A chunk of odd length is followed by a pad byte that its length does not count: length 5
        // moves on by 8 + 5 + 1 = 14.
        at += 8 + len + (len % 2);
    }
    // Fails on a tail too short for a chunk header, and also on a last odd chunk without its pad
    // byte, where the walk ends one past the file.
    EXPECT_EQ(at, f.size());
    return out;
}

// A sawtooth that differs by channel in both start and slope, so that a swapped channel or a
// shifted frame shows up in the comparison. Channel indexes 0, 1 and 2 start at -20000, -15000 and
// -10000 and rise by 393, 524 and 655 a frame until they wrap. The remainder keeps the values
// within -20000 to 19999, which fits 16 bits.
int16_t Smpl(int chnl, int i)
{
    return int16_t((i * (chnl + 3) * 131 + chnl * 5000) % 40000 - 20000);
}

// Three channels of 8 kHz 16-bit PCM: channels 1 and 2 throughout, channel 3 (bit 4) joins at
// frame 1000 of 2000 through a layout record; a seal-mark pair and an attachment record lie
// between the frames.
class ExpWav : public ::testing::Test {
protected:
    // At 8 kHz the 2000 frames last 0.25 s, the duration the tests expect from ffprobe; the join
    // lies at 0.125 s.
    static constexpr int kFrames = 2000, kJoin = 1000;
    void SetUp() override
    {
        hvktest::App();
        std::vector<uint8_t> d;
        // Appends the frames from "from" up to but not including "to", with the samples of one
        // frame side by side in channel order.
        auto frames = [&](int from, int to, int chnls) {
            for (int i = from; i < to; ++i)
                for (int c = 0; c < chnls; ++c)
                    Put16(d, Smpl(c, i));
        };
        frames(0, 500, 2);
        // The mark is eight bare bytes with no length after it, so a reader has to know its size
        // from the tag.
        const char* mark = "audi#mrk";
        d.insert(d.end(), mark, mark + 8);
        std::vector<uint8_t> attx(64, 0);
        std::memcpy(attx.data(), "attx#bgn", 8);
        // The length field starts at byte 8, lowest byte first, and counts the whole record with
        // its tag: 64, the size of attx. The bytes above it stay zero.
        attx[8] = 64;
        d.insert(d.end(), attx.begin(), attx.end());
        frames(500, kJoin, 2);
        HvkPtcItem it;
        it.nChnlMask = 4;
        it.strName = it.strChnlName = "Witness";
        // Pairs the join's offset in one channel's audio, 1000 * 2 = 2000 bytes, with its offset
        // in the data. The latter is 500 * 4 + 8 + 64 + 500 * 4 = 4072 and has to be taken before
        // the tag is appended, because it points at the record itself.
        it.positions.push_back({1, int64_t(kJoin) * 2, int64_t(d.size()), true});
        std::vector<uint8_t> doc;
        COneErrInfo e;
        ASSERT_TRUE(CHvkPtc::BuildItem(2100, {8000, 16000, 2}, it, 1, 1, doc, &e)) << e.GetText();
        const char* tag = "ptch#str";
        d.insert(d.end(), tag, tag + 8);
        // The record's length is four bytes, lowest first, and counts the document alone, without
        // tag or length field.
        for (int k = 0; k < 4; ++k)
            d.push_back(uint8_t(doc.size() >> (8 * k)));
        d.insert(d.end(), doc.begin(), doc.end());
        frames(kJoin, kFrames, 3);
        // The same item goes into the recording's own list as well, so the data and the list agree
        // on where channel 3 joins.
        HvkPtcList ptc {it};
        Open(d, 3, &ptc);
    }
    // Writes the data as a recording and opens it. The mask names the channels present at the
    // start: 3 is channels 1 and 2. The assertions leave just this function, so SetUp calls it
    // last, with nothing after it that would need an open work file.
    void Open(const std::vector<uint8_t>& data, uint32_t mask, const HvkPtcList* ptc)
    {
        rec = WavTempPath("rec") + ".hvk";
        // Registered before the write, so TearDown removes the file even when an assertion below
        // ends the set-up.
        files.push_back(rec);
        structHvkTabl t;
        // The audio length is that of one channel, 2000 frames * 2 bytes = 4000, not the size of
        // the interleaved data with its records.
        t.nAudioLen = kFrames * 2, t.nPosStep = 1, t.items = {{0, 0}};
        COneErrInfo err;
        ASSERT_TRUE(hvktest::WriteRecording(rec, hvktest::PcmMeta(mask), t, data.data(), data.size(), ptc, &err))
            << err.GetText();
        // The integer mean; the limiter's mix has its own tests.
        opts.SetOptInt("PlayMethMix", 0);
        wf = std::make_unique<CWorkFile>(nullptr);
        // The limiter test changes opts after this call and counts on the work file seeing the
        // change, so opts has to stay alive as long as wf.
        wf->SetOptions(&opts);
        ASSERT_TRUE(wf->OpenWFile(rec, false, 0, false)) << g_MessErr.GetText();
    }
    void TearDown() override
    {
        // The work file goes first, so the recording is closed before it is removed.
        wf.reset();
        for (const auto& p : files)
            std::remove(p.c_str());
        // The error object is global; what is left in it would be carried into the next test.
        g_MessErr.Clear();
    }
    // Only reserves a path for removal and creates nothing, so a test can also check that the
    // export wrote no file there. Removing a path that does not exist does no harm.
    std::string Out()
    {
        files.push_back(WavTempPath("out") + ".wav");
        return files.back();
    }
    // The test's own mix: the integer mean of the channels present at each frame.
    static std::vector<uint8_t> Mix()
    {
        std::vector<uint8_t> m;
        for (int i = 0; i < kFrames; ++i) {
            const int n = i < kJoin ? 2 : 3;
            int sum = 0;
            for (int c = 0; c < n; ++c)
                sum += Smpl(c, i);
            // The division cuts towards zero. Frame 1 has -19607 and -14476, sum -34083, mean
            // -17041; frame 1000 has 13000, -11000 and 5000, sum 7000, mean 2333. A mix that
            // rounds to nearest would differ in such samples.
            Put16(m, sum / n);
        }
        return m;
    }
    // The digest comes with the line feed that cut prints. The tests compare it with other output
    // of cut, which has the same line feed.
    std::string Md5(const std::vector<uint8_t>& bytes)
    {
        const std::string p = WavTempPath("raw");
        files.push_back(p);
        // The stream is a temporary that is closed at the end of this statement, so the bytes are
        // in the file before md5sum reads it.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return Shell("md5sum " + p + " | cut -c1-32");
    }
    // Gives the export's result: 1 when the file is written, 0 when cancelled, -1 when there is no
    // data or an error. The message is cleared first, so a text found afterwards belongs to this
    // run. prm is a copy, so a test can reuse its own for the next export.
    int Export(CWorkFile::ExpWavPrm prm)
    {
        g_MessErr.Clear();
        return wf->ExportWavBook(prm);
    }

    CMainOpt opts;
    std::string rec;
    std::unique_ptr<CWorkFile> wf;
    std::vector<std::string> files;
};

TEST_F(ExpWav, MixOfChannelsThatJoinMatchesOwnMixAndFfmpegReadsIt)
{
    CWorkFile::ExpWavPrm prm;
    prm.path = Out();
    std::vector<int> percents;
    prm.report = [&](int p) { percents.push_back(p); };
    int step = 0, steps = 0;
    wf->SetProgressWnd(nullptr, 0, &step, &steps);
    ASSERT_EQ(Export(prm), 1) << g_MessErr.GetText() << g_MessErr.GetTextExt();
    EXPECT_EQ(steps, 2) << "reading and writing: the segments' mixes are steps of the reading";
    EXPECT_EQ(step, steps);
    EXPECT_EQ(percents.back(), 100);
    const std::vector<uint8_t> f = WavReadAll(prm.path);
    auto chunks = WalkRiff(f);
    // This has to be an ASSERT, since the next line dereferences what find returns.
    ASSERT_EQ(chunks.count("data"), 1u);
    EXPECT_EQ(chunks.find("data")->second, Mix());
    // ffmpeg strips the header and prints bare samples, so equal digests mean that an independent
    // reader finds the same audio as the test's mix.
    EXPECT_EQ(Shell("ffmpeg -v error -i " + prm.path + " -f s16le - | md5sum | cut -c1-32"), Md5(Mix()));
    EXPECT_EQ(Shell("ffprobe -v error -show_entries stream=sample_rate,channels,duration -of csv=p=0 " + prm.path),
        "8000,1,0.250000\n");
    EXPECT_FALSE(percents.empty());
    // A finished export must not leave its ".part" file beside the result.
    EXPECT_FALSE(fs::exists(prm.path + ".part"));
}

// The limiter's mix taken from the frames is the engine's mixdown of channel files, one run
// for each layout segment, sample for sample: the limiter starts anew where channel 3 joins.
TEST_F(ExpWav, LimiterMixOfTheFramesIsTheMixdownOfEachSegment)
{
    // Replaces the 0 set in SetUp; the recording is already open, so the export has to take the
    // method from the options as they stand now.
    opts.SetOptInt("PlayMethMix", 1);
    CWorkFile::ExpWavPrm prm;
    prm.path = Out();
    ASSERT_EQ(Export(prm), 1) << g_MessErr.GetText() << g_MessErr.GetTextExt();
    const std::vector<uint8_t> got = WalkRiff(WavReadAll(prm.path)).find("data")->second;

    CExpDataProc proc(nullptr, 0, nullptr, nullptr);
    // Gives the separate processor the work file's own mix settings, so both sides of the
    // comparison run the limiter alike. The check below makes sure that the method of line-up 1
    // has really arrived.
    wf->SetMixLmtrOpt(&proc);
    ASSERT_EQ(proc.GetMixLmtr().method, 1);
    const WAVEFORMATEX fmt = WFmtPcm(1, 8000, 16);
    std::unique_ptr<CFile64> merged;
    // The two layout segments as first frame, end frame and channel count: 0 to 1000 with two
    // channels, 1000 to 2000 with three.
    for (auto [from, to, chnls] : {std::tuple {0, int(kJoin), 2}, std::tuple {int(kJoin), int(kFrames), 3}}) {
        // The segment's channel files; this local hides the fixture's list of paths of the same
        // name.
        std::vector<std::unique_ptr<CFile64>> files;
        for (int c = 0; c < 3; ++c) {
            std::vector<uint8_t> b;
            // In the first segment the loop adds nothing for the third channel, so the mixdown
            // gets three files there too, the last one empty.
            for (int i = from; i < to && c < chnls; ++i)
                Put16(b, Smpl(c, i));
            files.push_back(proc.NewTempFile("TEST"));
            ASSERT_TRUE(files.back());
            files.back()->Write(b.data(), uint32_t(b.size()));
        }
        // merged is declared outside the loop and handed to both calls. After the second it has to
        // hold both mixes in order, because it is compared with the whole data chunk of the
        // export.
        ASSERT_EQ(proc.ExpMixChnlFiles(files, merged, &fmt), 1);
    }
    std::vector<uint8_t> want(size_t(merged->GetLength64()));
    // The mixdown leaves its position unstated, so the reading starts from an explicit seek to the
    // beginning.
    merged->SeekToBegin64();
    ASSERT_EQ(merged->Read(want.data(), uint32_t(want.size())), want.size());
    EXPECT_EQ(got, want);
    EXPECT_NE(got, Mix()) << "the limiter mixes otherwise than the mean";
}

TEST_F(ExpWav, HeaderChunksBookmarksAndNotes)
{
    CBookItem it;
    it.Id = MakeBookId(BK_BOOKMARK, 1);
    // Positions are bytes of 16-bit mono audio: 800 is sample 400, or 0.05 s, and 2400 is sample
    // 1200, or 0.15 s. Both lie within the 4000 bytes of the recording, so both must become cue
    // points.
    it.Pos = 800;
    it.PublNote = "the witness speaks";
    wf->book.AddItem(it);
    it.Id = MakeBookId(BK_BOOKMARK, 2);
    it.Pos = 2400;
    it.PublNote = "recess";
    wf->book.AddItem(it);
    wf->info.SetText("case 17 notes");
    CWorkFile::ExpWavPrm prm;
    prm.path = Out();
    prm.fileNote = true;
    prm.bookKinds = BOOKTXT_PUBL | BOOKTXT_PRIV;
    ASSERT_EQ(Export(prm), 1) << g_MessErr.GetText();
    const std::vector<uint8_t> f = WavReadAll(prm.path);
    auto chunks = WalkRiff(f);
    ASSERT_EQ(chunks.count("fmt "), 1u);
    const auto& fmt = chunks.find("fmt ")->second;
    // The 16 bytes of a plain PCM format and the two bytes of cbSize, which the next check reads
    // at 16 and 17.
    ASSERT_EQ(fmt.size(), 18u);
    EXPECT_EQ(fmt[16] | fmt[17] << 8, 0) << "a PCM cbSize is written as 0";
    ASSERT_EQ(chunks.count("fact"), 1u);
    // The fact chunk holds the number of samples in one channel, here 2000, not a number of bytes.
    EXPECT_EQ(Le32(chunks.find("fact")->second.data()), uint32_t(kFrames));
    ASSERT_EQ(chunks.count("cue "), 1u);
    const auto& cue = chunks.find("cue ")->second;
    EXPECT_EQ(Le32(cue.data()), 2u);
    // The chunk starts with the count of points in 4 bytes; a point takes 24 bytes and has its
    // sample offset in the last four. So 4 + 20 is the first point's offset.
    EXPECT_EQ(Le32(cue.data() + 4 + 20), 400u) << "byte 800 of 16-bit audio is sample 400";
    ASSERT_EQ(chunks.count("LIST:adtl"), 1u);
    const auto& adtl = chunks.find("LIST:adtl")->second;
    EXPECT_NE(std::string(adtl.begin(), adtl.end()).find("the witness speaks"), std::string::npos);
    ASSERT_EQ(chunks.count("LIST:INFO"), 1u);
    const auto& info = chunks.find("LIST:INFO")->second;
    EXPECT_NE(std::string(info.begin(), info.end()).find("ICMT"), std::string::npos);
    EXPECT_NE(std::string(info.begin(), info.end()).find("case 17 notes"), std::string::npos);
    // The added chunks must leave the audio itself as it was.
    EXPECT_EQ(chunks.find("data")->second, Mix());
}

// The clock time (value 8) of the labels goes only with the bookmark flag.
TEST_F(ExpWav, BookmarkFlagDecidesTheLabelsClockTime)
{
    CBookItem start;
    start.Id = MakeBookId(BK_START, 1);
    // The times count units of 100 ns: ten hours are 36000 s * 10000000 units on top of midnight.
    start.CrTimeLoc = start.CrTimeUtc = 125911584000000000ull + 36000ull * 10000000ull; // 2000-01-01 10:00
    wf->book.AddItem(start);
    CBookItem it;
    it.Id = MakeBookId(BK_BOOKMARK, 2);
    it.Pos = 800;
    it.PublNote = "the witness speaks";
    wf->book.AddItem(it);
    // Runs one export and returns the raw bytes of its label list, or an empty string when the
    // file has none. The check inside is an EXPECT because an ASSERT cannot be used in a function
    // that returns a value.
    auto labels = [&](uint32_t kinds, bool flag) {
        CWorkFile::ExpWavPrm prm;
        prm.path = Out();
        prm.bookKinds = kinds;
        prm.bookFlag = flag;
        EXPECT_EQ(Export(prm), 1) << g_MessErr.GetText();
        const auto chunks = WalkRiff(WavReadAll(prm.path));
        const auto adtl = chunks.find("LIST:adtl");
        return adtl == chunks.end() ? std::string() : std::string(adtl->second.begin(), adtl->second.end());
    };
    const std::string plain = labels(BOOKTXT_PUBL, true);
    // Shows that the reference really holds a label; otherwise two empty lists could pass as equal
    // below.
    ASSERT_NE(plain.find("the witness speaks"), std::string::npos);
    // With the flag the clock bit must change the labels; without it the same bit must leave them
    // byte for byte as in the reference.
    EXPECT_NE(labels(BOOKTXT_PUBL | BOOKTXT_CLOCK, true), plain);
    EXPECT_EQ(labels(BOOKTXT_PUBL | BOOKTXT_CLOCK, false), plain);
}

TEST_F(ExpWav, OneChannelAcrossTheLayoutChangeAndConvertedOutput)
{
    // Channel 3 alone: present only after the layout record.
    CWorkFile::ExpWavPrm prm;
    prm.path = Out();
    prm.chnlMask = 4;
    ASSERT_EQ(Export(prm), 1) << g_MessErr.GetText();
    // The time before the join is left out, not filled with silence: 1000 samples, 2000 bytes, are
    // expected.
    std::vector<uint8_t> third;
    for (int i = kJoin; i < kFrames; ++i)
        Put16(third, Smpl(2, i));
    EXPECT_EQ(WalkRiff(WavReadAll(prm.path)).find("data")->second, third);

    // Channel 1 alone, which the layout record does not touch, at 16 kHz stereo.
    prm.path = Out();
    prm.chnlMask = 1;
    prm.waveFmt = WFmtToBytes(WFmtPcm(2, 16000, 16));
    ASSERT_EQ(Export(prm), 1) << g_MessErr.GetText();
    // The rate and the channel count change but the duration must stay at 0.25 s.
    EXPECT_EQ(Shell("ffprobe -v error -show_entries stream=sample_rate,channels,duration -of csv=p=0 " + prm.path),
        "16000,2,0.250000\n");
}

TEST_F(ExpWav, NoDataCancelAndSizeLimitWriteNothing)
{
    CWorkFile::ExpWavPrm prm;
    prm.path = Out();
    // Start and end are equal, so the range is empty although the recording has audio.
    prm.startSec = 0, prm.endSec = 0;
    EXPECT_EQ(Export(prm), -1);
    EXPECT_EQ(g_MessErr.GetText(), "There is no data to export.");
    EXPECT_FALSE(fs::exists(prm.path));

    // With the empty range lifted there is data again, so the 0 below comes from the cancel.
    prm.endSec = -1;
    // The flag is set before the export starts, so the export must honour it and not reset it on
    // entry. It stays set afterwards, hence the reset by hand.
    wf->GetLongOp().bCancel = true;
    EXPECT_EQ(Export(prm), 0);
    wf->GetLongOp().bCancel = false;
    EXPECT_FALSE(fs::exists(prm.path));
    EXPECT_FALSE(fs::exists(prm.path + ".part"));

    // 40 s of this format is 3904515760 bytes, which fits; with a tenth in reserve it is
    // 4294967336, just above the largest 32-bit size.
    WAVEFORMATEX big {};
    big.wFormatTag = 1, big.nChannels = 1, big.nSamplesPerSec = 48806447, big.wBitsPerSample = 16;
    big.nBlockAlign = 2, big.nAvgBytesPerSec = 97612894;
    prm.waveFmt = WFmtToBytes(big);
    // The recording lasts just 0.25 s; the size is reckoned from the 40 s asked for: 97612894 * 40
    // = 3904515760, and a tenth more passes 4294967295. The export must refuse before it writes
    // anything.
    prm.endSec = 40;
    EXPECT_EQ(Export(prm), -1);
    EXPECT_NE(g_MessErr.GetText().find("exceeds 4 GB"), std::string::npos) << g_MessErr.GetText();
    EXPECT_FALSE(fs::exists(prm.path));
}

// Sealed audio by mode: left out unless the recording is unlocked and the mode unseals.
TEST(ExpWavSealed, ModesAndReasons)
{
    hvktest::App();
    const std::string path = WavTempPath("sealed") + ".hvk";
    // The lengths are samples at 8 kHz: one second in the clear, then two seconds sealed, so the
    // sealed part lies at 1 to 3 s.
    hvktest::SealableRecording rec(path, 8000, 16000);
    rec.Seal(nullptr);
    auto bytes = [](const std::vector<int16_t>& s) {
        std::vector<uint8_t> b;
        for (int16_t v : s)
            Put16(b, v);
        return b;
    };
    struct Case {
        bool unlock;
        int mode;
        // Mode 3 brings the sealed audio out, but only together with the unlock. Without the
        // unlock, or with mode 2 or 0, the data chunk holds just the plain samples, joined without
        // a gap.
        bool all;
    } cases[] = {{true, 3, true}, {false, 3, false}, {true, 2, false}, {true, 0, false}};
    CMainOpt opts;
    for (const Case& c : cases) {
        // A new work file for each case, so an unlock does not carry over into the next one.
        CWorkFile wf(nullptr);
        wf.SetOptions(&opts);
        ASSERT_TRUE(wf.OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
        if (c.unlock) {
            ASSERT_EQ(wf.CheckWPassword("secret"), WKEY_RIGHT_SEALED);
        }
        CWorkFile::ExpWavPrm prm;
        prm.path = WavTempPath("out") + ".wav";
        prm.sealMode = c.mode;
        g_MessErr.Clear();
        ASSERT_EQ(wf.ExportWavBook(prm), 1) << g_MessErr.GetText();
        EXPECT_EQ(WalkRiff(WavReadAll(prm.path)).find("data")->second, bytes(c.all ? rec.All() : rec.Plain()))
            << "unlock " << c.unlock << " mode " << c.mode;
        // The path is used again below, so the first result has to go before the test can check
        // that the second export wrote nothing.
        std::remove(prm.path.c_str());
        if (c.mode == 2) {
            // The range has audio, all of it sealed and skipped, so the message must name that
            // reason instead of the general one for an empty range.
            prm.startSec = 2, prm.endSec = 3; // inside the sealed part
            EXPECT_EQ(wf.ExportWavBook(prm), -1);
            EXPECT_EQ(g_MessErr.GetText(), "There is no data to export because sealed segments are skipped.");
            EXPECT_FALSE(fs::exists(prm.path));
        }
    }
    g_MessErr.Clear();
}

// The notes of a protected recording in the WAV labels: before, inside and after its sealed
// part, for ranges that start before, inside and after it. With the password every note of the
// range comes through; without it only the sealed part's note is hidden, also when the export
// would unseal the part.
TEST(ExpWavSealed, NotesByRangeAndPassword)
{
    hvktest::App();
    const std::string path = WavTempPath("sealnotes") + ".hvk";
    hvktest::SealableRecording rec(path, 24000, 24000); // clear 0-3 s, sealed 3-6 s, clear 6-9 s
    rec.Seal(nullptr);
    const char* notes[] = {"said before the seal", "said while sealed", "said after the seal"};
    const double at[] = {2.5, 4.5, 7.5};
    // shown follows the order of notes. From 4 s with the password, for example, the note at 2.5 s
    // is out of range and those at 4.5 s and 7.5 s appear. The rows with the password and mode 0
    // still expect the sealed note: the mode governs the audio, the password the notes.
    struct Case {
        int startSec;
        bool password;
        int mode;
        bool shown[3];
    } cases[] = {
        {0, false, 0, {true, false, true}},
        {0, true, 0, {true, true, true}},
        {2, false, 0, {true, false, true}},
        {2, true, 0, {true, true, true}},
        {4, false, 0, {false, false, true}},
        {4, true, 0, {false, true, true}},
        {7, false, 0, {false, false, true}},
        {0, false, 3, {true, false, true}},
        {2, true, 3, {true, true, true}},
    };
    CMainOpt opts;
    for (const Case& c : cases) {
        CWorkFile wf(nullptr);
        wf.SetOptions(&opts);
        ASSERT_TRUE(wf.OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
        if (c.password) {
            ASSERT_EQ(wf.CheckWPassword("secret"), WKEY_RIGHT_SEALED);
        }
        // The sealed part as playback learns it from the data's markers.
        BookArea area;
        // The arguments are the offset in the data, the offset in the audio and the time in
        // milliseconds: 3 s * 16000 bytes = 48000, and 6 s is 96000.
        area.SetBegin(rec.begin, 48000, 3000);
        area.SetEnd(rec.end, 96000, 6000);
        area.State = SAS_SEALED;
        wf.book.SetSealMap({area});
        for (int i = 0; i < 3; ++i) {
            CBookItem it;
            it.Id = MakeBookId(BK_BOOKMARK, uint32_t(100 + i));
            // One second is 16000 bytes, so the notes lie at 40000, 72000 and 120000: before,
            // inside and after the area from 48000 to 96000.
            it.Pos = it.DataPos = int64_t(at[i] * 16000);
            it.PublNote = notes[i];
            wf.book.AddItem(it);
        }
        CWorkFile::ExpWavPrm prm;
        prm.path = WavTempPath("out") + ".wav";
        prm.startSec = c.startSec;
        prm.sealMode = c.mode;
        prm.bookKinds = BOOKTXT_PUBL | BOOKTXT_PRIV;
        g_MessErr.Clear();
        ASSERT_EQ(wf.ExportWavBook(prm), 1) << g_MessErr.GetText();
        const auto chunks = WalkRiff(WavReadAll(prm.path));
        const auto adtl = chunks.find("LIST:adtl");
        // A file without labels counts as an empty text, in which no note is found, so the loop
        // below needs no case of its own.
        const std::string labels
            = adtl == chunks.end() ? std::string() : std::string(adtl->second.begin(), adtl->second.end());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(labels.find(notes[i]) != std::string::npos, c.shown[i])
                << notes[i] << ": from " << c.startSec << " s, password " << c.password << ", mode " << c.mode;
        std::remove(prm.path.c_str());
    }
    g_MessErr.Clear();
}

// Lengths in the data that cannot be right end the export with error 13, quickly.
TEST(ExpWavHostile, InBandLengthsAreChecked)
{
    hvktest::App();
    auto rec
        = [](uint64_t len, const char* tag, int lenBytes) { return exptest::InBandRecord(len, tag, lenBytes, 400); };
    // An attachment carries its length in 8 bytes, a layout record in 4. A length of 0 would keep
    // a reader that adds it to its position on the same spot for ever, and 0xFFFFFFF0 wraps in
    // 32-bit arithmetic as soon as 16 is added.
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    } cases[] = {
        {"attachment of length 0", rec(0, "attx#bgn", 8)},
        {"attachment below its header", rec(20, "attx#bgn", 8)},
        {"attachment past the end", rec(1u << 30, "attx#bgn", 8)},
        {"layout record past the end", rec(5000, "ptch#str", 4)},
        {"huge layout record", rec(0xFFFFFFF0u, "ptch#stp", 4)},
    };
    CMainOpt opts;
    for (const Case& c : cases) {
        const std::string path = WavTempPath("hostile") + ".hvk";
        structHvkTabl t;
        t.nAudioLen = 1600, t.nPosStep = 1, t.items = {{0, 0}};
        COneErrInfo err;
        ASSERT_TRUE(hvktest::WriteRecording(path, hvktest::PcmMeta(1), t, c.data.data(), c.data.size(), nullptr, &err));
        {
            CWorkFile wf(nullptr);
            wf.SetOptions(&opts);
            ASSERT_TRUE(wf.OpenWFile(path, false, 0, false)) << c.name;
            CWorkFile::ExpWavPrm prm;
            prm.path = WavTempPath("out") + ".wav";
            g_MessErr.Clear();
            // The steady clock is not moved by changes of the system time. The limit turns a slow
            // crawl through the data into a failure.
            const auto t0 = std::chrono::steady_clock::now();
            EXPECT_EQ(wf.ExportWavBook(prm), -1) << c.name;
            EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << c.name;
            EXPECT_EQ(g_MessErr.GetCode(), 13u) << c.name << ": " << g_MessErr.GetText();
            EXPECT_FALSE(fs::exists(prm.path)) << c.name;
        }
        std::remove(path.c_str());
    }
    g_MessErr.Clear();
}

// Channels stored compressed (made by ffmpeg here) export to PCM of the same length and with
// the same samples as ffmpeg decodes.
TEST(ExpWavCompressed, AdpcmChannelsBecomePcm)
{
    hvktest::App();
    CMainOpt opts;
    for (const char* codec : {"adpcm_ima_wav", "adpcm_ms"}) {
        const std::string src = WavTempPath(codec) + ".wav";
        Shell(std::string("ffmpeg -v error -y -f lavfi -i sine=f=440:r=8000:d=1 -ac 1 -c:a ") + codec + " " + src);
        const std::vector<uint8_t> f = WavReadAll(src);
        auto chunks = WalkRiff(f);
        ASSERT_EQ(chunks.count("fmt "), 1u) << codec;
        ASSERT_EQ(chunks.count("data"), 1u) << codec;
        const std::vector<uint8_t>& data = chunks.find("data")->second;
        CHvkMeta meta = hvktest::PcmMeta(1);
        // The format block is taken whole from ffmpeg's file, since ADPCM needs the extra bytes
        // after the basic fields for decoding.
        meta.m_audio.wfmt = chunks.find("fmt ")->second;
        meta.m_audio.strFmtName = codec;
        // Bytes 12 and 13 of the format hold the block size, lowest byte first.
        const uint32_t align = meta.m_audio.wfmt[12] | meta.m_audio.wfmt[13] << 8;
        structHvkTabl t;
        t.nAudioLen = data.size(), t.nPosStep = 1, t.items = {{0, 0}};
        const std::string path = WavTempPath("adpcm") + ".hvk";
        COneErrInfo err;
        // The division and multiplication cut the data to whole blocks: with blocks of 1024 bytes,
        // 4100 bytes would become 4096.
        ASSERT_TRUE(hvktest::WriteRecording(path, meta, t, data.data(), data.size() / align * align, nullptr, &err))
            << err.GetText();
        const std::string out = WavTempPath("out") + ".wav";
        {
            CWorkFile wf(nullptr);
            wf.SetOptions(&opts);
            ASSERT_TRUE(wf.OpenWFile(path, false, 0, false)) << codec << g_MessErr.GetText();
            CWorkFile::ExpWavPrm prm;
            prm.path = out;
            g_MessErr.Clear();
            ASSERT_EQ(wf.ExportWavBook(prm), 1) << codec << ": " << g_MessErr.GetText() << g_MessErr.GetTextExt();
        }
        // ffmpeg's own decoding of the source, sample for sample (the length with it).
        const std::string ref = Shell("ffmpeg -v error -i " + src + " -f s16le -");
        const auto ours = WalkRiff(WavReadAll(out));
        ASSERT_EQ(ours.count("data"), 1u);
        const std::vector<uint8_t>& d = ours.find("data")->second;
        EXPECT_EQ(d.size(), ref.size()) << codec;
        // Compared inside EXPECT_TRUE, so a mismatch does not print thousands of binary samples.
        EXPECT_TRUE(std::string(d.begin(), d.end()) == ref) << codec;
        for (const auto& p : {src, path, out})
            std::remove(p.c_str());
    }
    g_MessErr.Clear();
}

// MPEG Layer-3 output: inside a WAV file, and bare on the audio-CD road.
TEST_F(ExpWav, Mp3OutputInWavAndBare)
{
    WAVEFORMATEX mp3 {};
    ASSERT_TRUE(Mp3WaveFmtInit(mp3, 8000, 16, 1));
    CWorkFile::ExpWavPrm prm;
    prm.path = Out();
    prm.waveFmt = WFmtToBytes(mp3);
    ASSERT_EQ(Export(prm), 1) << g_MessErr.GetText() << g_MessErr.GetTextExt();
    const std::string probe = "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 ";
    EXPECT_EQ(Shell(probe + prm.path), "mp3,8000,1\n");
    // The sample count cannot be derived from the size of compressed data, so the file has to
    // carry a fact chunk.
    EXPECT_EQ(WalkRiff(WavReadAll(prm.path)).count("fact"), 1u);

    CMessError err;
    // From here the test drives the processor directly: the work file first sets it up, then
    // InitExpPos turns the range from 0 to the end into pos and empty, and ExpCddaWav needs both.
    CExpDataProc proc(&err, 0, &wf->book, &wf->ptc);
    wf->InitExpDataProc(&proc);
    ExportArea::structExpPos pos;
    ExportArea::structExpEmpty empty;
    ASSERT_TRUE(wf->InitExpPos(0, -1, 0, &pos, &empty, nullptr, &err));
    const std::string bare = Out();
    ASSERT_EQ(proc.ExpCddaWav(bare, -1, pos, empty, 0, "", 1, false, "", mp3), 1) << err.GetText() << err.GetPoint();
    const std::vector<uint8_t> b = WavReadAll(bare);
    ASSERT_GE(b.size(), 2u);
    EXPECT_EQ(b.size() % 2, 0u) << "an odd-sized stream gets a zero byte";
    // An MPEG frame starts with eleven set bits, so its first byte is 0xFF; a WAV header would
    // begin with the letter R.
    EXPECT_EQ(b[0], 0xFF) << "no header: the stream starts with a frame";
    EXPECT_EQ(Shell(probe + "-f mp3 " + bare), "mp3,8000,1\n");
}

} // namespace
