/*
 * Runs VideoInfoProt against a log on a temporary file and compares what arrives there with the
 * text a fake source should give. The fake has devices for rows 2, 7 and 8 of the category table
 * and adds two extra categories, so one report covers devices, empty rows and the numbering past
 * the table. g_VideoInfoLog must be null again after a report, with a log or without one. The last
 * test leaves the fake and asks SystemVideoInfoSource, so its result depends on the FFmpeg
 * libraries of the machine.
 */
#include "VideoInfoLog.h"
#include "VideoInfoProt.h"
#include "VideoSinkLog.h"

#include <gtest/gtest.h>

#include <regex>

using hvk::platform::VideoEncoderInfo;

namespace {

// With every query refused, the compressors part of the report comes down to its begin and end
// lines, which the expected text counts on.
class CNoCompressors : public IVideoCompressors {
public:
    bool At(int, VideoEncoderInfo*) override { return false; }
    bool Open(int) override { return false; }
    bool Query(int, VideoEncoderInfo*) override { return false; }
    void Close(int) override { }
};

// Devices in two rows, two extra categories.
class CFakeSource : public IVideoInfoSource {
public:
    std::string RuntimeText() override { return "RUNTIME 1.2.3\r\n"; }
    bool Devices(int row, std::vector<VideoInfoDevice>* out) override
    {
        // The two devices of row 2 fill different fields, because an empty field gets no line: the
        // first prints no clsid, the second no descr. An empty name still leaves its place, as in
        // "-  [1]".
        if (row == 2)
            *out = {{"Speakers", "", "Card 0", "hw:0,0", "alsa:hw:0,0", "", ""},
                {"", "{CLSID}", "", "", "", "/lib/x.so", ""}};
        else if (row == 7)
            *out = {{"Camera", "", "", "", "", "", ""}};
        else if (row == 8)
            *out = {{"Encoder", "", "", "", "ffmpeg:encoder:e", "/lib/libavcodec.so", "60.3.100"}};
        return row == 2 || row == 7 || row == 8;
    }
    std::vector<VideoInfoCategory> ExtraCategories() override
    {
        return {{"First extra", "{E1}", {}}, {"Second extra", "{E2}", {{"Inside", "", "", "", "", "", ""}}}};
    }
    IVideoCompressors& Compressors() override { return m_none; }
    // Compressors() hands out a reference to this member, so the source must outlive the report.
    CNoCompressors m_none;
};

const std::string kNotice = "    The category specified by clsidDeviceClass does not exist or is empty.\r\n";

TEST(VideoInfoProt, FrameRowsDevicesAndExtraCategories)
{
    SinkLog log;
    CFakeSource source;
    VideoInfoProt(log.Log(), 1, source);
    EXPECT_EQ(g_VideoInfoLog.load(), nullptr);
    const std::string text = log.Text();
    std::string expected = "\r\n  ==================== Video info (begin) ====================\r\n"
                           "RUNTIME 1.2.3\r\n  \r\n"
                           "Filters (begin) =================\r\n"
                           "Filter Categories:\r\n";
    const auto& rows = VideoCategoryTable();
    ASSERT_EQ(rows.size(), 27u);
    for (size_t n = 0; n < rows.size(); ++n) {
        // The log indents the line after a piece's inner line break by two.
        expected += "\r\n   " + std::to_string(n) + ". " + rows[n].title + " " + rows[n].guid + "\r\n";
        // Row 7 is skipped here because the second argument is 1; the next test passes 0 and finds
        // the camera listed. Row 26 gets no notice of its own: the extra categories follow its
        // heading directly and count on from the table, 27 and 28.
        if (n == 2)
            expected += "    - Speakers [0]\r\n      descr: Card 0\r\n      devpath: hw:0,0\r\n"
                        "      DisplayName: alsa:hw:0,0\r\n"
                        "    -  [1]\r\n      clsid: {CLSID}\r\n      Path: /lib/x.so \r\n";
        else if (n == 7)
            expected += "...ignore...\r\n";
        else if (n == 8)
            expected += "    - Encoder [0]\r\n      DisplayName: ffmpeg:encoder:e\r\n"
                        "      Path: /lib/libavcodec.so filever: 60.3.100\r\n";
        else if (n == 26)
            expected
                += "\r\n   27. First extra {E1}\r\n" + kNotice + "\r\n   28. Second extra {E2}\r\n    - Inside [0]\r\n";
        else
            expected += kNotice;
    }
    expected += "Filters (end) =================\r\n"
                "\r\nCompressors info (begin) =================\r\n"
                "Compressors info (end) =================\r\n"
                "==================== Video info (end) ====================\r\n";
    EXPECT_EQ(text, expected);
}

TEST(VideoInfoProt, CaptureRowListedWithoutSkipAndNothingWithoutLog)
{
    SinkLog log;
    CFakeSource source;
    VideoInfoProt(log.Log(), 0, source);
    const std::string text = log.Text();
    EXPECT_NE(text.find("Video Capture Sources {860BB310-5D01-11D0-BD3B-00A0C911CE86}\r\n    - Camera [0]\r\n"),
        std::string::npos);
    EXPECT_EQ(text.find("...ignore..."), std::string::npos);

    VideoInfoProt(nullptr, 1, source);
    EXPECT_EQ(g_VideoInfoLog.load(), nullptr);
    EXPECT_EQ(log.Text(), text);
}

// The machine's own lists: FFmpeg's encoders under the compressor rows.
TEST(VideoInfoProt, SystemSourceListsFfmpeg)
{
    std::vector<VideoInfoDevice> encoders;
    ASSERT_TRUE(SystemVideoInfoSource().Devices(8, &encoders));
    ASSERT_FALSE(encoders.empty());
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(encoders[0].displayName.rfind("ffmpeg:encoder:", 0), 0u);
    EXPECT_FALSE(encoders[0].path.empty());
    std::vector<VideoInfoDevice> none;
    EXPECT_FALSE(SystemVideoInfoSource().Devices(13, &none));
    EXPECT_TRUE(std::regex_search(SystemVideoInfoSource().RuntimeText(), std::regex(R"(libavcodec \d+\.\d+\.\d+ \[)")));
}

} // namespace
