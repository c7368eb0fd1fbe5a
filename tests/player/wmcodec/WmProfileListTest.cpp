/*
 * Checks how CWmProfile turns a codec runtime's raw enumeration into its audio and video lists,
 * and how a bit rate is worked out from a quality. Most tests pass a loader made by Fake, which
 * hands InitCodecs a new CFakeRuntime over the codecs of AudioCodecs and VideoCodecs; the lists
 * are then read back through GetCodecsText or the codec vectors. The fake keeps one piece of
 * state, the VBR switch of a codec, which decides the format list its later count and format calls
 * answer from. The last test runs the same path on the default runtime.
 */
#include "GuidText.h"
#include "MessError.h"
#include "WmProfile.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The array reference takes exactly four characters and the terminator, so a code of another
// length doesn't compile.
constexpr uint32_t Code(const char (&c)[5])
{
    return WmFourCC(c);
}

// The default tag 0x161 becomes the codec's GUID in the listing; "Variable" passes 0x162 so that
// its GUID differs.
WmFormatDesc Audio(const char* text, uint32_t bitRate, uint32_t rate, uint16_t channels, uint16_t tag = 0x161)
{
    WmFormatDesc d;
    d.description = text;
    d.bitRate = bitRate;
    d.sampleRate = rate;
    d.channels = channels;
    d.subtype = FourCCGuid(tag);
    return d;
}

WmFormatDesc Video(uint32_t fourcc)
{
    WmFormatDesc d;
    d.fourcc = fourcc;
    return d;
}

// A runtime of fixed codecs; a codec with VBR formats knows the variable-bit-rate setting.
struct FakeCodec {
    // The defaults describe a plain codec: no VBR list, the VBR setting refused, the name
    // readable.
    FakeCodec(std::string n, std::vector<WmFormatDesc> c, std::vector<WmFormatDesc> v = {}, bool knows = false,
        bool fails = false)
        : name(std::move(n)), cbr(std::move(c)), vbr(std::move(v)), knowsVbr(knows), nameFails(fails)
    { }
    std::string name;
    std::vector<WmFormatDesc> cbr;
    std::vector<WmFormatDesc> vbr;
    bool knowsVbr = false;
    bool nameFails = false;
};

// Answers from fixed lists. The codec index is used unchecked, so callers must stay below the
// count from GetCodecInfoCount.
class CFakeRuntime : public IWmCodecInfo {
public:
    CFakeRuntime(std::vector<FakeCodec> audio, std::vector<FakeCodec> video)
        : m_audio(std::move(audio)), m_video(std::move(video))
    { }
    uint32_t GetCodecInfoCount(WmMajor major, uint32_t* count) override
    {
        *count = uint32_t(List(major).size());
        return 0;
    }
    uint32_t GetCodecName(WmMajor major, uint32_t codec, std::string* name) override
    {
        // A failing name leaves the output untouched; "Broken" uses this and is absent from the
        // expected lists despite its usable mono format.
        if (List(major)[codec].nameFails)
            return 0x80004005;
        *name = List(major)[codec].name;
        return 0;
    }
    uint32_t SetCodecEnumerationSetting(WmMajor major, uint32_t codec, const char* setting, uint32_t value) override
    {
        if (std::string(setting) == kWmVbrEnabled) {
            // A codec without VBR refuses the setting whatever the value, even 0, so the caller
            // has to accept this error as an ordinary answer.
            if (!List(major)[codec].knowsVbr)
                return kWmErrUnsupportedProperty;
            // From here on the count and the formats come from the other list, so both must be
            // read again after a switch.
            m_vbr[codec] = value;
        }
        return 0;
    }
    uint32_t GetCodecFormatCount(WmMajor major, uint32_t codec, uint32_t* count) override
    {
        *count = uint32_t(Formats(major, codec).size());
        return 0;
    }
    uint32_t GetCodecFormat(WmMajor major, uint32_t codec, uint32_t format, WmFormatDesc* desc) override
    {
        const auto& f = Formats(major, codec);
        if (format >= f.size())
            return kWmErrInvalidArg;
        *desc = f[format];
        return 0;
    }

private:
    std::vector<FakeCodec>& List(WmMajor major) { return major == WmMajor::Audio ? m_audio : m_video; }
    const std::vector<WmFormatDesc>& Formats(WmMajor major, uint32_t codec)
    {
        const FakeCodec& c = List(major)[codec];
        // Looking up an unset codec inserts 0, which means constant rate; that insertion is also
        // why this method can't be const. Video ignores the switch.
        return major == WmMajor::Audio && m_vbr[codec] ? c.vbr : c.cbr;
    }
    std::vector<FakeCodec> m_audio, m_video;
    std::map<uint32_t, uint32_t> m_vbr;
};

