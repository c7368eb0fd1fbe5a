// The position table and recording information models: record round trips, look-ups at
// their edges, text forms.
#include "HvkRInf.h"
#include "HvkTabl.h"
#include "WorkRInf.h"
#include "WorkTabl.h"

#include <gtest/gtest.h>

namespace {

// Three positions with a length of 900 beyond the last one. The time 2.9999 is there to be cut: it
// reads back as 2.999, to whole milliseconds and not rounded up to 3.
CWorkTabl& Filled(CWorkTabl& t)
{
    t.AddPos(0.5, 100);
    t.AddPos(1.5, 300);
    t.AddPos(2.9999, 700);
    t.SetLength(900);
    t.SetStep(1);
    return t;
}

// A look-up overwrites its argument with the nearest item at or before it and fills in the other
// value. Before the first item, or in an empty table, both become 0; past the end the last item is
// given, so 5000 yields 700 although the length is 900.
TEST(WorkTabl, FloorLookups)
{
    CWorkTabl t;
    uint64_t pos = 50;
    double sec = 9;
    t.FindByPos(&pos, &sec);
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(sec, 0.0);
    EXPECT_EQ(t.GetLastPos(), 0u);
    EXPECT_EQ(t.GetInfoText(), "Number of items: 0\r\nStep: 0 sec\r\n");
    Filled(t);
    struct Case {
        uint64_t in;
        uint64_t pos;
        double sec;
    } byPos[] = {{99, 0, 0}, {100, 100, 0.5}, {299, 100, 0.5}, {300, 300, 1.5}, {5000, 700, 2.999}};
    for (const auto& c : byPos) {
        pos = c.in;
        t.FindByPos(&pos, &sec);
        EXPECT_EQ(pos, c.pos) << c.in;
        EXPECT_DOUBLE_EQ(sec, c.sec) << c.in;
    }
    // 1.4999 is just short of the item at 1.5, so the look-up falls back to 0.5 instead of taking
    // the nearer one.
    sec = 1.4999;
    t.FindBySec(&sec, &pos);
    EXPECT_EQ(pos, 100u);
    EXPECT_DOUBLE_EQ(sec, 0.5);
    sec = 0.4;
    t.FindBySec(&sec, &pos);
    EXPECT_EQ(pos, 0u);
    EXPECT_DOUBLE_EQ(t.GetLastSec(), 2.999);
}

// The limit is inclusive: 300 keeps the items at 100 and 300 and drops 700. It cuts items only,
// while length and step are copied whole. Each copy replaces what dst held, and a null source
// clears it.
TEST(WorkTabl, CopyWithLimitAndNullSource)
{
    CWorkTabl src, dst;
    Filled(src);
    uint64_t limit = 300;
    dst.CopyFrom(&src, &limit);
    EXPECT_EQ(dst.GetCount(), 2u);
    EXPECT_EQ(dst.GetLength(), 900u);
    limit = 10;
    dst.CopyFrom(&src, &limit);
    EXPECT_EQ(dst.GetCount(), 0u);
    EXPECT_EQ(dst.GetStep(), 1);
    dst.CopyFrom(nullptr, nullptr);
    EXPECT_EQ(dst.GetLength(), 0u);
    EXPECT_EQ(dst.GetStep(), 0);
}

// The model keeps only the low byte of the step, so 2 survives and 300 comes back as 44 (300 -
// 256). The audio length and the items are unchanged.
TEST(WorkTabl, RecordRoundTripAndStepCut)
{
    for (uint32_t step : {2u, 300u}) {
        structHvkTabl r;
        r.nAudioLen = 12345;
        r.nPosStep = step;
        r.items = {{1000, 10}, {3000, 2000}};
        CHvkTabl rec;
        rec.Set(r);
        CWorkTabl t;
        t.LoadTabl(rec);
        CHvkTabl out;
        t.SaveTabl(&out);
        structHvkTabl got;
        out.Get(&got);
        EXPECT_EQ(got.nPosStep, step & 0xFF);
        EXPECT_EQ(got.nAudioLen, 12345u);
        EXPECT_EQ(got.items, r.items);
    }
    CWorkTabl t;
    // There is nothing to compare here: the call only has to return when given no target.
    t.SaveTabl(nullptr);
}

TEST(WorkRInf, EmptyModel)
{
    CWorkRInf m;
    uint32_t i = 7;
    EXPECT_FALSE(m.FindSession(0, &i));
    EXPECT_EQ(m.GetBeginPos(0), 0u);
    EXPECT_EQ(m.GetLastCtrlSum(), 0);
    // With no session to close, this must do nothing; the text below still shows no session.
    m.SetLastEndPos(5);
    std::string s;
    EXPECT_EQ(m.GetInfoText(s), "MIRRSUB []\r\n");
    EXPECT_EQ(m.GetMirrSubFolder(s), "");
}

TEST(WorkRInf, SessionsLookupsAndRoundTrip)
{
    structHvkRInf r;
    r.strSubFold = "sub";
    HvkRInfSess a;
    a.nPosBgn = 0, a.nPosEnd = 100, a.nCtrlSum = 7;
    a.audio.push_back({1, 1, "mic", 2, 0, ""});
    a.mirr = {1, 3, "f", "ms"};
    r.sessions.push_back(a);
    CHvkRInf rec;
    rec.Set(r);
    CWorkRInf m;
    m.LoadRInf(rec);
    std::string s;
    EXPECT_EQ(m.GetMirrSubFolder(s), "ms");
    // The second session begins where the first ends and is given null pointers for its optional
    // parts. SetLastEndPos then closes this last session only.
    m.AddSession({}, {}, nullptr, nullptr, 100, nullptr);
    m.SetLastEndPos(250);
    uint32_t i = 9;
    // A session covers its begin but not its end: 100 belongs to the second (index 1), 99 to the
    // first, and 250 to none. Indexes count from 0, whereas the text numbers sessions from 1.
    ASSERT_TRUE(m.FindSession(100, &i));
    EXPECT_EQ(i, 1u);
    ASSERT_TRUE(m.FindSession(99, &i));
    EXPECT_EQ(i, 0u);
    EXPECT_FALSE(m.FindSession(250, &i));
    // The newest session has no mirror data, so the folder still comes from the first one.
    EXPECT_EQ(m.GetMirrSubFolder(s), "ms");

    m.GetInfoText(s);
    EXPECT_NE(s.find("1 start:  (pos: 0 bytes)\r\nA:1 WAVE [mic] (line:2 synch:0)\r\nMIRR real net [f][ms]\r\n"
                     "SPLIT 0 []\r\n1 stop:  (pos: 100 bytes)\r\n"),
        std::string::npos)
        << s;
    EXPECT_NE(
        s.find("--------------\r\n2 start:  (pos: 100 bytes)\r\n2 stop:  (pos: 250 bytes)\r\n"), std::string::npos)
        << s;

    CHvkRInf out;
    m.SaveRInf(&out);
    CWorkRInf back;
    back.LoadRInf(out);
    std::string t;
    back.GetInfoText(t);
    // The round trip is not neutral for the text: parts that were null in the second session are
    // loaded back as default values, which adds the MIRR and SPLIT lines. The first session had
    // them and compares equal.
    EXPECT_NE(t.find("MIRR reset\r\nSPLIT 0 []\r\n2 stop"), std::string::npos) << t;
    structHvkRInf got;
    out.Get(&got);
    EXPECT_EQ(got.sessions.at(0), a);
}

} // namespace

