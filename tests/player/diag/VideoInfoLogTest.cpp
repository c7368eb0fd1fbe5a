/*
 * Checks the video report: the pieces that build its lines, its error blocks, and the list of
 * compressors. Text goes through free functions to whichever sink is installed in g_VideoInfoLog,
 * so each test keeps a CVideoInfoSink alive while it writes and then compares what the log
 * received. The compressor list runs against an in-memory fake that records its calls, and once
 * against the real encoders, compared with the ffmpeg program's own list.
 */
#include "C_Exception.h"
#include "CompressorsInfo.h"
#include "DebugProt.h"
#include "MessError.h"
#include "VideoInfoLog.h"
#include "VideoSinkLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using hvk::platform::VideoEncoderInfo;

namespace {

TEST(VideoInfoLog, PiecesIndentsAndFramesThroughTheSink)
{
    SinkLog log;
    {
        // The sink is active for the length of this block; leaving it sets the global pointer back
        // to null.
        CVideoInfoSink sink(log.Log());
        VideoInfoWrite(VideoSectionLine("Filters", true));
        // The indent is two blanks for each level and two more: level 1 gives four blanks, level 2
        // six and level 3 eight.
        VideoInfoLine(1, "- camera");
        VideoInfoLine(2, "clsid: x");
        VideoInfoLine(3, "pin");
        VideoInfoWrite(VideoSectionLine("Filters", false));
    }
    EXPECT_EQ(g_VideoInfoLog.load(), nullptr);
    VideoInfoLine(1, "after the report"); // no sink: nothing
    EXPECT_EQ(log.Text(),
        "Filters (begin) =================\r\n    - camera\r\n      clsid: x\r\n        pin\r\n"
        "Filters (end) =================\r\n");
}

TEST(VideoInfoLog, ErrorBlockOfAFailedCall)
{
    SinkLog log;
    CVideoInfoSink sink(log.Log());
    CMessError err(1);
    VideoInfoCallFailed(err, "4TK3MCBKN7UTMKW", 0x80040154u, "Class not registered (IAMExtDevice)");
    const std::string text = log.Text();
    // The log indents the lines after the first of a piece by two blanks.
    EXPECT_EQ(text.rfind("\r\n  error -------------------\r\n  ERRORINFO>> ", 0), 0u) << text;
    EXPECT_NE(text.find("4TK3MCBKN7UTMKW"), std::string::npos) << text;
    EXPECT_NE(text.find("Class not registered (IAMExtDevice)"), std::string::npos) << text;
    // 31 is the length of the closing line with the breaks around it: 2 + 2 + 25 + 2.
    EXPECT_EQ(text.substr(text.size() - 31), "\r\n  -------------------------\r\n") << text;
    EXPECT_EQ(err.GetCode(), 0x80040154u);
}

TEST(VideoInfoLog, TheGuardRecordsExceptionsAndKeepsWhatWasWritten)
{
    SinkLog log;
    CVideoInfoSink sink(log.Log());
    CMessError err(1);
    // The first code marks a C_Exception, the second anything else that is thrown. The guard
    // returns false in both cases, and the exception's own code, 17, ends up in err.
    EXPECT_FALSE(VideoInfoGuard(err, "VEJDHU5X2I9XUPL", "TABD9WKZTXAHKL9", [] {
        VideoInfoLine(1, "written before");
        // Thrown as a pointer, so a handler for the object itself would not catch it. The test
        // does not delete it.
        throw new C_Exception(17, "codec crashed", "catch point: here\r\n");
    }));
    std::string text = log.Text();
    // The line written before the exception stays in front of the error block.
    EXPECT_EQ(text.rfind("    written before\r\n\r\n  error -------------------\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("VEJDHU5X2I9XUPL"), std::string::npos) << text;
    EXPECT_NE(text.find("codec crashed"), std::string::npos) << text;
    EXPECT_EQ(err.GetCode(), 17u);

    CMessError other(1);
    EXPECT_FALSE(VideoInfoGuard(other, "VEJDHU5X2I9XUPL", "TABD9WKZTXAHKL9", [] { throw 3; }));
    EXPECT_NE(log.Text().find("TABD9WKZTXAHKL9"), std::string::npos);
    CMessError none(1);
    EXPECT_TRUE(VideoInfoGuard(none, "A", "B", [] {}));
}

// Compressors in memory; refuses to open or to answer by index, and records the calls.
class FakeCompressors : public IVideoCompressors {
public:
    std::vector<VideoEncoderInfo> list;
    std::set<int> noOpen, noQuery;
    std::string calls;
    bool At(int i, VideoEncoderInfo* info) override
    {
        // False past the last entry is how the caller learns where the list ends.
        if (i < 0 || i >= static_cast<int>(list.size()))
            return false;
        *info = list[static_cast<size_t>(i)];
        return true;
    }
    bool Open(int i) override
    {
        calls += "o" + std::to_string(i);
        return !noOpen.count(i);
    }
    bool Query(int i, VideoEncoderInfo* info) override
    {
        calls += "q" + std::to_string(i);
        // The name is changed even when the answer is a refusal, so the text shows whether the
        // compressor was asked.
        info->longName += " (asked)";
        return !noQuery.count(i);
    }
    void Close(int i) override { calls += "c" + std::to_string(i); }
};

VideoEncoderInfo Enc(const char* name, const char* fourcc)
{
    VideoEncoderInfo e;
    e.name = name;
    e.longName = std::string(name) + " video";
    // The first character goes into the lowest byte: "FMP4" becomes 0x34504D46.
    e.handler = static_cast<uint32_t>(fourcc[0]) | (fourcc[1] << 8) | (fourcc[2] << 16) | (fourcc[3] << 24);
    e.caps = "threads";
    e.pixFmts = "yuv420p";
    return e;
}

// The expected text of a compressor that worked. Failed ones have no number and stand between two
// error lines, so the test writes those out itself.
std::string Block(int index, const char* name, const char* fourcc, const char* suffix = " (asked)")
{
    return "    " + std::to_string(index) + ". " + name + ": " + name + " video" + suffix + "\r\n"
        + "      handler: " + fourcc + "\r\n      caps: threads\r\n      pixel formats: yuv420p\r\n\r\n";
}

TEST(CompressorsInfo, NumberingSkipsI420AndMarksCompressorsThatFail)
{
    FakeCompressors fake;
    // Only the lower-case i420 at index 1 is left out; the upper-case one is listed. Numbers are
    // positions in the list, so the text shows 0, 2 and 5.
    fake.list = {Enc("mpeg4", "FMP4"), Enc("raw", "i420"), Enc("rawup", "I420"), Enc("shy", "SHY1"),
        Enc("mute", "MUTE"), Enc("h263", "H263")};
    fake.noOpen = {3};
    fake.noQuery = {4};
    SinkLog log;
    {
        CVideoInfoSink sink(log.Log());
        CompressorsInfoProt(fake);
    }
    // This one could not be opened and was never asked, so its name lacks "(asked)"; the next one
    // was asked and carries it.
    const std::string shy = "shy: shy video\r\n      handler: SHY1\r\n      caps: threads\r\n"
                            "      pixel formats: yuv420p\r\n\r\n";
    const std::string mute = "mute: mute video (asked)\r\n      handler: MUTE\r\n      caps: threads\r\n"
                             "      pixel formats: yuv420p\r\n\r\n";
    EXPECT_EQ(log.Text(),
        "\r\nCompressors info (begin) =================\r\n" + Block(0, "mpeg4", "FMP4") + Block(2, "rawup", "I420")
            + "    error XWHJ6JEEBCJDWYA-------------------\r\n" + shy + "    ------------------------------\r\n"
            + "    error KFRJHAPGBY375W6-------------------\r\n" + mute + "    ------------------------------\r\n"
            + Block(5, "h263", "H263") + "Compressors info (end) =================\r\n");
    // The one that answered nothing is closed before the next is opened; none is opened twice.
    EXPECT_EQ(fake.calls, "o0q0c0o2q2c2o3o4q4c4o5q5c5");
}

TEST(CompressorsInfo, NoCompressorsGivesTheFrameOnly)
{
    FakeCompressors fake;
    SinkLog log;
    {
        CVideoInfoSink sink(log.Log());
        CompressorsInfoProt(fake);
    }
    EXPECT_EQ(
        log.Text(), "\r\nCompressors info (begin) =================\r\nCompressors info (end) =================\r\n");
}

// The list names exactly the video encoders that the ffmpeg program of this machine names.
TEST(CompressorsInfo, FfmpegsVideoEncodersAreListed)
{
    std::set<std::string> expected;
    if (FILE* p = ::popen("ffmpeg -hide_banner -encoders 2>/dev/null", "r")) {
        char line[512];
        bool body = false;
        while (std::fgets(line, sizeof line, p)) {
            std::string s(line);
            // The legend above this line also has entries with a V in the second column, so
            // reading starts only after it.
            if (s.rfind(" ------", 0) == 0) {
                body = true;
                continue;
            }
            // Column 1 holds the type, V for video, and the name starts at column 8, after the six
            // flags and a blank.
            if (body && s.size() > 8 && s[1] == 'V') {
                std::istringstream words(s.substr(8));
                std::string name;
                words >> name;
                expected.insert(name);
            }
        }
        ::pclose(p);
    }
    if (expected.empty())
        GTEST_SKIP() << "the ffmpeg program lists no encoders here";
    SinkLog log;
    {
        CVideoInfoSink sink(log.Log());
        // Without an argument the list is made from the real compressors.
        CompressorsInfoProt();
    }
    const std::string text = log.Text();
    std::set<std::string> listed;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t dot = line.find(". ");
        // Only numbered lines count: four blanks, then a digit. In "    0. mpeg4: mpeg4 video" the
        // name is cut from after the dot to the colon. An encoder that fails to open has no number
        // and would be missing from the set.
        if (line.rfind("    ", 0) == 0 && line.size() > 4 && std::isdigit(static_cast<unsigned char>(line[4]))
            && dot != std::string::npos)
            listed.insert(line.substr(dot + 2, line.find(':', dot) - dot - 2));
    }
    EXPECT_EQ(listed, expected) << text;
}

} // namespace