WmRuntimeLoader Fake(std::vector<FakeCodec> audio, std::vector<FakeCodec> video)
{
    // The lists are captured by value and copied into each new runtime, so a second load starts
    // with every VBR switch off and the loader may outlive its arguments.
    return [=](CMessError*) { return std::make_unique<CFakeRuntime>(audio, video); };
}

// Every rule of the lists at once: the skipped codec, the codec left without formats, the
// multichannel, tiny and stereo formats, the ordering with its ties, a VBR pass that adds and
// one that adds nothing, and the skipped video codecs.
std::vector<FakeCodec> AudioCodecs()
{
    // Mono at an ordinary rate, so the missing format block is the one reason for it to be
    // dropped.
    WmFormatDesc noBlock = Audio("no block", 64000, 44100, 1);
    noBlock.hasFormatBlock = false;
    return {
        {"ACELP.net", {Audio("8 kbps", 8000, 8000, 1)}},
        {"Only unusable",
            {Audio("48 kbps, 5.1 channel", 48000, 48000, 6), Audio("1 kbps", 1000, 8000, 1),
                Audio("64 kbps stereo", 64000, 44100, 2)}},
        {"Standard",
            {Audio("32 kbps, 22 kHz, mono  ", 32000, 22050, 1), Audio("64 kbps, 44 kHz, stereo", 64000, 44100, 2),
                Audio("32 kbps, 16 kHz, mono", 32000, 16000, 1), Audio("20 kbps, 16 kHz, mono A", 20000, 16000, 1),
                Audio("20 kbps, 16 kHz, mono B", 20000, 16000, 1), Audio("96 kbps, 48 kHz, 7.1", 96000, 48000, 8),
                noBlock}},
        {"Variable", {Audio("16 kbps CBR", 16000, 16000, 1, 0x162), Audio("12 kbps CBR", 12000, 16000, 1, 0x162)},
            {Audio("Quality 90 VBR", 0x7FFFFFFF, 44100, 1, 0x162), Audio("Quality 10 VBR", 5000, 8000, 1, 0x162)},
            true},
        {"Broken", {Audio("x", 64000, 44100, 1)}, {}, false, true},
    };
}

std::vector<FakeCodec> VideoCodecs()
{
    // Shares its shape with the codecs that are kept, except for the format block. Of the six
    // codecs below, those at indexes 1 and 5 are expected to remain.
    WmFormatDesc noBlock = Video(Code("MP4S"));
    noBlock.hasFormatBlock = false;
    return {{"Screen", {Video(Code("WMVP"))}}, {"WMV 8", {Video(Code("WMV2"))}}, {"Screen 2", {Video(Code("WVP2"))}},
        {"No block", {noBlock}}, {"No formats", {}}, {"MPEG-4 V3", {Video(Code("MP43"))}}};
}

TEST(WmCodecLists, ListingOfFilteredAndSortedCodecs)
{
    CWmProfile profile(nullptr, Fake(AudioCodecs(), VideoCodecs()));
    std::string logged;
    profile.SetProt([&](const std::string& t) { logged += t; });
    ASSERT_TRUE(profile.InitCodecs(1, 0, 1));
    // The first number is the place in the list, the id is the runtime's own index. "Standard"
    // keeps 4 of its 7 formats: the stereo, 7.1 and blockless ones go. The rest sort by bit rate,
    // then sample rate, so 32 kbps at 16 kHz precedes 22 kHz, and equal pairs keep the runtime's
    // order (A, id 3, before B, id 4). Trailing blanks are trimmed from descriptions. VBR formats
    // follow the constant ones unsorted, with ids counted from 0 again.
    EXPECT_EQ(profile.GetCodecsText(true),
        "Count AUDIO codecs = 2\r\n"
        "0, id=2, {00000161-0000-0010-8000-00AA00389B71}, [Standard], Cntfmt=4\r\n"
        "  0, id=3, VBR=0, [20 kbps, 16 kHz, mono A]\r\n"
        "  1, id=4, VBR=0, [20 kbps, 16 kHz, mono B]\r\n"
        "  2, id=2, VBR=0, [32 kbps, 16 kHz, mono]\r\n"
        "  3, id=0, VBR=0, [32 kbps, 22 kHz, mono]\r\n"
        "1, id=3, {00000162-0000-0010-8000-00AA00389B71}, [Variable], Cntfmt=4\r\n"
        "  0, id=1, VBR=0, [12 kbps CBR]\r\n"
        "  1, id=0, VBR=0, [16 kbps CBR]\r\n"
        "  2, id=0, VBR=1, [Quality 90 VBR]\r\n"
        "  3, id=1, VBR=1, [Quality 10 VBR]\r\n"
        "Count VIDEO codecs = 2\r\n"
        "0, id=1, [WMV2 (0x32564D57)], [WMV 8]\r\n"
        "1, id=5, [MP43 (0x3334504D)], [MPEG-4 V3]\r\n");
    // The log holds the short text, codecs without their formats.
    EXPECT_EQ(logged, "Init WMA/V codecs (VBR=1 Stereo=0):\r\n" + profile.GetCodecsText(false));
    // Format rows are indented by two blanks and codec rows are not, so this finds only format
    // rows.
    EXPECT_EQ(profile.GetCodecsText(false).find("  0,"), std::string::npos);
}

