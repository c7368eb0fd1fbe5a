// The chunk records against their own readers: version gates, length checks on damaged bytes,
// the cut-area text, the in-band walk over every record kind, and the footer reader's lock
// outcomes with a second descriptor standing for the recorder.
#include "FooterRead.h"
#include "HvkBase.h"
#include "HvkBytes.h"
#include "HvkInBand.h"
#include "HvkTestFile.h"
#include "OneErrInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using hvktest::Bytes;

namespace {

using hvktest::FooterRead;

// Writers and readers below share these values, so a position that is converted with them on the
// way out is converted back with the same figures.
const HvkWaveFields kWave {8000, 16000, 2};

} // namespace

TEST(HvkTablChunk, XmlAndBinaryForms)
{
    structHvkTabl t;
    t.nAudioLen = 48000;
    t.nPosStep = 300;
    t.items = {{0, 0}, {300000, 4800000}};
    std::vector<uint8_t> x;
    COneErrInfo err;
    ASSERT_TRUE(CHvkTabl::BuildChunk(t, x, &err));
    structHvkTabl r;
    // The three null pointers are the outputs for the extra values of the old binary form, which a
    // caller may leave out.
    ASSERT_TRUE(CHvkTabl::ReadChunk(2100, 2, x.data(), x.size(), &r, nullptr, nullptr, nullptr, &err));
    EXPECT_EQ(r, t);
    // Binary below 20.00: the length is stored per all channels; the step keeps 8 bits.
    std::vector<uint8_t> b;
    size_t tailPos = 0;
    // Returns in tailPos where the tail value lies, so that it can be filled in once it is known.
    // Here 33 is patched in afterwards and must come back as tl.
    CHvkTabl::BuildOldChunk(1900, 2, t, 11, 22, b, &tailPos);
    // The body begins at byte 12, after an eight-byte tag and a four-byte length. With two
    // channels 48000 is stored as 96000, and the reader divides by the same count again.
    EXPECT_EQ(HvkLe::U64(b.data() + 12), 96000u);
    HvkLe::PutU32(b.data() + tailPos, 33);
    uint32_t h = 0, d = 0, tl = 0;
    ASSERT_TRUE(CHvkTabl::ReadChunk(1900, 2, b.data(), b.size(), &r, &h, &d, &tl, &err));
    EXPECT_EQ(r.nAudioLen, 48000u);
    // The step of 300 keeps its low byte, 44. The test expects this loss and does not treat it as
    // damage.
    EXPECT_EQ(r.nPosStep, 300u % 256);
    EXPECT_EQ(r.items, t.items);
    EXPECT_EQ(h, 11u);
    EXPECT_EQ(d, 22u);
    EXPECT_EQ(tl, 33u);
    // Masking changes the bytes in place. The chunk must stay readable afterwards, with the head
    // value still 11 and the tail value now 0.
    MaskSignEntries(b.data(), b.size(), 4);
    ASSERT_TRUE(CHvkTabl::ReadChunk(1900, 2, b.data(), b.size(), &r, &h, &d, &tl, &err));
    EXPECT_EQ(h, 11u);
    EXPECT_EQ(tl, 0u);
}

