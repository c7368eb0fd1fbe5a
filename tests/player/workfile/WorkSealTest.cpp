/*
 * Checks that CSealWalk seals and unseals parts of a recorded stream in place, using a byte vector
 * as the storage. Stream builds a small recording and notes the offsets of its parts, SealMemStore
 * holds a copy for the walk to change, and the untouched original serves for comparison. Expected
 * cipher bytes come from running CryptData_CryptOnceInPlace on copied clear bytes. The walk
 * carries a running checksum, so tests that compare it first seed it with SetDataChecksum, then
 * match it against a sum over the whole buffer.
 */
#include "CryptData.h"
#include "MessError.h"
#include "WorkSeal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string kKey = "SEALKEY-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghij";

struct SealMemStore : ISealStore {
    std::vector<uint8_t> b;
    bool ReadAt(uint64_t pos, uint8_t* p, size_t n) override
    {
        if (pos + n > b.size())
            return false;
        std::memcpy(p, b.data() + pos, n);
        return true;
    }
    bool WriteAt(uint64_t pos, const uint8_t* p, size_t n) override
    {
        // The vector is never grown here, so a walk that needed extra room would fail instead of
        // silently lengthening the data.
        if (pos + n > b.size())
            return false;
        std::memcpy(b.data() + pos, p, n);
        return true;
    }
};

void Put(std::vector<uint8_t>& v, const char* tag)
{
    // Copies exactly eight characters without the terminator, so a tag must be at least that long.
    v.insert(v.end(), tag, tag + 8);
}
void SealPut32(std::vector<uint8_t>& v, uint32_t x)
{
    // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}
void SealPut64(std::vector<uint8_t>& v, uint64_t x)
{
    SealPut32(v, uint32_t(x));
    SealPut32(v, uint32_t(x >> 32));
}
void Frames(std::vector<uint8_t>& v, int n)
{
    // The value follows the position in the buffer, so neighbouring bytes differ and a shifted or
    // swapped frame shows up. The bytes climb by one from 0x10 to 0xD7 and then wrap, so they
    // cannot spell a marker by chance.
    for (int i = 0; i < n * 4; ++i)
        v.push_back(uint8_t(0x10 + (v.size() % 200)));
}

// A stream of version 21.00 with 4-byte frames: clear audio, a marker pair, audio, a video
// frame, a description start, an attachment, audio, the closing pair, audio, "data#end".
struct Stream {
    std::vector<uint8_t> b;
    // Offsets into b. The sealable range is [start, end): start follows the opening pair and end
    // is the first byte of the closing pair. dataEnd is where "data#end" begins.
    uint64_t start = 0, end = 0, cadr = 0, attx = 0, dataEnd = 0;
    // With the defaults, start is 144, cadr 184, attx 267, end 365 and dataEnd 461.
    Stream(int before = 32, int after = 20)
    {
        Frames(b, before);
        Put(b, "audi#mrk");
        Put(b, "audi#mrk");
        start = b.size();
        Frames(b, 10);
        cadr = b.size();
        Put(b, "cadr#bgn");
        // Length of the whole record: 29 bytes before the payload (20 header, 5 description, 4
        // size), 30 of payload and the 8-byte closing tag, 67 in all.
        SealPut32(b, 29 + 8 + 30);
        b.resize(b.size() + 8, 0xAA);             // rest of the 20-byte header
        const uint8_t descr[5] = {1, 0, 0, 0, 0}; // key frame, clear, stream 0
        b.insert(b.end(), descr, descr + 5);
        SealPut32(b, 30);
        for (int i = 0; i < 30; ++i)
            b.push_back(uint8_t(i));
        Put(b, "cadr#end");
        Put(b, "ptch#str");
        SealPut32(b, 4);
        SealPut32(b, 0x01020304);
        attx = b.size();
        Put(b, "attx#bgn");
        // Whole record again: 12 info bytes, 10 data bytes and 36 for two tags, two copies of this
        // total and the info length, giving 58.
        SealPut64(b, 12 + 36 + 10);
        SealPut32(b, 12);
        SealPut32(b, 0);
        SealPut64(b, 10);
        for (int i = 0; i < 10; ++i)
            b.push_back(uint8_t('a' + i));
        SealPut64(b, 12 + 36 + 10);
        Put(b, "attx#end");
        Frames(b, 10);
        end = b.size();
        Put(b, "audi#mrk");
        Put(b, "audi#mrk");
        Frames(b, after);
        dataEnd = b.size();
        Put(b, "data#end");
    }
};

// The outer list holds segments and the inner one the ranges of a segment, so {{{a, b, 1}}} is one
// segment with one range.
std::vector<SealSegment> Plan(std::initializer_list<std::initializer_list<SealRange>> segs)
{
    std::vector<SealSegment> out;
    for (const auto& ranges : segs) {
        SealSegment seg;
        seg.Ranges.assign(ranges.begin(), ranges.end());
        out.push_back(seg);
    }
    return out;
}

SealWalkPrm Prm(const Stream& s)
{
    return {2100, 4, true, s.dataEnd, true, {}};
}
uint32_t Sum(const std::vector<uint8_t>& b)
{
    return CalcChecksum(b.data(), uint32_t(b.size()), 12);
}

TEST(WorkSeal, SealThenUnsealRestoresEveryByteAndTheChecksum)
{
    Stream s;
    SealMemStore m;
    m.b = s.b;
    CMessError err;
    CSealWalk w(m, Prm(s), kKey, &err);
    w.SetDataChecksum(Sum(m.b));
    ASSERT_EQ(w.Run(Plan({{{s.start, s.end, 1}}}), {}, {}), 1) << err.GetText();
    EXPECT_EQ(w.DataChecksum(), Sum(m.b));
    // Outside the range and the markers nothing moved.
    EXPECT_TRUE(std::equal(s.b.begin(), s.b.begin() + s.start - 8, m.b.begin()));
    // Only the marker touching the range changes: the second of the opening pair and the first of
    // the closing pair.
    EXPECT_EQ(std::string(m.b.begin() + s.start - 16, m.b.begin() + s.start), "audi#mrkaudi#crp");
    EXPECT_EQ(std::string(m.b.begin() + s.end, m.b.begin() + s.end + 16), "audi#crpaudi#mrk");
    EXPECT_TRUE(std::equal(s.b.begin() + s.end + 8, s.b.end(), m.b.begin() + s.end + 8));
    // Audio frames enciphered one by one, the video payload as one unit, its sealed flag set.
    std::vector<uint8_t> frame(s.b.begin() + s.start, s.b.begin() + s.start + 4);
    CryptData_CryptOnceInPlace(kKey, frame.data(), 4);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), m.b.begin() + s.start));
    std::vector<uint8_t> payload(s.b.begin() + s.cadr + 29, s.b.begin() + s.cadr + 59);
    CryptData_CryptOnceInPlace(kKey, payload.data(), 30);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), m.b.begin() + s.cadr + 29));
    EXPECT_EQ(m.b[s.cadr + 21], 1);
    // The key frame byte sits right before the sealed flag and must keep its value.
    EXPECT_EQ(m.b[s.cadr + 20], 1);
    // The attachment is sealed by its own pass only.
    EXPECT_TRUE(std::equal(s.b.begin() + s.attx, s.b.begin() + s.attx + 58, m.b.begin() + s.attx));

    // A last value of 0 unseals. The same offsets still apply because sealing changes no lengths,
    // and the walk goes on from the checksum the first run left.
    ASSERT_EQ(w.Run(Plan({{{s.start, s.end, 0}}}), {}, {}), 1) << err.GetText();
    EXPECT_EQ(m.b, s.b);
    EXPECT_EQ(w.DataChecksum(), Sum(s.b));
}

