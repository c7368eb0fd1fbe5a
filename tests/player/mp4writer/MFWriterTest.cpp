/*
 * Writes MP4 files through MFWriter and judges them from outside, by probing and decoding the
 * result. A test fills a CMFWriterOut, calls InitMFWriter, feeds audio and video in time order and
 * calls Finalize, after which the target has taken the place of the .partial file. The
 * MFWriterFiles tests need ffmpeg and are skipped without it; the MFWriterFailures tests write
 * audio alone and look at what is left on disk. The other tests cover part names, the search for
 * H.264 parameter sets and calls that do not fit the description.
 */
#include "ErrDescr.h"
#include "MFWriter.h"
#include "WriterFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using wfx::Bytes;
using wfx::Q;

constexpr int64_t kFrame = 400000; // 25 fps in 100-ns units

const WAVEFORMATEX kMono48 = WFmtPcm(1, 48000, 16);

// Both streams advance in steps of 40 ms here: 1920 audio frames at 48 kHz last as long as one
// video frame at 25 fps.
class MFWriterFiles : public testing::Test {
protected:
    void SetUp() override
    {
        if (!wfx::HaveTools())
            GTEST_SKIP() << "ffmpeg with libx264 not installed";
    }

    // A baseline Annex B clip made by ffmpeg: 160x120, 25 fps, a key frame every second.
    std::vector<Bytes> Clip(double seconds)
    {
        const std::string path = dir.File("clip.h264");
        // The fixed GOP of 25 with scene-cut detection off puts key frames at frames 0, 25, 50 and
        // so on, which the key-frame count and the part change rely on. Baseline has no B-frames,
        // so the units come in display order and unit i can be given the time i * kFrame.
        EXPECT_TRUE(mp4fx::Ffmpeg("-f lavfi -i testsrc=size=160x120:rate=25 -t " + std::to_string(seconds)
                + " -pix_fmt yuv420p -c:v libx264 -profile:v baseline -g 25 -keyint_min 25 -sc_threshold 0 -f h264",
            path));
        return wfx::AccessUnits(codecfx::ReadAll(path));
    }

    // Describes both streams but no destination: the caller must still set fileName or partPrefix.
    // The parameter sets are copied from the first unit, and seqHeader stays empty if they are not
    // found there.
    CMFWriterOut PassThrough(const std::vector<Bytes>& units)
    {
        CMFWriterOut out;
        out.hasAudio = true;
        out.audioFormat = kMono48;
        out.hasVideo = true;
        out.passThrough = true;
        out.videoFormat = wfx::Header(160, 120, 24, kFourCC_H264);
        out.frameRate = 25;
        uint32_t at = 0, len = 0;
        if (FindH264SeqHeader(units[0].data(), uint32_t(units[0].size()), &at, &len))
            out.seqHeader.assign(units[0].begin() + at, units[0].begin() + at + len);
        return out;
    }

    // Audio in 40 ms blocks beside the video, in time order.
    static void WriteInterleaved(MFWriter& w, const std::vector<Bytes>& units, size_t frames = 0)
    {
        ErPr_ERR_DESCR d;
        // frames == 0 means one audio block per unit. A larger count than units.size() is valid
        // only with an empty units, which gives audio alone.
        const size_t n = frames ? frames : units.size();
        for (size_t i = 0; i < n; ++i) {
            const Bytes tone = wfx::Tone(kMono48, 1920, 440, 0.3, i * 1920);
            // A failed ASSERT returns from this helper alone; the calling test goes on to its next
            // statement.
            ASSERT_TRUE(w.WriteAudioData(tone.data(), uint32_t(tone.size()), 0, &d)) << d.function;
            if (units.empty())
                continue;
            const Bytes& u = units[i];
            ASSERT_TRUE(
                w.WriteVideoData(u.data(), uint32_t(u.size()), int64_t(i) * kFrame, kFrame, wfx::IsKeyUnit(u), 0, &d))
                << d.function;
        }
    }

    codecfx::FixtureDir dir;
};