// ---- part-time channels ------------------------------------------------------------------

#include "HvkPtc.h"
#include "WorkPtc.h"

namespace {

// Derives the texts from the mask so that a mixed-up item shows in a comparison. Only mask 4 gets
// a video stream; other masks have stream -1 and no video data.
HvkPtcItem PtcRec(int32_t mask, int type, std::vector<HvkPtcPos> pos)
{
    HvkPtcItem it;
    it.nChnlMask = mask;
    it.nType = type;
    it.strName = "agent" + std::to_string(mask);
    it.strChnlName = "ch" + std::to_string(mask);
    it.strDesc = "desc" + std::to_string(mask);
    it.nVideoStrm = mask == 4 ? 1 : -1;
    if (mask == 4) {
        it.pVideo = std::make_unique<HvkVideoStrm>();
        it.pVideo->nResX = 320;
    }
    it.positions = std::move(pos);
    return it;
}

TEST(WorkPtc, LoadSaveRoundTripAndActivity)
{
    CHvkPtc rec;
    rec.Set({PtcRec(2, 3, {{1, 100, 1000, true}, {2, 300, 3000, false}}), PtcRec(4, 4, {{3, 200, 2000, true}})});
    CWorkPtc m;
    const PtcRate rate {8000, 16000, 2};
    m.SetWaveFmt(&rate);
    m.LoadPtc(rec, false);
    ASSERT_EQ(m.GetCount(), 2u);
    // A switch takes effect at its own position. Channel 2 is active from 1000 up to but not
    // including 3000 and channel 4 from 2000 on, so 2500 gives 2 | 4 = 6 and 3000 gives 4.
    struct {
        uint64_t dataPos;
        uint32_t mask;
    } at[] = {{999, 0}, {1000, 2}, {2500, 6}, {3000, 4}, {999999, 4}};
    for (auto c : at)
        EXPECT_EQ(m.GetChnlMaskAt(c.dataPos), c.mask) << c.dataPos;
    // This look-up goes by the second number of the positions: 150 lies after 100, where channel 2
    // starts, and before 200, where channel 4 does.
    EXPECT_EQ(m.GetChnlMaskAtData(150), 2u);
    EXPECT_EQ(m.GetVideoStrm(4), 1);
    EXPECT_EQ(m.GetVideoStrm(8), -1);
    EXPECT_EQ(m.GetChnlName(2), "agent2");
    std::vector<std::string> names, labels;
    // The result is the union of the masks, 2 | 4 = 6. The label is the description for the item
    // of type 3 and the name for the one of type 4.
    EXPECT_EQ(m.GetChnlNames(&names, nullptr, &labels, nullptr), 6);
    EXPECT_EQ(labels, (std::vector<std::string> {"desc2", "agent4"}));

    CHvkPtc out;
    m.SavePtc(&out);
    ASSERT_EQ(out.Items().size(), 2u);
    EXPECT_TRUE(out.Items()[0].SameAs(rec.Items()[0]));
    EXPECT_TRUE(out.Items()[1].SameAs(rec.Items()[1]));
    ASSERT_TRUE(out.Items()[1].pVideo);
    EXPECT_EQ(out.Items()[1].pVideo->nResX, 320);
}

// Loading with true merges: a channel already known keeps its name and gains the events it lacks,
// and an unknown channel is added. Loading with false replaces everything, so an empty record
// leaves no items.
TEST(WorkPtc, MergeKeepsHeadsAndExtendsEvents)
{
    CWorkPtc m;
    const PtcRate rate {8000, 16000, 2};
    m.SetWaveFmt(&rate);
    CHvkPtc first;
    first.Set({PtcRec(2, 3, {{1, 100, 1000, true}})});
    m.LoadPtc(first, false);
    CHvkPtc footer;
    HvkPtcItem renamed = PtcRec(2, 3, {{1, 100, 1000, true}, {2, 300, 3000, false}});
    renamed.strName = "other";
    footer.Set({renamed, PtcRec(8, 4, {{5, 10, 10, true}})});
    m.LoadPtc(footer, true);
    EXPECT_EQ(m.GetCount(), 2u);
    EXPECT_EQ(m.GetChnlName(2), "agent2");
    EXPECT_EQ(m.GetChnlMaskAt(3500), 8u); // channel 2 closed by the merged deactivation
    m.AddPos(8, 6, 20, 5000, false);
    EXPECT_EQ(m.GetChnlMaskAt(5000), 0u);
    // An item whose mask is already present is not added a second time.
    CPtcItem dup;
    dup.nChnlMask = 8;
    m.AddItem(dup);
    EXPECT_EQ(m.GetCount(), 2u);
    m.LoadPtc(CHvkPtc(), false);
    EXPECT_EQ(m.GetCount(), 0u);
    EXPECT_EQ(m.GetChnlNames(nullptr, nullptr, nullptr, nullptr), 0);
}

} // namespace