TEST(WorkSeal, RangesAtTheEdgesOfTheData)
{
    // Range starts right after a pair at data position 0 (look-behind 16 reaches back to it),
    // and one ending 8 bytes before the data end (look-ahead 8).
    for (int after : {2, 0}) {
        std::vector<uint8_t> b;
        Put(b, "audi#mrk");
        Put(b, "audi#mrk");
        Frames(b, 6);
        // The six frames fill bytes 16 to 39, so end is 40 and the closing pair stops at 56. The
        // data then ends at 64 with two trailing frames, or at 56 with none.
        uint64_t end = b.size();
        Put(b, "audi#mrk");
        Put(b, "audi#mrk");
        Frames(b, after);
        SealMemStore m;
        m.b = b;
        CMessError err;
        CSealWalk w(m, {2100, 4, false, b.size(), true, {}}, kKey, &err);
        w.SetDataChecksum(Sum(b));
        ASSERT_EQ(w.Run(Plan({{{16, end, 1}}}), {}, {}), 1) << err.GetText();
        EXPECT_EQ(std::string(m.b.begin(), m.b.begin() + 16), "audi#mrkaudi#crp");
        EXPECT_EQ(std::string(m.b.begin() + end, m.b.begin() + end + 16), "audi#crpaudi#mrk") << after;
        EXPECT_NE(std::vector<uint8_t>(m.b.begin() + 16, m.b.begin() + end),
            std::vector<uint8_t>(b.begin() + 16, b.begin() + end));
        EXPECT_EQ(w.DataChecksum(), Sum(m.b));
        ASSERT_EQ(w.Run(Plan({{{16, end, 0}}}), {}, {}), 1);
        EXPECT_EQ(m.b, b);
    }
}

