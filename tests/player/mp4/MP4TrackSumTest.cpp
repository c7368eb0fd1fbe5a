// The track summary of `hvkmp4 tracks`: against ffprobe on a file ffmpeg writes, and on the same
// file with a damaged sample count in "stts", which the summary reads from its one entry instead
// of walking four billion samples.
#include "FileBuf.h"
#include "FileMuPltf.h"
#include "MP4TrackSum.h"
#include "Mp4Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using mp4fx::Bytes;
using mp4fx::Q;

namespace {

// 20 frames at 10 fps, a key frame every 5: one "stts" entry and four sync samples.
constexpr uint32_t kFrames = 20, kKeyFrames = 4;

struct Summary {
    CMP4::TrackSumResult first;
    CMP4::TrackSum track;
    CMP4::TrackSumResult second;
};

Summary Summarise(const std::string& path)
{
    CFileMuPltf file;
    ErPr_ERR_DESCR e;
    EXPECT_TRUE(file.Open(path.c_str(), CFileMuPltf::kReadOnly, &e));
    CFileBuf buf;
    buf.Attach(&file, 256);
    CMP4::CBStack st;
    Summary s;
    s.first = CMP4::ReadTrackSum(&buf, st, 1, s.track, &e);
    CMP4::TrackSum next;
    s.second = CMP4::ReadTrackSum(&buf, st, 2, next, &e);
    return s;
}

uint64_t ProbedDurationUnits(const std::string& path)
{
    const std::string out
        = mp4fx::Capture("ffprobe -v error -select_streams v:0 -show_entries stream=duration_ts -of csv=p=0 " + Q(path))
              .out;
    return std::stoull(out);
}

class Mp4TrackSum : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mp4fx::Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=10:duration=2 -c:v mpeg4 -g 5", m_path));
    }
    TempDir m_dir;
    const std::string m_path = m_dir.Path("clip.mp4");
};

TEST_F(Mp4TrackSum, AgreesWithFfprobe)
{
    const Summary s = Summarise(m_path);
    ASSERT_EQ(s.first, CMP4::TrackSumResult::Track);
    EXPECT_EQ(s.second, CMP4::TrackSumResult::NoMore);
    EXPECT_EQ(s.track.id, 1u);
    EXPECT_EQ(s.track.foundAs, 1);
    EXPECT_EQ(s.track.samples, kFrames);
    EXPECT_STREQ(s.track.offsets, "stco");
    EXPECT_TRUE(s.track.syncTable);
    EXPECT_EQ(s.track.syncs, kKeyFrames);
    EXPECT_EQ(s.track.units, ProbedDurationUnits(m_path));
}

TEST_F(Mp4TrackSum, ADamagedSampleCountInTheTimeTableIsReadFromItsEntry)
{
    const uint64_t delta = ProbedDurationUnits(m_path) / kFrames;
    Bytes b = mp4fx::ReadAll(m_path);
    const std::string type = "stts";
    const auto at = std::search(b.begin(), b.end(), type.begin(), type.end());
    ASSERT_NE(at, b.end());
    // Type, version and flags, entry count: then the first entry's sample count.
    const size_t count = size_t(at - b.begin()) + 4 + 4 + 4;
    std::fill_n(b.begin() + long(count), 4, 0xff);
    mp4fx::WriteBytes(m_path, b);

    const Summary s = Summarise(m_path);
    ASSERT_EQ(s.first, CMP4::TrackSumResult::Track);
    EXPECT_EQ(s.second, CMP4::TrackSumResult::NoMore);
    EXPECT_EQ(s.track.samples, kFrames);
    EXPECT_EQ(s.track.syncs, kKeyFrames);
    EXPECT_EQ(s.track.units, uint64_t(UINT32_MAX) * delta);

    // The tool itself ends, well within the time.
    const mp4fx::RunResult r = mp4fx::Capture("timeout 60 " + Q(HVK_HVKMP4) + " tracks " + Q(m_path));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("track 1 id 1 (found as 1) samples 20 chunks"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("duration " + std::to_string(uint64_t(UINT32_MAX) * delta)), std::string::npos) << r.out;
}

} // namespace
