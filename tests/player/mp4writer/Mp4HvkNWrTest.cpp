// The native-information file: a feed of own data and frames, placed in a made-up MP4 media
// data stream the way the MP4 assembly places them, must rebuild the source byte for byte;
// the foot's layout and index by table length; the failures of a broken feed.
#include "Mp4HvkNWr.h"
#include "OneErrInfo.h"

#include "Tarnlib/Include/Files/TempDir.h"
#include "player/mp4writer/HvknReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

using hvkntest::Bytes;
using hvkntest::Parse;
using hvkntest::Parsed;
using hvkntest::ReadAll;
using hvkntest::Rebuild;

// An Annex B frame: units of the given payload sizes, each with a 3- or 4-byte start code.
Bytes Frame(const std::vector<std::pair<int, uint32_t>>& units, uint8_t seed)
{
    Bytes f;
    for (auto [prefix, payload] : units) {
        f.insert(f.end(), size_t(prefix - 1), 0);
        f.push_back(1);
        for (uint32_t i = 0; i < payload; ++i)
            f.push_back(uint8_t(i == 0 ? 0x65 : (seed + i) % 251 + 2)); // no start code inside
    }
    return f;
}

// The writer and a made-up MP4 media data stream, as the export and the MP4 assembly drive
// them.
struct Feed {
    TempDir dir;
    COneErrInfo err;
    Mp4HvkNWr w {&err};
    Exp::SrcCadrList list;
    const Exp::SrcCadrList* lists[1] = {&list};
    Bytes source, media;
    std::vector<Bytes> frames;

    Feed()
    {
        EXPECT_TRUE(w.Open(dir.Path("a.hvkn"), 3, 12345));
        w.SetSources(lists, 1);
    }
    void Own(const Bytes& b)
    {
        ASSERT_TRUE(w.WriteOwnData(b.data(), uint32_t(b.size())));
        source.insert(source.end(), b.begin(), b.end());
    }
    void Video(const Bytes& f)
    {
        list.push_back({});
        list.back().size = uint32_t(f.size());
        ASSERT_TRUE(w.WriteFrame(0, int(list.size() - 1), f.data(), uint32_t(f.size()))) << err.GetText();
        source.insert(source.end(), f.begin(), f.end());
        frames.push_back(f);
    }
    // Every frame placed, with other tracks' bytes before each sample.
    void Place(size_t otherBytes = 7)
    {
        for (const Bytes& f : frames) {
            int stream = 5;
            ASSERT_NE(nullptr, w.NextFrame(&stream));
            EXPECT_EQ(0, stream);
            media.insert(media.end(), otherBytes, 0xAA);
            std::vector<CH264Frame::NAL> nals;
            CH264Frame::NAL n;
            Bytes sample;
            while (CH264Frame::GetNextNal(f.data(), uint32_t(f.size()), CH264Frame::kAnnexB, n, n, false)) {
                nals.push_back(n);
                const uint32_t len = n.size - n.prefix;
                for (int s = 3; s >= 0; --s)
                    sample.push_back(uint8_t(len >> (8 * s)));
                sample.insert(sample.end(), f.begin() + n.offset + n.prefix, f.begin() + n.offset + n.size);
            }
            const uint64_t pos = media.size();
            media.insert(media.end(), sample.begin(), sample.end());
            ASSERT_TRUE(w.MatchFrame(sample.data(), uint32_t(sample.size()), pos, nals)) << err.GetText();
        }
        EXPECT_EQ(nullptr, w.NextFrame(nullptr));
    }
    Parsed Finish()
    {
        uint64_t len = 0, foot = 0;
        EXPECT_TRUE(w.Finish(media.size() + 40, 40, &len, &foot)) << err.GetText();
        const Bytes f = ReadAll(dir.Path("a.hvkn"));
        EXPECT_EQ(f.size(), len);
        Parsed p = Parse(f);
        EXPECT_EQ(foot, p.footSize);
        return p;
    }
};

TEST(Mp4HvkNWr, RebuildsTheSourceByteForByte)
{
    Feed t;
    t.Own(Bytes(50, 0x11));
    t.Video(Frame({{4, 9}, {4, 4}, {3, 300}}, 1));          // small parameter sets, then a slice
    t.Video(Frame({{3, 200}}, 2));                          // one large unit
    t.Video(Frame({{4, 15}, {3, 10}}, 3));                  // only small units
    t.Own(Bytes(20, 0x22));                                 // own data between frames
    t.Video(Frame({{4, 16}, {3, 5}, {4, 120}, {3, 2}}, 4)); // large, small, large, small
    t.Video(Frame({{3, 40}, {3, 41}}, 5));                  // two large units in a row
    t.Own(Bytes(3, 0x33));
    t.Place();
    const Parsed p = t.Finish();
    EXPECT_EQ(3u, p.srcValue);
    EXPECT_EQ(12345u, p.srcLength);
    EXPECT_EQ(t.media.size() + 40, p.mp4Length);
    EXPECT_EQ(40u, p.mdatOffset);
    EXPECT_EQ(t.source, Rebuild(p, t.media));
}