TEST(WorkSeal, CancellingBetweenSegmentsKeepsTheFinishedOnesSaved)
{
    Stream s;
    SealMemStore m;
    m.b = s.b;
    CMessError err;
    CSealWalk w(m, Prm(s), kKey, &err);
    w.SetDataChecksum(Sum(m.b));
    std::vector<std::vector<uint8_t>> saved;
    int asks = 0;
    // The first question is answered no and the second yes, so the first segment completes and the
    // second is never started.
    auto cancel = [&] { return ++asks > 1; };
    auto save = [&](size_t) {
        saved.push_back(m.b);
        return true;
    };
    const uint64_t mid = s.start + 40; // the ten frames before the video record
    EXPECT_EQ(w.Run(Plan({{{s.start, mid, 1}}, {{s.cadr, s.end, 1}}}), cancel, save), 0);
    ASSERT_EQ(saved.size(), 1u);
    // The copy taken in the save callback equals the final bytes, which shows that nothing was
    // written after the save.
    EXPECT_EQ(saved[0], m.b);
    EXPECT_NE(std::vector<uint8_t>(m.b.begin() + s.start, m.b.begin() + mid),
        std::vector<uint8_t>(s.b.begin() + s.start, s.b.begin() + mid));
    // mid equals cadr, so everything from the video record on, closing pair included, must still
    // be clear.
    EXPECT_TRUE(std::equal(s.b.begin() + s.cadr, s.b.end(), m.b.begin() + s.cadr));
    EXPECT_EQ(w.DataChecksum(), Sum(m.b));
}

TEST(WorkSeal, AnEarlierShortReadElsewhereDoesNotFailARangeWithoutOpeningPair)
{
    // The error object is shared: a short read recorded before (by another reader) is no
    // failure of this walk.
    Stream s;
    SealMemStore m;
    m.b = s.b;
    CMessError err;
    err.SetError("TESTSITE", 30);
    CSealWalk w(m, Prm(s), kKey, &err);
    w.SetDataChecksum(Sum(m.b));
    // Five frames into the ten, at 164. The opening pair at 128 is out of reach and has to stay as
    // it was.
    const uint64_t mid = s.start + 20; // inside the audio, no pair near it
    ASSERT_EQ(w.Run(Plan({{{mid, s.end, 1}}}), {}, {}), 1) << err.GetText();
    EXPECT_TRUE(std::equal(s.b.begin(), s.b.begin() + mid, m.b.begin()));
    EXPECT_EQ(std::string(m.b.begin() + s.end, m.b.begin() + s.end + 8), "audi#crp");
    EXPECT_EQ(w.DataChecksum(), Sum(m.b));
}

TEST(WorkSeal, LockedRecordingFailsWithoutChangingAnything)
{
    Stream s;
    SealMemStore m;
    m.b = s.b;
    CMessError err;
    CSealWalk w(m, Prm(s), "", &err);
    // Failure is -1, distinct from the 0 that a cancelled run returns.
    EXPECT_EQ(w.Run(Plan({{{s.start, s.end, 1}}}), {}, {}), -1);
    EXPECT_TRUE(err.IsError());
    EXPECT_EQ(m.b, s.b);
    EXPECT_FALSE(w.CryptAttachment(s.attx, true));
}

TEST(WorkSeal, AttachmentSealedInPlaceAndBadRecordsRefused)
{
    Stream s;
    SealMemStore m;
    m.b = s.b;
    CMessError err;
    CSealWalk w(m, Prm(s), kKey, &err);
    w.SetDataChecksum(Sum(m.b));
    ASSERT_TRUE(w.CryptAttachment(s.attx, true));
    // The flags are stored low byte first, so the sealed bit, value 2, is in the first of their
    // four bytes.
    EXPECT_EQ(m.b[s.attx + 20] & 2, 2);
    // Data starts 32 bytes in: tag 8, total 8, info length 4, flags 4, data length 8. Its ten
    // bytes are enciphered as one unit.
    std::vector<uint8_t> data(s.b.begin() + s.attx + 32, s.b.begin() + s.attx + 42);
    CryptData_CryptOnceInPlace(kKey, data.data(), 10);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), m.b.begin() + s.attx + 32));
    EXPECT_EQ(w.DataChecksum(), Sum(m.b));
    ASSERT_TRUE(w.CryptAttachment(s.attx, false));
    EXPECT_EQ(m.b, s.b);

    // Already in the wanted state: nothing rewritten, the state is reported.
    err.Clear();
    EXPECT_TRUE(w.CryptAttachment(s.attx, false));
    // Code 13 accompanies a true result here and a false one for the damaged records below, so the
    // return value is what tells the two apart.
    EXPECT_EQ(err.GetCode(), 13u);
    EXPECT_EQ(m.b, s.b);

    struct Bad {
        size_t at;
        // Each case overwrites one byte. For example, 99 replaces the low byte of the total 58,
        // which then disagrees with the copy after the data.
        uint8_t value;
    } bad[] = {{0, 'x'}, {8, 99}, {16, 13}}; // tag, total length, info length
    for (const Bad& c : bad) {
        SealMemStore mb;
        mb.b = s.b;
        mb.b[s.attx + c.at] = c.value;
        CMessError e;
        CSealWalk wb(mb, Prm(s), kKey, &e);
        EXPECT_FALSE(wb.CryptAttachment(s.attx, true)) << c.at;
        EXPECT_EQ(e.GetCode(), 13u) << c.at;
    }
}

} // namespace
