// The description report of opened sample recordings: sections present or left out by version,
// and the headings that every report carries.
#include "WorkFileDesc.h"

#include "HvkMeta.h"
#include "MessError.h"
#include "WorkFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Sample(const char* name)
{
    return (std::filesystem::path(HVK_TEST_SOURCE_DIR) / "fuzz/corpus/HvkOpen" / name).lexically_normal().string();
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(WorkFileDesc, ReportOfSampleRecordings)
{
    struct Case {
        const char* file;
        bool sessions;   // 11.00 and later
        bool docketDump; // above 8.99
        bool video;
    } cases[] = {
        {"v2100-full.hvk", true, true, true},
        {"v0200-old.hvk", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CWorkFile wf(nullptr);
        const std::string path = Sample(c.file);
        ASSERT_TRUE(wf.OpenWFile(path, false, 0, false)) << g_MessErr.GetText() << " / " << g_MessErr.GetTextExt();
        const std::string text = GetDescText(wf, false);
        EXPECT_TRUE(text.starts_with("\t------ General info ------\r\nName file: " + std::string(c.file) + "\r\n"))
            << text;
        EXPECT_TRUE(Has(text, "Location: " + std::filesystem::path(path).parent_path().string() + "\r\n")) << text;
        EXPECT_TRUE(Has(text, "Open mode: offline"));
        EXPECT_EQ(Has(text, "\t------ Video info ------\r\nis absent\r\n"), !c.video);
        EXPECT_EQ(Has(text, "\t------ Video Stream 1 ------\r\n"), c.video) << text;
        EXPECT_TRUE(Has(text, "\t------ Docket/Case fields ------\r\n"));
        EXPECT_EQ(Has(text, "\t------ Recording sessions ------"), c.sessions);
        EXPECT_TRUE(Has(text, "\t------ Head info ------\r\n"));
        EXPECT_TRUE(Has(text, "Enable Access: off\r\n"));
        EXPECT_TRUE(text.ends_with("\t------ End info ------\r\n"));
        if (!c.docketDump) {
            EXPECT_TRUE(Has(text, "\t------ Docket/Case fields ------\r\n\t------ Audio info"));
        }

        const std::string noLoc = GetDescText(wf, true);
        EXPECT_TRUE(Has(noLoc, "\r\nLocation: \r\n"));
    }
}

} // namespace

namespace {

// The demonstration recording the build writes (tools/mksample).
std::string CourtSample()
{
    return std::string(HVK_TEST_BINARY_DIR) + "/sample/court-sample.hvk";
}

// The text between a heading and the next heading (or the end).
std::string Section(const std::string& text, const std::string& heading)
{
    const size_t at = text.find("\t------ " + heading + " ------\r\n");
    if (at == std::string::npos)
        return "(no section " + heading + ")";
    const size_t body = text.find("\r\n", at) + 2;
    return text.substr(body, text.find("\t------", body) - body);
}

class SampleDesc : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(CourtSample()))
            GTEST_SKIP() << "no sample recording built";
        // A copy of its own: other test programs open the shared sample at the same time, and a
        // recording another process holds opens read-only.
        copy = (std::filesystem::temp_directory_path() / ("court-sample-" + std::to_string(::getpid()) + ".hvk"))
                   .string();
        std::filesystem::copy_file(CourtSample(), copy, std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(wf.OpenWFile(copy, false, 0, false)) << g_MessErr.GetText();
    }
    void TearDown() override
    {
        if (!copy.empty())
            std::filesystem::remove(copy);
    }
    std::string copy;
    CWorkFile wf {nullptr};
};

TEST_F(SampleDesc, SignatureAndProtectionState)
{
    std::string text = GetDescText(wf, false);
    EXPECT_TRUE(Has(text, "Open mode: offline\r\nSignature: is absent\r\n\t------ Metadata ------\r\n")) << text;
    EXPECT_EQ(Section(text, "Security info"), "Recording/Override password: off/off\r\nEnable Access: off\r\n");

    HvkCryptInfo block;
    CWorkKey::MakeBlock(std::string(64, 'K'), "secret", "override", block);
    wf.key.FromCrypt(block);
    EXPECT_EQ(Section(GetDescText(wf, false), "Security info"),
        "Recording/Override password: on/on\r\nEnable Access: off\r\n");
    ASSERT_EQ(wf.CheckWPassword("secret"), WKEY_RIGHT);
    EXPECT_EQ(Section(GetDescText(wf, false), "Security info"),
        "Recording/Override password: on/on\r\nEnable Access: on\r\n");
}