// Every length check of the readers, each on the smallest damage that trips it.
TEST(HvkRecords, DamagedChunksFail)
{
    // The expected code is part of each case, since the readers report different numbers: 0 for
    // the table, 13 for the history and 9 for the others. Each function makes its own target
    // object, so no case sees the remains of another.
    struct Case {
        const char* what;
        std::function<bool(COneErrInfo*)> read;
        uint32_t code;
    };
    // Eight bytes hold the length and nothing else, so the step byte is missing. The next body has
    // the ninth byte, but a step of 0 cannot divide anything and is refused as well.
    const Bytes tablShort = hvktest::Chunk("tabl", Bytes(8, 0));
    const Bytes tablStep0 = hvktest::Chunk("tabl", Bytes(9, 0));
    // Numbers are little-endian. The data length says 9 with one byte left; in the next body the
    // data fits with length 1, but the tail then claims 5 and has one.
    Bytes signD = hvktest::Chunk("sign", Bytes {1, 0, 0, 0, 9, 0, 0, 0, 1});
    Bytes signT = hvktest::Chunk("sign", Bytes {1, 0, 0, 0, 1, 0, 0, 0, 7, 5, 0, 0, 0, 1});
    // The item claims 50 bytes and five follow. The history entry below claims 99 and has two, and
    // bistNum ends inside its first number.
    Bytes ptci = hvktest::Chunk("ptci", Bytes {50, 0, 0, 0, '<', 'a', '/', '>', 0});
    Bytes bist = hvktest::Chunk("bist", Bytes {0, 0, 0, 0, 99, 0, 0, 0, 1, 2});
    Bytes bistNum = hvktest::Chunk("bist", Bytes {0, 0});
    // Empty bodies: the framing alone takes 8 + 4 + 8 = 20 bytes, which is the size named in the
    // cases.
    Bytes mark20 = hvktest::Chunk("mark", Bytes {});
    Bytes rinf20 = hvktest::Chunk("rinf", Bytes {});
    HvkEditorInfo ed;
    const Case cases[] = {
        {"tabl without step",
            [&](COneErrInfo* e) {
                structHvkTabl t;
                return CHvkTabl::ReadChunk(
                    1900, 1, tablShort.data(), tablShort.size(), &t, nullptr, nullptr, nullptr, e);
            },
            0},
        {"tabl step 0",
            [&](COneErrInfo* e) {
                structHvkTabl t;
                return CHvkTabl::ReadChunk(
                    1900, 1, tablStep0.data(), tablStep0.size(), &t, nullptr, nullptr, nullptr, e);
            },
            0},
        {"sign data past end",
            [&](COneErrInfo* e) {
                CHvkSign s;
                return s.ReadChunkV(1900, signD.data(), signD.size(), e);
            },
            9},
        {"sign tail past end",
            [&](COneErrInfo* e) {
                CHvkSign s;
                return s.ReadChunkV(1900, signT.data(), signT.size(), e);
            },
            9},
        {"ptci item past end",
            [&](COneErrInfo* e) {
                HvkPtcList l;
                return CHvkPtc::ReadChunk(2000, kWave, ptci.data(), ptci.size(), l, e);
            },
            9},
        {"bist entry past end",
            [&](COneErrInfo* e) {
                CHvkBIst h(1300, kWave, ed, e);
                return h.ReadChunk(bist.data(), bist.size());
            },
            13},
        {"bist short number",
            [&](COneErrInfo* e) {
                CHvkBIst h(1300, kWave, ed, e);
                return h.ReadChunk(bistNum.data(), bistNum.size());
            },
            13},
        {"mark of 20 bytes",
            [&](COneErrInfo* e) {
                CHvkBook b;
                return CHvkBook::ReadChunk(2100, kWave, mark20.data(), mark20.size(), b, e);
            },
            9},
        {"rinf of 20 bytes",
            [&](COneErrInfo* e) {
                CHvkRInf r;
                return r.ReadChunk(rinf20.data(), rinf20.size(), e);
            },
            9},
    };
    // A reader has to do three things on damage: return false, set the error, and give the code
    // that belongs to its record.
    for (const auto& c : cases) {
        COneErrInfo err;
        EXPECT_FALSE(c.read(&err)) << c.what;
        EXPECT_TRUE(err.IsError()) << c.what;
        EXPECT_EQ(err.GetCode(), c.code) << c.what;
    }
}

TEST(HvkSignChunk, BothEncodings)
{
    structHvkSign s;
    // Data and tail have different lengths, two and three bytes, so a reader that swaps the parts
    // or their sizes fails. Neither is empty, because the binary reader turns down an empty tail.
    s.data = {0xde, 0xad};
    s.tail = {0xbe, 0xef, 0x01};
    // One version from each side of 21.00, where the encoding changes.
    for (uint32_t v : {1100u, 2100u}) {
        std::vector<uint8_t> c;
        COneErrInfo err;
        ASSERT_TRUE(CHvkSign::BuildChunk(v, s, c, &err));
        CHvkSign r;
        ASSERT_TRUE(r.ReadChunkV(v, c.data(), c.size(), &err)) << v;
        EXPECT_EQ(r.Data(), s) << v;
    }
    // Data with an empty tail is written below 21.00 and then refused.
    structHvkSign half;
    half.data = {1};
    std::vector<uint8_t> c;
    COneErrInfo err;
    ASSERT_TRUE(CHvkSign::BuildChunk(1900, half, c, &err));
    CHvkSign r;
    EXPECT_FALSE(r.ReadChunkV(1900, c.data(), c.size(), &err));
}

TEST(HvkBookChunk, GatesAndPlayList)
{
    CHvkBook set;
    CHvkBookMark red;
    // The value 13 goes into the top four bits and 1 into the rest, giving 0xD0000001. The shift
    // is done unsigned because 13 << 28 does not fit a signed 32-bit number.
    red.nId = int32_t(13u << 28 | 1);
    red.nPos = 16000;
    CHvkBookMark unset;
    unset.nId = 2;
    unset.bPosUnset = true;
    CHvkBookMark att;
    att.nId = int32_t(10u << 28 | 3);
    att.dwFlags = 2;
    att.dwAttachFlags = 1;
    set.marks = {red, unset, att};
    std::string text;
    COneErrInfo err;
    ASSERT_TRUE(CHvkBook::BuildXml(2100, kWave, set, text, &err));
    // The mark has no note of its own; the writer adds this text and the playback instruction for
    // it. The reader takes both out again, which leaves an empty note and play mode 2.
    EXPECT_NE(text.find("Begin Redaction <play_skip><play_dist_prm[ach0 ]>"), std::string::npos) << text;
    CHvkBook back;
    ASSERT_TRUE(CHvkBook::ParseXml(2100, kWave, text.data(), text.size(), back, &err));
    ASSERT_EQ(back.marks.size(), 3u);
    EXPECT_EQ(back.marks[0].strPublNote, "");
    EXPECT_EQ(back.marks[0].nPlayMode, 2);
    EXPECT_EQ(back.marks[0].nPos, 16000);
    EXPECT_TRUE(back.marks[1].bPosUnset);
    EXPECT_EQ(back.marks[2].dwAttachFlags, 2u); // from 19.00 the flags win
    // 8.50 writes empty texts and the colour; 9.00 leaves them out.
    ASSERT_TRUE(CHvkBook::BuildXml(850, kWave, set, text, &err));
    EXPECT_NE(text.find("PRIVNOTE"), std::string::npos);
    EXPECT_NE(text.find("COLOR=\"-1\""), std::string::npos);
    ASSERT_TRUE(CHvkBook::BuildXml(900, kWave, set, text, &err));
    EXPECT_EQ(text.find("PRIVNOTE"), std::string::npos);
    // A mark without id fails the whole chunk.
    const std::string bad = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Root><bm COLOR=\"1\"></bm></Root>";
    CHvkBook none;
    EXPECT_FALSE(CHvkBook::ParseXml(2100, kWave, bad.data(), bad.size(), none, &err));
}