TEST(WmCodecLists, StereoAndConstantRatesOnly)
{
    CWmProfile profile(nullptr, Fake(AudioCodecs(), {}));
    ASSERT_TRUE(profile.InitCodecs(0, 1, 0));
    // "ACELP.net" and "Broken" stay out whatever the stereo setting.
    ASSERT_EQ(profile.WmaCodecs().size(), 3u);
    const auto& only = *profile.WmaCodecs()[0]; // stereo keeps the codec alive
    EXPECT_EQ(only.name, "Only unusable");
    ASSERT_EQ(only.formats.size(), 1u);
    EXPECT_EQ(only.formats[0].description, "64 kbps stereo");
    // The four mono formats plus the stereo one, which sorts last because 64000 is the highest bit
    // rate.
    EXPECT_EQ(profile.WmaCodecs()[1]->formats.size(), 5u);
    EXPECT_EQ(profile.WmaCodecs()[1]->formats.back().description, "64 kbps, 44 kHz, stereo");
    EXPECT_EQ(profile.WmaCodecs()[2]->formats.size(), 2u); // no VBR pass
}

TEST(WmCodecLists, UnreachableRuntimeFailsWithEmptyLists)
{
    CMessError err(1);
    // Stands for a runtime that can't be loaded: the loader records the error itself and returns
    // null.
    CWmProfile profile(&err, [](CMessError* e) {
        e->SetError("AAAAAAAAAAAAAAA", 126, "The module was not found.");
        return std::unique_ptr<IWmCodecInfo>();
    });
    std::string logged;
    profile.SetProt([&](const std::string& t) { logged += t; });
    EXPECT_FALSE(profile.InitCodecs(1, 1, 1));
    EXPECT_TRUE(err.IsError());
    EXPECT_NE(err.GetPoint().find("AAAAAAAAAAAAAAA"), std::string::npos);
    // The header and both zero counts are logged even though the call fails.
    EXPECT_EQ(logged, "Init WMA/V codecs (VBR=1 Stereo=1):\r\nCount AUDIO codecs = 0\r\nCount VIDEO codecs = 0\r\n");
    // With no runtime loaded the call returns an error code instead of reaching for one.
    EXPECT_EQ(profile.SetCodecEnumSettings(WmMajor::Audio, 0, 0, 1), kWmErrInvalidArg);
}

TEST(WmCodecLists, ReadingAgainStartsAfresh)
{
    CWmProfile profile(nullptr, Fake(AudioCodecs(), VideoCodecs()));
    ASSERT_TRUE(profile.InitCodecs(1, 1, 0));
    const std::string first = profile.GetCodecsText(true);
    // Appending to the old lists instead of replacing them would double the counts and break the
    // comparison.
    ASSERT_TRUE(profile.InitCodecs(1, 1, 0));
    EXPECT_EQ(profile.GetCodecsText(true), first);
    profile.FreeCodecs();
    EXPECT_EQ(profile.CodecInfo(), nullptr);
    EXPECT_EQ(profile.GetCodecsText(true), "Count AUDIO codecs = 0\r\nCount VIDEO codecs = 0\r\n");
}