TEST_F(MFWriterFiles, EncodedFramesAndTonePlayWithTheirStreamsAndLength)
{
    const std::string path = dir.File("enc.mp4");
    CMFWriterOut out;
    out.fileName = path;
    out.hasAudio = true;
    out.audioFormat = kMono48;
    out.hasVideo = true;
    out.videoFormat = wfx::Header(320, 240, 16, kFourCC_YUY2);
    out.frameRate = 25;
    out.quality = 50;
    MFWriter w;
    ErPr_ERR_DESCR d;
    ASSERT_TRUE(w.InitMFWriter(out, &d)) << d.function << " " << d.sysText;
    for (int i = 0; i < 75; ++i) {
        const Bytes tone = wfx::Tone(kMono48, 1920, 440, 0.3, size_t(i) * 1920);
        ASSERT_TRUE(w.WriteAudioData(tone.data(), uint32_t(tone.size()), 0, &d)) << d.function;
        const Bytes f = wfx::Yuy2Frame(320, 240, i);
        ASSERT_TRUE(w.WriteVideoData(f.data(), uint32_t(f.size()), i * kFrame, 0, &d)) << d.function;
    }
    EXPECT_FALSE(fs::exists(path)); // only the partial file until finalised
    ASSERT_TRUE(w.Finalize(&d)) << d.function << " " << d.sysText;
    EXPECT_FALSE(fs::exists(path + ".partial"));

    const auto doc = wfx::Probe(path);
    const auto* a = wfx::StreamOf(doc, "audio");
    const auto* v = wfx::StreamOf(doc, "video");
    ASSERT_TRUE(a && v);
    EXPECT_EQ((*a)["index"].GetInt(), 0); // audio first
    EXPECT_STREQ((*a)["codec_name"].GetString(), "aac");
    EXPECT_STREQ((*v)["codec_name"].GetString(), "h264");
    EXPECT_STREQ((*v)["profile"].GetString(), "Constrained Baseline");
    EXPECT_EQ((*v)["width"].GetInt(), 320);
    EXPECT_NEAR(wfx::Num(*v, "duration"), 3.0, 0.05);
    EXPECT_NEAR(wfx::Num(*a, "duration"), 3.0, 0.05);
    // 50 * 0.005 * 320 * 240 * 25 = 480000 bit/s, so the two checks below accept anything between
    // 240000 and 720000.
    const double target = 50 * 0.005 * 320 * 240 * 25; // the quality's bit rate
    EXPECT_GT(wfx::Num(*v, "bit_rate"), 0.5 * target);
    EXPECT_LT(wfx::Num(*v, "bit_rate"), 1.5 * target);
    const auto keys = wfx::KeyFlags(doc);
    ASSERT_EQ(keys.size(), 75u);
    EXPECT_EQ(keys[0], 1);

    // both streams decode without an error, and the tone at its level for its length
    const std::string errors = dir.File("errors.txt");
    // One run decodes both streams: the audio comes back as raw 16-bit samples on stdout, the
    // video goes to the null muxer. Messages are sent to a file to keep them out of the samples,
    // and at this log level an empty file means no error was reported.
    const std::string pcm = mp4fx::Capture("ffmpeg -nostdin -v error -i " + Q(path)
        + " -map 0:a -f s16le -ac 1 -ar 48000 - -map 0:v -f null /dev/null 2>" + Q(errors))
                                .out;
    EXPECT_TRUE(codecfx::ReadAll(errors).empty());
    const size_t n = pcm.size() / 2;
    // 3 s are 144000 samples; the tolerance of 1440 leaves room for one AAC packet of 1024 samples
    // of padding.
    EXPECT_NEAR(double(n) / 48000, 3.0, 0.03);
    double sum = 0;
    // A tenth is left out at each end, so that silence or ramps at the edges of the encoded tone
    // do not pull the level down. For 144000 samples the sum runs from 14400 to 129599.
    for (size_t i = n / 10; i < n - n / 10; ++i) {
        // The casts to uint8_t stop a negative char from spreading its sign over the high byte
        // when the two are joined.
        const double s = int16_t(uint8_t(pcm[2 * i]) | uint8_t(pcm[2 * i + 1]) << 8) / 32768.0;
        sum += s * s;
    }
    // The RMS of a sine is its amplitude divided by the square root of 2, here 0.3 / 1.414 =
    // 0.212.
    EXPECT_NEAR(std::sqrt(sum / double(n - 2 * (n / 10))), 0.3 / std::sqrt(2.0), 0.02);
}