// Table length -> file layout: the index holds record 0 alone up to one block, then one record
// per complete block; the foot pads to 8 bytes.
TEST(Mp4HvkNWr, FootAndIndexByTableLength)
{
    struct Case {
        size_t entries, records;
    } const cases[] = {{0, 1}, {1, 1}, {256, 1}, {257, 2}, {512, 3}, {770, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        Feed t;
        // Frames of one large unit make three entries each (own start code, skip, media); a
        // trailing small unit adds two, trailing own data one.
        const size_t frames = c.entries / 3, rest = c.entries % 3;
        for (size_t i = 0; i < frames; ++i)
            t.Video(rest == 2 && i + 1 == frames ? Frame({{4, 20}, {3, 2}}, uint8_t(i)) : Frame({{4, 20}}, uint8_t(i)));
        if (rest == 1)
            t.Own(Bytes(5, 0x44));
        t.Place();
        const Parsed p = t.Finish();
        ASSERT_EQ(c.entries, p.entries.size());
        EXPECT_EQ(256u, p.block);
        ASSERT_EQ(c.records, p.index.size());
        std::vector<CHvNTInd::Rec> sums;
        EXPECT_EQ(t.source, Rebuild(p, t.media, &sums));
        for (size_t k = 0; k < p.index.size(); ++k) {
            EXPECT_EQ(sums[k * p.block].out, p.index[k].out) << k;
            EXPECT_EQ(sums[k * p.block].own, p.index[k].own) << k;
            EXPECT_EQ(sums[k * p.block].media, p.index[k].media) << k;
        }
        const uint64_t a = 4 * (c.entries + 6 * c.records);
        EXPECT_EQ(a + a % 8 + 84, p.footSize);
        if (c.entries == 0) {
            EXPECT_EQ(108u, p.footSize);
            EXPECT_EQ(132u, ReadAll(t.dir.Path("a.hvkn")).size());
        }
    }
}

TEST(Mp4HvkNWr, LongRunsSplitAtTheLongestEntry)
{
    Feed t;
    t.Own(Bytes(0xFFFFFF + 10, 0x55));
    t.Video(Frame({{4, 30}}, 1));
    t.Place(0x1000005); // other tracks' bytes longer than one skip entry
    const Parsed p = t.Finish();
    const std::vector<uint32_t> want = {0x01FFFFFF, 0x0100000E, 0x40FFFFFF, 0x40000006 + 4, 30};
    EXPECT_EQ(want, p.entries);
    EXPECT_EQ(t.source, Rebuild(p, t.media));
}

TEST(Mp4HvkNWr, BrokenFeedsFail)
{
    {
        SCOPED_TRACE("a frame never placed");
        Feed t;
        t.Video(Frame({{4, 20}}, 1));
        EXPECT_FALSE(t.w.Finish(0, 0));
        EXPECT_EQ(2u, t.err.GetCode());
        EXPECT_NE(std::string::npos, t.err.GetErrText().find("hvkn"));
        EXPECT_NE(std::string::npos, t.err.GetText().find("data=0x80000000"));
    }
    {
        SCOPED_TRACE("bytes before the first start code");
        Feed t;
        Bytes f = Frame({{4, 20}}, 1);
        f.insert(f.begin(), 0x77);
        EXPECT_FALSE(t.w.WriteFrame(0, 0, f.data(), uint32_t(f.size())));
        EXPECT_EQ(13u, t.err.GetCode());
    }
    {
        SCOPED_TRACE("a sample whose units disagree with the frame");
        Feed t;
        t.Video(Frame({{4, 20}}, 1));
        ASSERT_NE(nullptr, t.w.NextFrame(nullptr));
        const Bytes sample(30, 1);
        const std::vector<CH264Frame::NAL> nals = {{0, 25, 4, 5}};
        EXPECT_FALSE(t.w.MatchFrame(sample.data(), 30, 0, nals));
        EXPECT_EQ(13u, t.err.GetCode());
    }
    {
        SCOPED_TRACE("placing without a frame taken, and a mark past the lists");
        Feed t;
        const Bytes sample(30, 1);
        EXPECT_FALSE(t.w.MatchFrame(sample.data(), 30, 0, {{0, 24, 4, 5}}));
        Bytes f = Frame({{4, 20}}, 1);
        ASSERT_TRUE(t.w.WriteFrame(0, 9, f.data(), uint32_t(f.size())));
        int stream = 0;
        EXPECT_EQ(nullptr, t.w.NextFrame(&stream));
        EXPECT_EQ(-1, stream);
    }
    {
        SCOPED_TRACE("no file open");
        COneErrInfo err;
        Mp4HvkNWr w(&err);
        const uint8_t b[4] = {0, 0, 1, 9};
        EXPECT_FALSE(w.WriteOwnData(b, 4));
        EXPECT_FALSE(w.WriteFrame(0, 0, b, 4));
        EXPECT_FALSE(w.Finish(0, 0));
        EXPECT_FALSE(err.IsError());
    }
}

} // namespace
