// The native-information file: a feed of own data and frames, placed in a made-up MP4 media
// data stream the way the MP4 assembly places them, must rebuild the source byte for byte;
// the foot's layout and index by table length; the failures of a broken feed.
#include "Mp4HvkNWr.h"
#include "OneErrInfo.h"

#include "Tarnlib/Include/Files/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

using Bytes = std::vector<uint8_t>;

uint64_t Le(const Bytes& b, size_t o, int n)
{
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | b[o + size_t(i)];
    return v;
}

Bytes ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    Bytes b(size_t(f.tellg()));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(b.data()), std::streamsize(b.size()));
    return b;
}

// What a reader of the file sees.
struct Parsed {
    uint64_t footSize = 0, srcLength = 0, mp4Length = 0, mdatOffset = 0;
    uint32_t srcValue = 0, block = 0;
    Bytes own;
    std::vector<uint32_t> entries;
    std::vector<CHvNTInd::Rec> index;
};

Parsed Parse(const Bytes& f)
{
    Parsed p;
    EXPECT_EQ(0, std::memcmp(f.data(), "HVKN_HeB", 8));
    EXPECT_EQ(24u, Le(f, 8, 4));
    EXPECT_EQ(0, std::memcmp(f.data() + 16, "HVKN_HeE", 8));
    const size_t ft = f.size() - 68;
    EXPECT_EQ(0, std::memcmp(f.data() + ft + 60, "HVKN_FoE", 8));
    p.srcValue = uint32_t(Le(f, ft, 4));
    p.srcLength = Le(f, ft + 4, 8);
    p.mp4Length = Le(f, ft + 12, 8);
    p.mdatOffset = Le(f, ft + 20, 8);
    const uint32_t n = uint32_t(Le(f, ft + 28, 4)), m = uint32_t(Le(f, ft + 36, 4));
    EXPECT_EQ(4u, Le(f, ft + 32, 4));
    EXPECT_EQ(24u, Le(f, ft + 40, 4));
    p.block = uint32_t(Le(f, ft + 44, 4));
    EXPECT_EQ(1u, Le(f, ft + 48, 4));
    p.footSize = Le(f, ft + 52, 8);
    const size_t fb = f.size() - size_t(p.footSize);
    EXPECT_EQ(0, std::memcmp(f.data() + fb, "HVKN_FoB", 8));
    EXPECT_EQ(p.footSize, Le(f, fb + 8, 8));
    p.own.assign(f.begin() + 24, f.begin() + ptrdiff_t(fb));
    for (uint32_t i = 0; i < n; ++i)
        p.entries.push_back(uint32_t(Le(f, fb + 16 + 4 * i, 4)));
    for (uint32_t k = 0; k < m; ++k) {
        const size_t o = fb + 16 + 4 * n + 24 * k;
        p.index.push_back({Le(f, o, 8), Le(f, o + 8, 8), Le(f, o + 16, 8)});
    }
    return p;
}

// The recording put back together from the two files; sums before every entry kept for the
// index check.
Bytes Rebuild(const Parsed& p, const Bytes& media, std::vector<CHvNTInd::Rec>* sums = nullptr)
{
    Bytes out;
    CHvNTInd::Rec c;
    for (uint32_t e : p.entries) {
        if (sums)
            sums->push_back(c);
        const uint32_t n = e & 0xFFFFFF;
        switch (e >> 24) {
        case 0x01:
            out.insert(out.end(), p.own.begin() + ptrdiff_t(c.own), p.own.begin() + ptrdiff_t(c.own + n));
            c.own += n, c.out += n;
            break;
        case 0x00:
            out.insert(out.end(), media.begin() + ptrdiff_t(c.media), media.begin() + ptrdiff_t(c.media + n));
            c.media += n, c.out += n;
            break;
        case 0x40: c.media += n; break;
        default: ADD_FAILURE() << "entry " << std::hex << e;
        }
    }
    if (sums)
        sums->push_back(c);
    return out;
}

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