// The video packets' sizes and checksums as ffmpeg's framemd5 lists them.
std::vector<std::string> VideoPackets(const std::string& path)
{
    std::vector<std::string> out;
    std::istringstream lines(
        mp4fx::Capture("ffmpeg -nostdin -v error -i " + Q(path) + " -map 0:v -c copy -f framemd5 - 2>/dev/null").out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') {
            const size_t last = line.rfind(',');
            // The line ends in size and checksum, so the cut is made at the second comma from the
            // end. The time columns before it are dropped, since two files with the same packets
            // may use different time bases.
            const size_t size = line.rfind(',', last - 1);
            out.push_back(line.substr(size));
        }
    return out;
}

TEST_F(MFWriterFiles, PassThroughKeepsEveryPacket)
{
    const auto units = Clip(2);
    ASSERT_EQ(units.size(), 50u);
    const std::string path = dir.File("pass.mp4"), ref = dir.File("ref.mp4");
    CMFWriterOut out = PassThrough(units);
    ASSERT_FALSE(out.seqHeader.empty());
    out.fileName = path;
    MFWriter w;
    ErPr_ERR_DESCR d;
    ASSERT_TRUE(w.InitMFWriter(out, &d)) << d.function;
    WriteInterleaved(w, units);
    ASSERT_TRUE(w.Finalize(&d)) << d.function << " " << d.sysText;

    // The reference is the same clip put into an MP4 by ffmpeg without encoding; equal lists mean
    // that no packet was lost, reordered or altered.
    ASSERT_TRUE(mp4fx::Ffmpeg("-i " + Q(dir.File("clip.h264")) + " -c copy", ref));
    const auto ours = VideoPackets(path);
    EXPECT_EQ(ours.size(), 50u);
    EXPECT_EQ(ours, VideoPackets(ref));
    const auto doc = wfx::Probe(path);
    const auto* v = wfx::StreamOf(doc, "video");
    const auto* a = wfx::StreamOf(doc, "audio");
    ASSERT_TRUE(a && v);
    EXPECT_NEAR(wfx::Num(*v, "duration"), 2.0, 0.05);
    EXPECT_NEAR(wfx::Num(*v, "start_time"), 0.0, 0.001);
    EXPECT_NEAR(wfx::Num(*a, "start_time"), 0.0, 0.03);
    // 50 frames with a key frame every 25 have them at frames 0 and 25.
    EXPECT_EQ(w.VideoKeyFrames(), 2);
}

// Four seconds hold key frames at 0, 1, 2 and 3 s. Once the second part has begun at 3 s, one
// second is left, which is too short for a third part. A part must open with a key frame, because
// a player could not decode it from the start otherwise.
TEST_F(MFWriterFiles, PartFilesBeginWithKeyFramesAndHoldBothStreams)
{
    const auto units = Clip(4);
    CMFWriterOut out = PassThrough(units);
    out.partPrefix = dir.File("part");
    out.partDuration = 2;
    MFWriter w;
    ErPr_ERR_DESCR d;
    ASSERT_TRUE(w.InitMFWriter(out, &d)) << d.function;
    WriteInterleaved(w, units);
    ASSERT_TRUE(w.Finalize(&d)) << d.function;
    EXPECT_EQ(w.PartNumber(), 2u); // the change waits for a key frame after 2 s: at 3 s
    for (uint32_t part = 1; part <= 2; ++part) {
        const std::string name = MFWriter::PartFileName(out.partPrefix, part);
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(name));
        const auto doc = wfx::Probe(name);
        const auto keys = wfx::KeyFlags(doc);
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(keys[0], 1);
        EXPECT_TRUE(wfx::StreamOf(doc, "audio") && wfx::StreamOf(doc, "video"));
    }
    EXPECT_EQ(fs::path(MFWriter::PartFileName(out.partPrefix, 1)).filename(), "part_000001.mp4");
    EXPECT_FALSE(fs::exists(MFWriter::PartFileName(out.partPrefix, 3)));
}

