/*
 * Splits H.264 buffers into NAL units and checks the result in two layouts: Annex B, where start
 * codes separate the units, and length-prefixed, where four big-endian bytes precede each one.
 * Hand-made buffers pin down offsets, sizes and the handling of damaged input, with Walk turning
 * the step-by-step iteration into a list. Layout detection and the text dump are checked on the
 * same kind of buffers. The last test encodes one real frame and compares the unit types with
 * those ffmpeg reports, so it needs an ffmpeg with libx264 on the path.
 */
#include "CodecFixtures.h"
#include "H264Frame.h"
#include "MediaTestSinks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <regex>
#include <sstream>

namespace {

using Bytes = std::vector<uint8_t>;
using NAL = CH264Frame::NAL;

// The same NAL is passed as the previous unit and as the result, so each call continues where the
// last one stopped. The end of the buffer and a damaged unit both just end the list.
std::vector<NAL> Walk(const Bytes& b, int mode, bool trim)
{
    std::vector<NAL> out;
    NAL n;
    while (CH264Frame::GetNextNal(b.data(), uint32_t(b.size()), mode, n, n, trim))
        out.push_back(n);
    return out;
}

std::vector<uint32_t> Types(const std::vector<NAL>& units)
{
    std::vector<uint32_t> t;
    for (const NAL& n : units)
        t.push_back(n.type);
    return t;
}

struct AnnexCase {
    const char* name;
    Bytes buf;
    bool trim;
    // offset, size, prefix, type of each unit
    std::vector<std::array<uint32_t, 4>> units;
};

TEST(H264Frame, AnnexBWalks)
{
    // Offsets and sizes include the prefix. In the first case the units take 6, 5 and 6 bytes and
    // so start at 0, 6 and 11. The type is the low five bits of the byte after the prefix: 0x67
    // gives 7, 0x68 gives 8 and 0x65 gives 5.
    const std::vector<AnnexCase> cases = {
        {"three units, prefixes 4 3 3", {0, 0, 0, 1, 0x67, 0xAA, 0, 0, 1, 0x68, 0xBB, 0, 0, 1, 0x65, 0xCC, 0xDD}, true,
            {{0, 6, 4, 7}, {6, 5, 3, 8}, {11, 6, 3, 5}}},
        {"a leading zero belongs to no unit", {0, 0, 0, 0, 1, 0x65, 0x11}, true, {{1, 6, 4, 5}}},
        {"trailing zeros trimmed", {0, 0, 1, 0x65, 0x11, 0, 0}, true, {{0, 5, 3, 5}}},
        {"trailing zeros kept", {0, 0, 1, 0x65, 0x11, 0, 0}, false, {{0, 7, 3, 5}}},
        {"a 0x01 as the last byte starts nothing", {0x65, 0, 0, 1}, true, {}},
        {"no start code", {0x12, 0x34, 0, 0x01, 0x56}, true, {}},
        {"empty", {}, true, {}},
    };
    for (const AnnexCase& c : cases) {
        const auto got = Walk(c.buf, CH264Frame::kAnnexB, c.trim);
        // The loop indexes both lists, so differing counts must stop the test here.
        ASSERT_EQ(got.size(), c.units.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].offset, c.units[i][0]) << c.name << " unit " << i;
            EXPECT_EQ(got[i].size, c.units[i][1]) << c.name << " unit " << i;
            EXPECT_EQ(got[i].prefix, c.units[i][2]) << c.name << " unit " << i;
            EXPECT_EQ(got[i].type, c.units[i][3]) << c.name << " unit " << i;
        }
    }
}

TEST(H264Frame, FindStartCode)
{
    uint32_t prefix = 0;
    // Of the four zeros only the last three belong to the start code, which therefore begins at
    // index 1 with a prefix of 4.
    const Bytes five = {0, 0, 0, 0, 1, 0x65};
    EXPECT_EQ(CH264Frame::FindStartCode(five.data(), uint32_t(five.size()), &prefix), 1);
    EXPECT_EQ(prefix, 4u);
    const Bytes three = {7, 0, 0, 1, 0x65};
    EXPECT_EQ(CH264Frame::FindStartCode(three.data(), uint32_t(three.size()), &prefix), 1);
    EXPECT_EQ(prefix, 3u);
    // A start code needs at least one byte after it, otherwise there is no unit to report.
    const Bytes lastByte = {0, 0, 1};
    EXPECT_EQ(CH264Frame::FindStartCode(lastByte.data(), 3, &prefix), -1);
    EXPECT_EQ(CH264Frame::FindStartCode(lastByte.data(), 1, &prefix), -1);
    EXPECT_EQ(CH264Frame::FindStartCode(nullptr, 10, &prefix), -1);
}