TEST(HvkDCut, TextForms)
{
    CHvkDCutBase c;
    EXPECT_EQ(c.ToText(), "[ach0 ]");
    c.dwAudioMask = 3;
    c.dwAudioFlag = 1;
    c.entries[0].bUse = true;
    c.entries[0].nAreaMode = 0;
    c.entries[0].nLeft = 10, c.entries[0].nTop = 20, c.entries[0].nWidth = 100, c.entries[0].nHeight = 50;
    const std::string t = c.ToText();
    // Flag and mask share one number: the flag sits in the top bit, so 2147483648 + 3 gives
    // 2147483651.
    EXPECT_EQ(t, "[vstrm0 use1 area0 rect(L10 T20 W100 H50 )][ach2147483651 ]");
    CHvkDCutBase r;
    r.FromText(t);
    EXPECT_EQ(r, c);
    // Index 40 has no entry and is skipped. Area 2 is not accepted in this form, so entry 1 stays
    // unused with mode -1 although the text says use1.
    r.FromText("[vstrm40 use1 area0 rect(L1 T1 W1 H1 )][vstrm1 use1 area2 rect(L1 T1 W1 H1 )]");
    EXPECT_EQ(r.entries[1].nAreaMode, -1);
    EXPECT_FALSE(r.entries[1].bUse);
    // Extended groups, with the end-of-list position.
    CHvkDCutBase e;
    e.bExtended = true;
    e.entries[0].bUse = true;
    HvkDCutInterval iv;
    iv.nKind = 2;
    // The rectangles are given as left, top, right, bottom and written with width and height: 10
    // to 110 becomes w100, 20 to 70 becomes h50. Positions are written in hexadecimal.
    iv.rects = {HvkDCutRect(0x1F4, 10, 20, 110, 70), HvkDCutRect(0x3E8, 12, 20, 112, 70)};
    e.entries[0].intervals.push_back(iv);
    EXPECT_EQ(e.ToText(), "[vs0 us1 (ar2 st0 x1F4l10t20w100h50 x3E8l12t20w100h50 )][ach0 ]");
    r.FromText(e.ToText());
    EXPECT_EQ(r.entries[0].intervals, e.entries[0].intervals);
    // Values outside the range fall back and do not fail: kind 5 becomes 0 and state 7 becomes 1.
    // The all-ones position ends the list, so the rectangle behind it is not taken.
    r.FromText("[vs0 us1 (ar5 st7 xFFFFFFFFFFFFFFFFl1t1w1h1 )][ach0 ]");
    ASSERT_EQ(r.entries[0].intervals.size(), 1u);
    EXPECT_EQ(r.entries[0].intervals[0].nKind, 0);
    EXPECT_EQ(r.entries[0].intervals[0].nState, 1);
    EXPECT_TRUE(r.entries[0].intervals[0].rects.empty());
}