// Six digits are a minimum width, not a limit: 12 is padded to 000012, while 1234567 keeps its
// seven digits. The long prefix must come back whole. The names are just built, no file is made.
TEST(MFWriterNames, PartNamesAreNeverCut)
{
    const std::string prefix(400, 'p');
    EXPECT_EQ(MFWriter::PartFileName(prefix, 12), prefix + "_000012.mp4");
    EXPECT_EQ(MFWriter::PartFileName("/x/y", 1234567), "/x/y_1234567.mp4");
}

TEST(FindH264SeqHeader, FindsTheParameterSetsAtTheHead)
{
    // The low five bits of the byte after a start code give the unit type: 0x67 is 7 (SPS), 0x68
    // is 8 (PPS), 0x65 is 5 (IDR), 0x09 is 9 (AUD) and 0x06 is 6 (SEI). Start codes of three and
    // four bytes are mixed on purpose.
    const Bytes sps = {0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x1E}, pps = {0, 0, 1, 0x68, 0xCE}, idr = {0, 0, 1, 0x65, 0x88},
                aud = {0, 0, 0, 1, 0x09, 0xF0}, sei = {0, 0, 1, 0x06, 0x05};
    // The range covers both sets with their start codes, in either order: 8 + 5 = 13 bytes. A
    // leading AUD of 6 bytes moves the offset to 6, and the SEI after the sets is not counted.
    // Both sets must be there and another unit must follow them, or the result is 0.
    struct Case {
        const char* name;
        Bytes data;
        int found;
        uint32_t offset, length;
    } cases[] = {
        {"sps pps idr", mp4fx::Cat({sps, pps, idr}), 1, 0, 13},
        {"aud first", mp4fx::Cat({aud, sps, pps, sei, idr}), 1, 6, 13},
        {"pps before sps", mp4fx::Cat({pps, sps, idr}), 1, 0, 13},
        {"only sps", mp4fx::Cat({sps, idr}), 0, 0, 0},
        {"only pps", mp4fx::Cat({aud, pps, idr}), 0, 0, 0},
        {"nothing after", mp4fx::Cat({sps, pps}), 0, 0, 0},
        {"no parameter sets", mp4fx::Cat({idr}), 0, 0, 0},
        {"empty", {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t offset = 0, length = 0;
        EXPECT_EQ(FindH264SeqHeader(c.data.data(), uint32_t(c.data.size()), &offset, &length), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(offset, c.offset) << c.name;
            EXPECT_EQ(length, c.length) << c.name;
        }
    }
    // A null buffer gives 0 even with a length of 10, and the output pointers may then be null
    // too.
    EXPECT_EQ(FindH264SeqHeader(nullptr, 10, nullptr, nullptr), 0);
}

TEST(MFWriterCalls, WritesThatDoNotMatchTheDescriptionFailWith87)
{
    MFWriter w;
    ErPr_ERR_DESCR d;
    const Bytes tone = wfx::Tone(kMono48, 480, 440, 0.3);
    EXPECT_FALSE(w.WriteAudioData(tone.data(), uint32_t(tone.size()), 0, &d)); // before InitMFWriter
    EXPECT_EQ(d.code, 87u);
    EXPECT_TRUE(w.Finalize(&d)); // nothing to finalise

    CMFWriterOut out; // neither file nor parts: streams are prepared, nothing is written
    out.hasAudio = true;
    out.audioFormat = kMono48;
    ASSERT_TRUE(w.InitMFWriter(out, &d)) << d.function;
    ASSERT_TRUE(w.WriteAudioData(tone.data(), uint32_t(tone.size()), 0, &d));
    const Bytes frame(100);
    EXPECT_FALSE(w.WriteVideoData(frame.data(), 100, 0, 0, &d)); // no video in the description
    EXPECT_EQ(d.code, 87u);
    EXPECT_TRUE(w.Finalize(&d));
    EXPECT_TRUE(w.Finalize(&d)); // twice: nothing more

    WAVEFORMATEX mp3;
    mp3.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    mp3.nChannels = 1;
    mp3.nSamplesPerSec = 22050;
    mp3.nAvgBytesPerSec = 4000;
    mp3.nBlockAlign = 1;
    // The same writer is started again after Finalize. The refused start must not leave the
    // earlier PCM stream usable, so the audio write that follows fails as well.
    out.audioFormat = mp3;
    EXPECT_FALSE(w.InitMFWriter(out, &d)); // compressed audio would never get a sample
    EXPECT_EQ(d.code, 87u);
    EXPECT_FALSE(w.WriteAudioData(tone.data(), uint32_t(tone.size()), 0, &d));
    EXPECT_EQ(d.code, 87u);
}

// Audio-only outputs: the failures need no video, and no ffmpeg run.
class MFWriterFailures : public testing::Test {
protected:
    // The limit is static and so outlives the writer and the test; left in place, it would make
    // later tests in this process fail. TearDown runs even when an ASSERT ends the test early.
    void TearDown() override { CMp4SinkWriter::SetWriteLimitForTest(0); }

    // An older file at the target that no failed write may touch.
    std::string OlderTarget()
    {
        const std::string path = dir.File("out.mp4");
        mp4fx::WriteBytes(path, Bytes {'o', 'l', 'd'});
        return path;
    }
    static CMFWriterOut AudioOnly(const std::string& path)
    {
        CMFWriterOut out;
        out.fileName = path;
        out.hasAudio = true;
        out.audioFormat = kMono48;
        out.audioBitRate = 128000;
        return out;
    }
    // Writes 0.1 s blocks of the tone; false at the first failing write.
    static bool WriteTone(MFWriter& w, int blocks, ErPr_ERR_DESCR& d)
    {
        // 4800 frames at 48 kHz are 0.1 s. The result is returned rather than asserted, since one
        // test expects a write to fail.
        for (int i = 0; i < blocks; ++i) {
            const Bytes tone = wfx::Tone(kMono48, 4800, 440, 0.3, size_t(i) * 4800);
            if (!w.WriteAudioData(tone.data(), uint32_t(tone.size()), 0, &d))
                return false;
        }
        return true;
    }
    static Bytes Contents(const std::string& path) { return codecfx::ReadAll(path); }

    codecfx::FixtureDir dir;
};

TEST_F(MFWriterFailures, AFailingWriteLeavesNoPartialFileAndTheOlderFile)
{
    const std::string path = OlderTarget();
    // 30 blocks are 3 s, which at 128000 bit/s make about 48000 bytes, well past the limit.
    CMp4SinkWriter::SetWriteLimitForTest(20000); // the disk fills up after 20 kB
    MFWriter w;
    ErPr_ERR_DESCR d;
    ASSERT_TRUE(w.InitMFWriter(AudioOnly(path), &d)) << d.function;
    WriteTone(w, 30, d);          // fails at a write, or at the end where the muxer held the last packets
    EXPECT_FALSE(w.Finalize(&d)); // a failed write is not reported as success later
    EXPECT_NE(d.code, 0u);
    EXPECT_FALSE(fs::exists(path + ".partial"));
    // The new data goes to the .partial file, so the old target keeps its three bytes until a
    // successful Finalize.
    EXPECT_EQ(Contents(path), (Bytes {'o', 'l', 'd'}));
}

TEST_F(MFWriterFailures, AWriterDestroyedUnfinalisedLeavesNoPartialFile)
{
    const std::string path = OlderTarget();
    {
        // The inner scope destroys the writer without Finalize, and the partial file must go with
        // it.
        MFWriter w;
        ErPr_ERR_DESCR d;
        ASSERT_TRUE(w.InitMFWriter(AudioOnly(path), &d));
        ASSERT_TRUE(WriteTone(w, 5, d));
        EXPECT_TRUE(fs::exists(path + ".partial"));
    }
    EXPECT_FALSE(fs::exists(path + ".partial"));
    EXPECT_EQ(Contents(path), (Bytes {'o', 'l', 'd'}));
}

TEST_F(MFWriterFailures, AnUnwritableFolderFailsTheStart)
{
    // A plain file named "file" stands where the second path needs a folder; in the first path the
    // folder does not exist, and InitMFWriter is expected to fail rather than create it.
    mp4fx::WriteBytes(dir.File("file"), Bytes {1});
    for (const std::string& path : {dir.File("missing/out.mp4"), dir.File("file/out.mp4")}) {
        MFWriter w;
        ErPr_ERR_DESCR d;
        EXPECT_FALSE(w.InitMFWriter(AudioOnly(path), &d)) << path;
        EXPECT_NE(d.code, 0u);
        EXPECT_FALSE(fs::exists(path + ".partial"));
    }
}

} // namespace