TEST(WmCodecLists, BitRateFromQuality)
{
    // The expected value is quality * w * h * fps / 100, then divided by the codec's divisor: 50 *
    // 320 * 240 * 15 / 100 = 576000 for WMV3, and half of that, 288000, for WMV2. A zero in any
    // factor gives 0.
    const struct {
        const char* fourcc;
        uint32_t quality, w, h, fps, expected;
    } cases[] = {
        {"WMV3", 50, 320, 240, 15, 576000}, {"WMV2", 50, 320, 240, 15, 288000}, {"MP43", 50, 320, 240, 15, 288000},
        {"MP4S", 100, 2, 1, 1, 1},          // 2 / 2
        {"WMV1", 100, 3, 1, 1, 1},          // 3 / 2, integer division
        {"wmv2", 50, 320, 240, 15, 576000}, // the codes compare exactly
        {"WMV3", 0, 320, 240, 15, 0}, {"WMV3", 50, 0, 240, 15, 0}, {"WMV3", 50, 320, 0, 15, 0},
        {"WMV3", 50, 320, 240, 0, 0}, {"WMV3", 33, 101, 1, 1, 33}, // 33.33: the integer part
    };
    for (const auto& c : cases) {
        // Code needs a literal, and the table holds pointers, so the value is put together here,
        // first character in the lowest byte. The uint8_t casts prevent sign extension.
        const uint32_t code = uint32_t(uint8_t(c.fourcc[0])) | uint32_t(uint8_t(c.fourcc[1])) << 8
            | uint32_t(uint8_t(c.fourcc[2])) << 16 | uint32_t(uint8_t(c.fourcc[3])) << 24;
        EXPECT_EQ(WmvBitRateFromQuality(code, c.quality, c.w, c.h, c.fps), c.expected) << c.fourcc << " q" << c.quality;
    }
    // 0 marks a code without a divisor; its rate stays undivided, as the "wmv2" row above shows,
    // so callers mustn't divide by it blindly.
    EXPECT_EQ(WmvRateDivisor(Code("wmv2")), 0u);
    EXPECT_EQ(WmvRateDivisor(Code("WMV2")), 2u);

    CWmProfile profile;
    // Until SetVideoSize is called the size counts as zero, and so does the bit rate.
    EXPECT_EQ(profile.FindFormat(Code("WMV3"), 50), 0u); // no video size yet
    profile.SetVideoSize(320, 240, 15);
    EXPECT_EQ(profile.FindFormat(Code("WMV2"), 50), 288000u);
}

// The program's runtime: FFmpeg's encoders, their formats probed.
TEST(WmCodecLists, FfmpegEncoders)
{
    CWmProfile profile;
    ASSERT_TRUE(profile.InitCodecs(1, 1, 0));
    ASSERT_FALSE(profile.WmaCodecs().empty());
    const auto& wma2 = *profile.WmaCodecs()[0];
    EXPECT_EQ(GuidFormatTag(wma2.subtype), 0x161);
    ASSERT_FALSE(wma2.formats.empty());
    for (size_t i = 0; i < wma2.formats.size(); ++i) {
        const auto& f = wma2.formats[i];
        EXPECT_GT(f.bitRate, 1000u);
        EXPECT_EQ(f.vbr, 0u); // the encoders know no variable bit rate
        EXPECT_GE(f.sampleRate, 8000u);
        EXPECT_LE(f.sampleRate, 44100u);
        if (i > 0) {
            const auto& p = wma2.formats[i - 1];
            // Equal neighbours are allowed, since two formats may share both rates.
            EXPECT_TRUE(p.bitRate < f.bitRate || (p.bitRate == f.bitRate && p.sampleRate <= f.sampleRate));
        }
    }
    // The listed entry is copied into a CWmaCodec to reach FindDefFrmt; any index from 0 up means
    // a default was found.
    EXPECT_GE(CWmProfile::CWmaCodec(wma2).FindDefFrmt(), 0);
    std::vector<uint32_t> video;
    for (const auto& v : profile.WmvCodecs())
        video.push_back(v->fourcc);
    // Compares the order as well as the content.
    EXPECT_EQ(video, (std::vector<uint32_t> {Code("WMV2"), Code("WMV1"), Code("MP43")}));

    // With stereo off, each remaining format has to name itself mono.
    CWmProfile mono;
    ASSERT_TRUE(mono.InitCodecs(1, 0, 0));
    for (const auto& c : mono.WmaCodecs())
        for (const auto& f : c->formats)
            EXPECT_NE(f.description.find("mono"), std::string::npos) << f.description;
}

} // namespace