TEST(HvkPtcChunk, ItemsModesAndAreas)
{
    HvkPtcItem it;
    it.nType = 2;
    it.strName = "agent";
    it.nChnlMask = 8;
    it.nVideoNumb = 1;
    it.nVideoStrm = 0;
    // The item owns its stream description through this pointer, and SameAs is later asked to
    // compare an item that has one.
    it.pVideo = std::make_unique<HvkVideoStrm>();
    it.pVideo->bmi.assign(40, 0);
    it.positions = {{1, 1600, 100, true}, {2, 3200, 300, false}, {3, 4800, 500, true}};
    // The two versions lie on either side of 21.00; the older one wraps items in <vb>, the newer
    // one writes ITEM elements.
    for (uint32_t v : {2050u, 2100u}) {
        std::vector<uint8_t> c;
        COneErrInfo err;
        ASSERT_TRUE(CHvkPtc::WriteChunk(v, kWave, {it}, c, &err)) << v;
        const std::string s(c.begin(), c.end());
        EXPECT_NE(s.find(v < 2100 ? "<vb>" : "<ITEM"), std::string::npos) << v;
        HvkPtcList back;
        ASSERT_TRUE(CHvkPtc::ReadChunk(v, kWave, c.data(), c.size(), back, &err)) << err.GetText();
        ASSERT_EQ(back.size(), 1u);
        EXPECT_TRUE(back[0].SameAs(it)) << v;
    }
    std::vector<uint8_t> doc;
    COneErrInfo err;
    // This form of an item carries the number 7, which the parser returns through its last
    // argument. The channel mask stays, while the name is left out and reads back empty.
    ASSERT_TRUE(CHvkPtc::BuildItem(2100, kWave, it, 2, 7, doc, &err));
    HvkPtcItem stop;
    int32_t ev = 0;
    ASSERT_TRUE(CHvkPtc::ParseItem(2100, kWave, doc.data(), doc.size(), stop, &err, &ev));
    EXPECT_EQ(ev, 7);
    EXPECT_EQ(stop.nChnlMask, 8);
    EXPECT_TRUE(stop.strName.empty());
    std::vector<structFPosAreaBase> areas;
    // A position with true opens an area and one with false closes it, both at the third value. So
    // 100 to 300 is the first area, and 500, which nothing closes, runs to the largest possible
    // position.
    CHvkPtc::BuildAreas(16000, it.positions, areas);
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].nStartDataPos, 100u);
    EXPECT_EQ(areas[0].nEndDataPos, 300u);
    EXPECT_EQ(areas[1].nStartDataPos, 500u);
    EXPECT_EQ(areas[1].nEndDataPos, UINT64_MAX);
}

TEST(HvkRInfChunk, OptionalPartsAndWideValues)
{
    structHvkRInf r;
    r.strSubFold = "sub";
    HvkRInfSess s;
    // A value that needs all 64 bits, so a reader working with 32 would change it.
    s.ftStart = 0xFFFFFFFF80000000ull;
    s.mirr.nMode = 3;  // no file: not written
    s.split.nNumb = 4; // no folder: not written
    s.video.push_back({1, 2, "", 3, 4, "x"});
    r.sessions.push_back(s);
    std::vector<uint8_t> c;
    COneErrInfo err;
    ASSERT_TRUE(CHvkRInf::WriteChunk(2100, r, c, &err));
    const std::string text(c.begin(), c.end());
    EXPECT_EQ(text.find("RECMIRR"), std::string::npos);
    EXPECT_EQ(text.find("POSXBGN"), std::string::npos);
    CHvkRInf back;
    ASSERT_TRUE(back.ReadChunk(c.data(), c.size(), &err)) << err.GetText();
    ASSERT_EQ(back.Data().sessions.size(), 1u);
    const auto& b = back.Data().sessions[0];
    EXPECT_EQ(b.ftStart, s.ftStart);
    // The mode was 3 and the number 4 before writing. Zero here means the skipped parts return as
    // defaults and not as half-filled entries.
    EXPECT_EQ(b.mirr.nMode, 0);
    EXPECT_EQ(b.split.nNumb, 0);
    ASSERT_EQ(b.video.size(), 1u);
    EXPECT_EQ(b.video[0].strExt, "x");
    std::vector<uint8_t> none;
    // An empty record is no error: the call succeeds and produces no chunk at all.
    ASSERT_TRUE(CHvkRInf::WriteChunk(2100, structHvkRInf(), none, &err));
    EXPECT_TRUE(none.empty());
}

TEST(HvkBIstChunk, CommitOnOpenAndOneEntryPerSave)
{
    HvkEditorInfo ed;
    ed.strNameApp = "player";
    ed.nVerApp = 5;
    COneErrInfo err;
    CHvkBIst h(2100, kWave, ed, &err);
    CHvkBook set;
    CHvkBookMark m;
    m.nId = 1;
    set.marks = {m};
    std::string text;
    ASSERT_TRUE(CHvkBook::BuildXml(2100, kWave, set, text, &err));
    // Stands for opening a file whose bookmarks are not yet in the history. CheckPending notices
    // the difference, and the write without an output buffer then commits it as the first entry.
    h.SetBookText(text);
    h.CheckPending();
    ASSERT_TRUE(h.IsChanged());
    ASSERT_TRUE(h.WriteBIstChunk(nullptr)); // commit as entry 0
    EXPECT_EQ(h.Counter(), 1u);
    EXPECT_EQ(h.WorkSet().marks.size(), 1u);
    // A colour change, saved twice: one uncommitted entry, rewritten.
    set.marks[0].nColor = 5;
    h.SetBook(set);
    // The time is fixed because it is stored in the entry; with a running clock the two saves
    // could differ in their bytes.
    h.SetTimeForTest(123);
    std::vector<uint8_t> c1, c2;
    ASSERT_TRUE(h.WriteBIstChunk(&c1));
    ASSERT_TRUE(h.WriteBIstChunk(&c2));
    EXPECT_EQ(c1, c2);
    CHvkBIst r(2100, kWave, ed, &err);
    ASSERT_TRUE(r.ReadChunk(c2.data(), c2.size())) << err.GetText();
    // Two entries although three writes were made: the second save replaced the entry that the
    // first one had left open.
    EXPECT_EQ(r.Counter(), 2u);
    ASSERT_EQ(r.WorkSet().marks.size(), 1u);
    EXPECT_EQ(r.WorkSet().marks[0].nColor, 5);
    std::vector<structHvkBIst> list;
    ASSERT_TRUE(r.ListEntries(list));
    ASSERT_EQ(list.size(), 2u);
    // The first entry comes from a state found on opening, so its editor is not known. The second
    // was made through this object and carries the name from ed.
    EXPECT_EQ(list[0].editor.strNameApp, "<unknown>");
    EXPECT_EQ(list[1].editor.strNameApp, "player");
    EXPECT_EQ(list[1].ftChange, 123u);
}