// The length is written most significant byte first and doesn't count its own four bytes, so a
// three-byte unit takes seven bytes.
Bytes LengthPrefixed(std::initializer_list<Bytes> units)
{
    Bytes out;
    for (const Bytes& u : units) {
        const uint32_t n = uint32_t(u.size());
        out.insert(out.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

TEST(H264Frame, LengthPrefixedWalkEndsOnBadLengths)
{
    // With their prefixes the units take 7, 6 and 8 bytes, 21 in all, so the second unit's length
    // field occupies bytes 7 to 10. The damaged copies below rely on these positions.
    const Bytes good = LengthPrefixed({{0x67, 1, 2}, {0x68, 3}, {0x65, 4, 5, 6}});
    const auto units = Walk(good, CH264Frame::kLengthPrefixed, true);
    EXPECT_EQ(Types(units), (std::vector<uint32_t> {7, 8, 5}));
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[1].offset, 7u);
    EXPECT_EQ(units[1].size, 6u);
    EXPECT_EQ(units[1].prefix, 4u);

    struct Bad {
        const char* name;
        Bytes buf;
        // Whole units the walk still returns before it meets the bad length.
        size_t unitsBefore;
    };
    Bytes topBit = good;
    topBit[7] = 0x80; // the second unit's length gains its top bit
    Bytes zero = good;
    zero[7] = zero[8] = zero[9] = zero[10] = 0;
    Bytes past = good;
    // 0x20 claims 32 bytes, but only 10 follow the length field.
    past[10] = 0x20; // the second unit claims more than the buffer holds
    // The last length still says 4 while three bytes remain, so the first two units survive.
    Bytes cut(good.begin(), good.end() - 1);
    const std::vector<Bad> bad = {
        {"top bit set", topBit, 1},
        {"zero length", zero, 1},
        {"past the end", past, 1},
        {"last unit cut short", cut, 2},
        {"first length is 0x80000000", {0x80, 0, 0, 0, 0x65, 1}, 0},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(Walk(b.buf, CH264Frame::kLengthPrefixed, true).size(), b.unitsBefore) << b.name;
}

TEST(H264Frame, DetectLayoutNeedsAnExactSum)
{
    // Nine bytes, a length of 5 and its payload, add up exactly and give 2. One byte more or less
    // breaks the sum, and the answer falls back to 1.
    const Bytes one = LengthPrefixed({{0x65, 1, 2, 3, 4}});
    EXPECT_EQ(CH264Frame::DetectLayout(one.data(), uint32_t(one.size())), 2);
    Bytes longer = one;
    longer.push_back(0);
    EXPECT_EQ(CH264Frame::DetectLayout(longer.data(), uint32_t(longer.size())), 1);
    EXPECT_EQ(CH264Frame::DetectLayout(one.data(), uint32_t(one.size() - 1)), 1);
    // Read as lengths, the first four bytes would mean a one-byte unit, but the next four,
    // 0xAA000001, run far past the end, so this can't pass for length-prefixed data.
    const Bytes annexB = {0, 0, 0, 1, 0x67, 0xAA, 0, 0, 1, 0x68, 0xBB};
    EXPECT_EQ(CH264Frame::DetectLayout(annexB.data(), uint32_t(annexB.size())), 1);
    EXPECT_EQ(CH264Frame::DetectLayout(nullptr, 0), 1);
}

TEST(H264Frame, DumpShowsGapsAndUnits)
{
    // The extra leading zero belongs to no unit and gets a line of its own. The remaining seven
    // bytes are one unit, its prefix set apart by a wider space.
    const Bytes b = {0, 0, 0, 0, 1, 0x65, 0x11, 0x22};
    LinesSink sink;
    CH264Frame::DumpNals(b.data(), uint32_t(b.size()), &sink);
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_EQ(sink.lines[0], "NoNAL sz    1: 00");
    EXPECT_EQ(sink.lines[1], "NAL 0 sz    7: 00 00 00 01  65 11 22");

    // The dump trims trailing zeros from the unit and reports them as a gap, so 5 + 2 bytes
    // account for the whole buffer.
    const Bytes tail = {0, 0, 1, 0x65, 0x11, 0, 0};
    sink.lines.clear();
    CH264Frame::DumpNals(tail.data(), uint32_t(tail.size()), &sink);
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_EQ(sink.lines[1], "NoNAL sz    2: 00 00");
}

// The NAL unit types ffmpeg's own parser reports for the access unit of its packet.
std::vector<uint32_t> FfmpegNalTypes(const std::string& file)
{
    std::vector<uint32_t> types;
    // The trace_headers filter writes to ffmpeg's log on standard error, hence the redirection
    // into the pipe.
    const std::string cmd = "ffmpeg -hide_banner -i '" + file + "' -c copy -bsf:v trace_headers -f null - 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return types;
    std::ostringstream all;
    char line[512];
    // A long log line arrives in several pieces; joining them first keeps the pattern below from
    // missing a split match.
    while (fgets(line, sizeof line, p))
        all << line;
    pclose(p);
    const std::string text = all.str();
    // Headers traced before the first packet, such as parameter sets stored in the MP4 header,
    // aren't part of the access unit and must not be counted.
    const size_t packet = text.find("Packet:");
    if (packet == std::string::npos)
        return types;
    // The log shows the field's bits and then its decimal value; only the value is captured.
    const std::regex unit(R"(nal_unit_type\s+[01]+ = (\d+))");
    const std::string after = text.substr(packet);
    for (std::sregex_iterator it(after.begin(), after.end(), unit), end; it != end; ++it)
        types.push_back(uint32_t(std::stoul((*it)[1])));
    return types;
}

TEST(H264Frame, AgreesWithFfmpegOnX264AccessUnits)
{
    codecfx::FixtureDir dir;
    const std::string annexB = dir.File("frame.h264"), mp4 = dir.File("frame.mp4"), lp = dir.File("frame.bin");
    // A single frame makes each output file hold just one access unit.
    const std::string src = "ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc=size=64x48:rate=5 -frames:v 1 "
                            "-c:v libx264 -y ";
    ASSERT_TRUE(codecfx::Run(src + "-f h264 '" + annexB + "'"));
    ASSERT_TRUE(codecfx::Run(src + "-f mp4 '" + mp4 + "'"));
    // Copying to the data format writes the packet as the MP4 stores it, with length prefixes and
    // no container around it.
    ASSERT_TRUE(
        codecfx::Run("ffmpeg -hide_banner -loglevel error -i '" + mp4 + "' -map 0:v -c copy -f data -y '" + lp + "'"));

    const Bytes a = codecfx::ReadAll(annexB);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(CH264Frame::DetectLayout(a.data(), uint32_t(a.size())), 1);
    const auto annexUnits = Walk(a, CH264Frame::kAnnexB, true);
    const auto annexWant = FfmpegNalTypes(annexB);
    ASSERT_FALSE(annexWant.empty());
    EXPECT_EQ(Types(annexUnits), annexWant);
    EXPECT_EQ(annexUnits.front().type, 7u); // the parameter sets lead a key frame
    // The walk trims trailing zeros, so this also shows that the last unit ends in a non-zero byte
    // at the very end of the file.
    EXPECT_EQ(annexUnits.back().offset + annexUnits.back().size, a.size());

    const Bytes l = codecfx::ReadAll(lp);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(CH264Frame::DetectLayout(l.data(), uint32_t(l.size())), 2);
    const auto lpUnits = Walk(l, CH264Frame::kLengthPrefixed, true);
    EXPECT_EQ(Types(lpUnits), FfmpegNalTypes(mp4));
    // Sizes include the prefixes, so units without gaps must add up to the whole file.
    uint64_t sum = 0;
    for (const NAL& n : lpUnits)
        sum += n.size;
    EXPECT_EQ(sum, l.size());
}

} // namespace