TEST_F(SampleDesc, AudioAndVideoSections)
{
    const std::string text = GetDescText(wf, false);
    const std::string audio = Section(text, "Audio info");
    EXPECT_TRUE(audio.starts_with("Count/use channels: 3/")) << audio;
    EXPECT_TRUE(Has(audio, "\r\nFormat info: 1,1,22050,44100,2,16\r\n")) << audio;
    EXPECT_EQ(Section(text, "Video info"), "is absent\r\n");
    EXPECT_FALSE(Has(text, "Part-time Channel"));

    // Each stream is described by its parameters' own text.
    const struct {
        const char* name;
        int version;
        uint32_t fourcc;
        const char* want;
    } cases[] = {
        {"compressed", 400, 0x34363248,
            "Resolution: 640 x 480 pixels\r\nFrame rate: 25 fps\r\nCodec name: H.264, [H264: 0x34363248]\r\n"
            "Pixel depth: 24 bit\r\nCompression quality: 75\r\n"},
        {"uncompressed, version 3.00", 300, 0,
            "Resolution: 640 x 480 pixels\r\nFrame rate: variable range\r\nPixel depth: 24 bit\r\n"
            "None (Uncompressed)\r\n"},
    };
    const auto stream = [](int index, int version, uint32_t fourcc, int width) {
        HvkVideoStrm d;
        d.nResX = width, d.nResY = 480, d.nRate = 25, d.nBits = 24, d.nQual = 75, d.dwFourCC = fourcc;
        d.strCodec = "H.264";
        auto prm = std::make_unique<CVideoFilePrm>(index);
        EXPECT_TRUE(prm->SetFromMeta(version, d));
        return prm;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wf.videoTabl[0] = stream(0, c.version, c.fourcc, 640);
        const std::string t = GetDescText(wf, false);
        EXPECT_FALSE(Has(t, "Video info"));
        EXPECT_EQ(Section(t, "Video Stream 1"), c.want);
    }
    // Streams 1 and 3 without stream 2: both are described.
    wf.videoTabl[2] = stream(2, 400, 0x34363248, 320);
    const std::string t = GetDescText(wf, false);
    EXPECT_TRUE(Has(t, "\t------ Video Stream 1 ------\r\nResolution: 640 x 480 pixels\r\n")) << t;
    EXPECT_TRUE(Has(t, "\t------ Video Stream 3 ------\r\nResolution: 320 x 480 pixels\r\n")) << t;
    EXPECT_FALSE(Has(t, "Video Stream 2"));
}

} // namespace

namespace {

TEST_F(SampleDesc, ChannelLinesOfTheAudioSection)
{
    const std::string audio = Section(GetDescText(wf, false), "Audio info");
    EXPECT_TRUE(Has(audio,
        "Count/use channels: 3/1:Judge, 2:Plaintiff's attorney, 3:Defence attorney\r\n"
        "Channel 1: Judge (Lapel microphone)\r\n"
        "Channel 2: Plaintiff's attorney (Lapel microphone)\r\n"
        "Channel 3: Defence attorney (Lapel microphone)\r\nSize data: "))
        << audio;
}

TEST_F(SampleDesc, PartTimeChannelSectionsFromVersion2000)
{
    // A remote agent on the fourth channel, active from 1 s to 3 s.
    CPtcItem agent;
    agent.nType = 3;
    agent.strName = "remote";
    agent.nChnlMask = 8;
    agent.positions = {{7, 44100, 1000, 1}, {8, 3 * 44100, 3000, 0}};
    agent.MakeAreas(44100);
    wf.ptc.AddItem(agent);
    const struct {
        uint32_t major, minor;
        bool shown;
    } cases[] = {{19, 99, false}, {20, 0, true}, {21, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.major * 100 + c.minor);
        wf.nVerMajor = c.major, wf.nVerMinor = c.minor;
        const std::string text = GetDescText(wf, false);
        EXPECT_TRUE(Has(text, "Count/use channels: 4/")) << text; // recorded and part-time channels
        EXPECT_EQ(Has(text, "Part-time Channel"), c.shown);
        if (c.shown) {
            EXPECT_EQ(Section(text, "Part-time Channel 1"),
                "Name: remote\r\nType: Remote Agent\r\nAudio/Video channels: 4/0\r\nPos/Len: 1.000 s / 2.000 s; \r\n");
            // Between the video and the security sections.
            EXPECT_TRUE(Has(text, "is absent\r\n\t------ Part-time Channel 1 ------\r\n"));
            EXPECT_TRUE(Has(text, "Pos/Len: 1.000 s / 2.000 s; \r\n\t------ Security info ------\r\n"));
        }
    }
}

} // namespace