// The walk steps over every record kind and always advances; a record length below its
// minimum stops it as damaged.
TEST(HvkInBand, WalkEveryRecordKind)
{
    Bytes d;
    auto tag = [&](const char* t) { hvktest::PutStr(d, t); };
    Bytes frame(6, 0x10); // three channels of two bytes
    d.insert(d.end(), frame.begin(), frame.end());
    tag("audi#mrk");
    tag("audi#crp");
    tag("attx#bgn");
    // The length of an attachment counts its own 16 bytes of tag and length, so 44 bytes of
    // content make up the 60. The frame record does the same with its 12 bytes: 28 more give 40.
    hvktest::Put64(d, 60);
    d.resize(d.size() + 60 - 16, 0);
    tag("cadr#bgn");
    hvktest::Put32(d, 40);
    d.resize(d.size() + 40 - 12, 0);
    tag("ptch#str");
    // Here the length counts just the text behind the header, so the whole record is 12 + 4 = 16
    // bytes.
    hvktest::Put32(d, 4);
    hvktest::PutStr(d, "<a/>");
    tag("ptch#stp");
    hvktest::Put32(d, 0);
    d.insert(d.end(), frame.begin(), frame.end());
    tag("data#end");
    CHvkRecWalk w(2100, true, 6);
    std::vector<HvkRecKind> kinds;
    // The walk keeps no position of its own. The caller adds each returned length, so a length of
    // 0 would loop forever; the checks inside stop the test before that.
    for (size_t p = 0; p < d.size();) {
        const HvkRecStep s = w.Step(d.data() + p, d.size() - p);
        ASSERT_NE(s.kind, HvkRecKind::NeedMore) << p;
        ASSERT_NE(s.kind, HvkRecKind::Damaged) << p;
        ASSERT_GT(s.length, 0u);
        kinds.push_back(s.kind);
        p += s.length;
    }
    using K = HvkRecKind;
    EXPECT_EQ(kinds,
        (std::vector<K> {K::Audio, K::MarkClear, K::MarkSealed, K::Attach, K::Video, K::PtcStart, K::PtcStop, K::Audio,
            K::DataEnd}));
    // The inline check takes no record and no cut frame for audio, wherever it looks and
    // however much lies behind; a whole frame without a tag it takes.
    for (uint32_t frameSize : {1u, 2u, 6u, 16u}) {
        // Tries each start offset with each number of bytes behind it. IsPlainFrame may refuse
        // real audio, but when it agrees Step has to call the same bytes audio, for the shortcut
        // must not swallow a record.
        const CHvkRecWalk f(2100, true, frameSize);
        for (size_t p = 0; p < d.size(); ++p)
            for (size_t avail = 0; avail <= d.size() - p; ++avail) {
                if (f.IsPlainFrame(d.data() + p, avail)) {
                    ASSERT_EQ(f.Step(d.data() + p, avail).kind, HvkRecKind::Audio)
                        << frameSize << " " << p << " " << avail;
                }
            }
    }
    EXPECT_TRUE(w.IsPlainFrame(d.data(), d.size()));
    EXPECT_FALSE(w.IsPlainFrame(d.data() + 6, d.size() - 6));
    // Five bytes are one short of the six-byte frame, so the shortcut has to decline.
    EXPECT_FALSE(w.IsPlainFrame(d.data(), 5));
    // Without video streams the frame tag is audio.
    CHvkRecWalk nv(2100, false, 6);
    // Skips the first frame of 6, two marks of 8 each and the attachment of 60, which puts the
    // frame tag at the front.
    Bytes cadr = Bytes(d.begin() + 6 + 16 + 60, d.end());
    EXPECT_EQ(nv.Step(cadr.data(), cadr.size()).kind, HvkRecKind::Audio);
    // Damaged lengths.
    Bytes a;
    hvktest::PutStr(a, "attx#bgn");
    hvktest::Put64(a, 0);
    // Padding to 64 bytes gives the walk a full header, so the bad length is judged and the answer
    // is not a call for more bytes.
    a.resize(64, 0);
    EXPECT_EQ(w.Step(a.data(), a.size()).kind, HvkRecKind::Damaged);
    Bytes v;
    hvktest::PutStr(v, "cadr#bgn");
    hvktest::Put32(v, 3);
    v.resize(64, 0);
    EXPECT_EQ(w.Step(v.data(), v.size()).kind, HvkRecKind::Damaged);
    Bytes end;
    hvktest::PutStr(end, "abcdhide#sum");
    hvktest::Put32(end, 0);
    // The marker takes 8 bytes of tag and 4 of number. Of 16 bytes 4 remain, and that is the
    // length returned.
    EXPECT_EQ(HvkDropEndMarker(end.data(), end.size()), 4u);
}

// A record cut anywhere inside its tag or header by the end of the bytes read asks for more,
// whatever the frame size: taken as audio it would put the record's bytes into the sound.
TEST(HvkInBand, ACutRecordHeaderAsksForMore)
{
    struct Case {
        const char* tag;
        size_t header; // bytes the walk needs to take the record up
    };
    const Case cases[] = {{"attx#bgn", 16}, {"cadr#bgn", 20}, {"audi#mrk", 8}, {"audi#crp", 8}, {"ptch#str", 12},
        {"ptch#stp", 12}, {"data#end", 8}};
    for (const Case& c : cases) {
        Bytes r;
        hvktest::PutStr(r, c.tag);
        // The zeros that follow make this read as 64 both as a 32-bit and as a 64-bit number, so
        // one layout serves the records of either kind.
        hvktest::Put32(r, 64);
        r.resize(96, 0);
        for (uint32_t frameSize : {1u, 2u, 4u, 6u, 16u}) {
            const CHvkRecWalk w(2100, true, frameSize);
            // Starts at a single byte: one matching first letter is enough to make the walk wait,
            // even when the frame size is 1 and the byte could pass as a whole frame.
            for (size_t avail = 1; avail < c.header; ++avail)
                EXPECT_EQ(w.Step(r.data(), avail).kind, HvkRecKind::NeedMore)
                    << c.tag << " frame " << frameSize << " cut at " << avail;
            // With exactly the header present the answer must change, which proves that the figure
            // in the table is the smallest sufficient one.
            EXPECT_NE(w.Step(r.data(), c.header).kind, HvkRecKind::NeedMore) << c.tag << " frame " << frameSize;
        }
    }
    // Before 6.00 a frame record needs 34 bytes; without video streams its tag is audio.
    Bytes v;
    hvktest::PutStr(v, "cadr#bgn");
    hvktest::Put32(v, 64);
    v.resize(64, 0);
    EXPECT_EQ(CHvkRecWalk(500, true, 2).Step(v.data(), 33).kind, HvkRecKind::NeedMore);
    EXPECT_EQ(CHvkRecWalk(500, true, 2).Step(v.data(), 34).kind, HvkRecKind::Video);
    // The four bytes are the start of the frame tag, yet with no video in the file there is
    // nothing to wait for.
    EXPECT_EQ(CHvkRecWalk(2100, false, 2).Step(v.data(), 4).kind, HvkRecKind::Audio);
    // Audio that only shares a tag's first letter is a frame.
    const Bytes a {'c', 'x', 'a', 'b'};
    EXPECT_EQ(CHvkRecWalk(2100, true, 2).Step(a.data(), a.size()).kind, HvkRecKind::Audio);
}

TEST(HvkInBand, XPosToSecCountsOnlyAudio)
{
    // A 21.00 file in memory: two frames, an attachment, two frames.
    char tmpl[] = "/tmp/hvkxposXXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string path = dir + "/x.hvk";
    CHvkBase b;
    COneErrInfo err;
    CHvkMeta meta;
    meta.Reset();
    meta.m_audio.wfmt = hvktest::PcmFormat(1, 8000);
    meta.m_audio.dwChnlMask = 1;
    meta.m_audio.FixChannels();
    CHvkDock dock;
    ASSERT_TRUE(b.WriteFile(path, 2100, meta, dock, nullptr, &err)) << err.GetText();
    Bytes d(4, 1);
    hvktest::PutStr(d, "attx#bgn");
    hvktest::Put64(d, 60);
    d.resize(d.size() + 44, 0);
    d.resize(d.size() + 4, 1);
    structHvkTabl t;
    // Counts the two pairs of audio frames, 4 + 4 bytes, without the 60 bytes of the attachment
    // between them.
    t.nAudioLen = 8;
    t.nPosStep = 1;
    CHvkTabl tabl;
    tabl.Set(t);
    b.SetTabl(tabl);
    ASSERT_TRUE(b.AppendAudio(d.data(), d.size(), &err));
    double sec = 0;
    ASSERT_TRUE(b.XPosToSec(d.size() - 2, meta.m_audio, &sec, &err)) << err.GetText();
    // The position is byte 66, with 6 bytes of audio before it. At 16000 bytes a second that is
    // 0.375 ms, and adding 0.49 before cutting gives 0. If the attachment counted, 66 bytes would
    // give 4 ms.
    EXPECT_DOUBLE_EQ(sec, 0.0 + double(uint64_t(6.0 / 16000 * 1000 + 0.49)) / 1000);
    std::filesystem::remove_all(dir);
}

// The footer stream is the sibling file "<path>:footer"; the recorder's descriptors hold the
// lock point and the stream's range.
TEST(HvkFooter, LockOutcomesWithTwoDescriptors)
{
    char tmpl[] = "/tmp/hvkfootXXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string path = dir + "/live.hvk";
    {
        // Head region only, as the recorder writes it first.
        Bytes f;
        hvktest::PutStr(f, "ORLTWQMS");
        hvktest::Put32(f, 21);
        hvktest::Put32(f, 0);
        const Bytes meta = hvktest::Chunk("meta", hvktest::MetaXml());
        f.insert(f.end(), meta.begin(), meta.end());
        hvktest::PutStr(f, "data#bgn");
        hvktest::Put32(f, 0);
        f.resize(f.size() + 400, 0);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
        // The footer stream starts with 17 bytes: a 32-bit stamp at 0, a flag byte at 4, a 64-bit
        // position at 5 and the 32-bit body size at 13. Here the stamp is 5 and the body is empty.
        Bytes foot(17, 0);
        hvktest::Poke32(foot, 0, 5);
        std::ofstream(CHvkBase::FooterStreamPath(path), std::ios::binary)
            .write(reinterpret_cast<const char*>(foot.data()), std::streamsize(foot.size()));
    }
    CHvkBase b;
    COneErrInfo err;
    ASSERT_TRUE(b.OpenHead(nullptr, path, 64, 1, &err)) << err.GetText();
    EXPECT_EQ(b.GetChnlMask(), 0xFFFFFFFFu); // channels above the highest configured one count
    CMPfFile recMain, recFoot;
    ASSERT_TRUE(recMain.Open(path, FileOpenFlags::modeReadWrite | FileOpenFlags::shareDenyNone, &err));
    ASSERT_TRUE(recFoot.Open(
        CHvkBase::FooterStreamPath(path), FileOpenFlags::modeReadWrite | FileOpenFlags::shareDenyNone, &err));
    // Results by the lock that stands in the way: -3 when the lock point is taken, -2 when the
    // stream range is taken, 0 when both are free but there is nothing to use.
    struct Outcome {
        bool lockPoint;
        bool holdPoint, holdStrm;
        int expect;
    } const outcomes[] = {{true, true, false, -3}, {false, false, true, -2}, {true, false, false, 0}};
    for (const auto& o : outcomes) {
        if (o.holdPoint) {
            // Byte 6 of the recording is the lock point, and the stream lock below covers the 17
            // header bytes. Failing at once keeps the test from hanging if a lock is already held.
            ASSERT_TRUE(recMain.LockRange(6, 1, IMPfFile::lockExclusive | IMPfFile::lockFailImmediately));
        }
        if (o.holdStrm) {
            ASSERT_TRUE(recFoot.LockRange(0, 17, IMPfFile::lockExclusive | IMPfFile::lockFailImmediately));
        }
        FooterRead f;
        // An empty body under a new stamp: nothing usable, but no lock in the way.
        EXPECT_EQ(f.Read(b, o.lockPoint), o.expect);
        // Releases the lock before the next row, which expects just its own lock to be in the way.
        if (o.holdPoint)
            recMain.UnlockRange(6, 1);
        if (o.holdStrm)
            recFoot.UnlockRange(0, 17);
    }
    // A published footer: a data record chunk, a bookmark chunk and their head block.
    {
        // The position the footer body is meant for in the recording. The table and the footer
        // header both count from it, although the bytes lie in the sibling file.
        const int64_t B = 5000;
        Bytes data;
        const uint64_t dataStart = b.GetDataStart();
        hvktest::PutStr(data, "data#bgn");
        hvktest::Put32(data, 0);
        hvktest::Put32(data, 0); // the record starts at byte 16 of the chunk
        // The record points at the start of the chunk, 12 bytes before the first data byte,
        // because tag and length come first.
        hvktest::Put64(data, uint64_t(dataStart - 12));
        hvktest::Put64(data, 420);
        hvktest::Put64(data, 77);
        hvktest::PutStr(data, "data#end");
        const Bytes mark = hvktest::Chunk(
            "mark", std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><Root><bm IDMARK=\"3\"/></Root>"));
        Bytes body = data;
        body.insert(body.end(), mark.begin(), mark.end());
        CHvkBase tmp;
        std::vector<HvkChunkEntry> table(2);
        table[0].SetId("data"), table[0].offset = B, table[0].size = int64_t(data.size());
        // The chunks lie back to back: data begins at 5000 and takes 16 + 24 + 8 = 48 bytes, so
        // the mark chunk begins at 5048.
        table[1].SetId("mark"), table[1].offset = B + int64_t(data.size()), table[1].size = int64_t(mark.size());
        std::vector<uint8_t> head;
        // The last argument is the place of the head block itself, directly behind the two chunks.
        CHvkBase::BuildHead(table, head, B + int64_t(body.size()));
        body.insert(body.end(), head.begin(), head.end());
        Bytes foot(17, 0);
        // The stamp moves from 5 to 6, which makes the content new to a reader that has seen the
        // earlier footer.
        hvktest::Poke32(foot, 0, 6);
        hvktest::Poke64(foot, 5, uint64_t(B));
        hvktest::Poke32(foot, 13, uint32_t(body.size()));
        foot.insert(foot.end(), body.begin(), body.end());
        std::ofstream(CHvkBase::FooterStreamPath(path), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(foot.data()), std::streamsize(foot.size()));
        FooterRead f;
        EXPECT_EQ(f.Read(b, false), 1) << f.log.GetText();
        ASSERT_TRUE(f.bk);
        ASSERT_EQ(f.bk->marks.size(), 1u);
        EXPECT_EQ(f.bk->marks[0].nId, 3);
        // The record keeps the data where the head found it; its data end, 77, bounds the length.
        EXPECT_EQ(b.GetDataStart(), dataStart);
        EXPECT_EQ(f.dataLen, 77u);
        // The same stamp again, finished: nothing is read.
        foot[4] = 1;
        std::ofstream(CHvkBase::FooterStreamPath(path), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(foot.data()), std::streamsize(foot.size()));
        // Clears the earlier result, so the check below cannot pass or fail on bookmarks from the
        // first read.
        f.bk.reset();
        EXPECT_EQ(f.Read(b, false), 0);
        EXPECT_FALSE(f.bk);
    }
    // Nothing is written into a recording in progress.
    EXPECT_FALSE(b.RewriteTail(nullptr, nullptr, &err));
    std::filesystem::remove_all(dir);
}

// The demonstration recording the build makes (skipped when it has not been built).
TEST(HvkSample, CourtSampleOpens)
{
    // The paths cover different working directories. The loop does not stop at a match, so the
    // last existing one is used.
    const char* candidates[]
        = {"../../sample/court-sample.hvk", "sample/court-sample.hvk", "build/sample/court-sample.hvk"};
    std::string path;
    for (const char* c : candidates)
        if (std::filesystem::exists(c))
            path = c;
    if (path.empty())
        GTEST_SKIP() << "no sample recording built";
    CHvkBase b;
    COneErrInfo err;
    ASSERT_TRUE(b.Open(nullptr, path, 64, nullptr, &err)) << err.GetText();
    EXPECT_EQ(b.GetChnlCount(), 3u);
    CHvkDock dock;
    b.GetDock(&dock);
    EXPECT_EQ(dock.m_nKind, 1);
    ASSERT_EQ(b.GetBook().marks.size(), 4u);
    EXPECT_EQ(HvkMarkKind(b.GetBook().marks[0].nId), 5u);
    EXPECT_FALSE(b.GetBook().marks[1].strPrivNote.empty());
    structHvkFNote n;
    b.GetFNote(&n);
    EXPECT_EQ(n.items.size(), 2u);
    double sec = 0;
    ASSERT_TRUE(b.XPosToSec(b.GetDataLength() / 2, b.GetMeta().m_audio, &sec, &err));
    // Half of the data should last half the length: dividing by 2000 halves the milliseconds and
    // turns them into seconds. Block rounding may shift the result by up to 10 ms.
    EXPECT_NEAR(sec, double(b.LengthMs()) / 2000.0, 0.01);
}

TEST(HvkBmLst, ChangeListOfBookmarksAndNotes)
{
    CHvkBook set;
    CHvkBookMark m;
    m.nId = 4;
    set.marks = {m};
    set.changedIds = {4};
    // Bookmark 7 is no longer in the set, so the list can report it just from this entry, where it
    // appears with DELETE="1".
    set.deletions = {{7, 1234}};
    structHvkFNote notes;
    notes.strNote = "n";
    notes.bChanged = true;
    std::string out = "untouched";
    COneErrInfo err;
    // With neither bookmarks nor notes the call succeeds and leaves the output alone, so a caller
    // has to start with an empty string to tell whether a list was made.
    ASSERT_TRUE(CHvkBase::BuildBmLst(1900, kWave, nullptr, nullptr, out, &err));
    EXPECT_EQ(out, "untouched");
    ASSERT_TRUE(CHvkBase::BuildBmLst(1900, kWave, &set, &notes, out, &err));
    EXPECT_NE(out.find("windows-1252"), std::string::npos);
    EXPECT_NE(out.find("<bmLst>"), std::string::npos);
    EXPECT_NE(out.find("DELETE=\"1\""), std::string::npos);
    EXPECT_NE(out.find("<fl>"), std::string::npos);
    // A successful build also resets the change marks in the caller's objects. The next list then
    // starts from here and does not repeat the same changes.
    EXPECT_FALSE(set.HasChanges());
    EXPECT_FALSE(notes.bChanged);
}
