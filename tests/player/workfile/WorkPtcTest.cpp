// The part-time channel model: activity over ranges, in-band records of a recording in
// progress, texts, exports' copies and the export range's cuts of that copy.
#include "HvkPtc.h"
#include "WorkBook.h"
#include "WorkBookExpRange.h"
#include "WorkPtc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// 8000 samples of 2 bytes make 16000 bytes per second, so an audio position of 16000 is 1 s
// throughout the tests.
constexpr PtcRate kRate {8000, 16000, 2};
// The end position of an area whose channel has no deactivation yet.
constexpr uint64_t kOpen = ~uint64_t(0);

HvkWaveFields Fields()
{
    return {kRate.nSamplesPerSec, kRate.nAvgBytesPerSec, kRate.nBlockAlign};
}

// One channel with its events at (audio position, data position); data = audio + 100.
CPtcItem Channel(int32_t mask, std::vector<std::pair<uint64_t, bool>> events, int32_t firstId = 1)
{
    CPtcItem it;
    it.nType = 3, it.strName = "agent", it.nChnlMask = mask;
    // Ids count up from firstId, so a test knows the id of each event in advance. The distance of
    // 100 between audio and data position makes a mix-up of the two visible at the edges of an
    // area.
    for (auto [audio, start] : events)
        it.positions.push_back({firstId++, audio, audio + 100, start ? 1 : 0});
    // The areas are derived from the events, so this has to come after the last event was added.
    it.MakeAreas(kRate.nAvgBytesPerSec);
    return it;
}

// The in-band record: 8-byte tag, 32-bit length, item document.
std::vector<uint8_t> InBand(const HvkPtcItem& head, int mode, int32_t event)
{
    std::vector<uint8_t> doc;
    // EXPECT is used because the ASSERT macros of gtest return without a value and do not compile
    // in a function that returns one.
    EXPECT_TRUE(CHvkPtc::BuildItem(2100, Fields(), head, mode, event, doc, nullptr));
    // Mode 1 builds an activation; the tests pass 2 for a deactivation.
    const char* tag = mode == 1 ? "ptch#str" : "ptch#stp";
    std::vector<uint8_t> rec(tag, tag + 8);
    const uint32_t n = uint32_t(doc.size());
    // The length goes out low byte first, whatever the byte order of the machine: 300 becomes 44,
    // 1, 0, 0.
    for (int i = 0; i < 4; ++i)
        rec.push_back(uint8_t(n >> (8 * i)));
    rec.reserve(rec.size() + doc.size());
    std::copy(doc.begin(), doc.end(), std::back_inserter(rec));
    return rec;
}

struct ActiveCase {
    const char* what;
    std::vector<std::pair<uint64_t, bool>> events; // audio positions, activation or not
    // The test adds 100 to get the data position and divides by the byte rate to get the time.
    uint64_t audioPos;
    bool active;
};

class PtcActivity : public ::testing::TestWithParam<ActiveCase> { };

// The same answer by data position, audio position and time, since the three are kept in step.
TEST_P(PtcActivity, ByDataAudioAndTime)
{
    const ActiveCase& c = GetParam();
    const CPtcItem it = Channel(4, c.events);
    EXPECT_EQ(it.IsActiveAtAudio(c.audioPos), c.active);
    EXPECT_EQ(it.IsActiveAtData(c.audioPos + 100), c.active);
    EXPECT_EQ(it.IsActiveAtSec(double(c.audioPos) / kRate.nAvgBytesPerSec), c.active);
    CWorkPtc m;
    m.SetWaveFmt(&kRate);
    m.AddItem(it);
    // GetChnlMaskAt takes a data position, while GetChnlMaskAtData, despite its name, is given the
    // audio position. Swapping them would shift the answer by the 100 bytes between the two.
    EXPECT_EQ(m.GetChnlMaskAt(c.audioPos + 100), c.active ? 4u : 0u);
    EXPECT_EQ(m.GetChnlMaskAtData(c.audioPos), c.active ? 4u : 0u);
}

// An area includes its start and excludes its end: 16000 is active, 48000 is not, and 15998 is the
// last sample before the activation.
INSTANTIATE_TEST_SUITE_P(Table, PtcActivity,
    ::testing::Values(ActiveCase {"before the activation", {{16000, true}, {48000, false}}, 15998, false},
        ActiveCase {"at the activation", {{16000, true}, {48000, false}}, 16000, true},
        ActiveCase {"inside", {{16000, true}, {48000, false}}, 32000, true},
        ActiveCase {"at the deactivation", {{16000, true}, {48000, false}}, 48000, false},
        ActiveCase {"open area, far later", {{16000, true}}, 160000000, true},
        ActiveCase {"second area", {{16000, true}, {32000, false}, {64000, true}}, 80000, true},
        ActiveCase {"gap between areas", {{16000, true}, {32000, false}, {64000, true}}, 48000, false},
        ActiveCase {"no events", {}, 0, false}),
    [](const auto& info) {
        // gtest allows only letters, digits and underscores in these names, so spaces and commas
        // are replaced. The descriptions must still differ afterwards, since duplicate names are
        // refused.
        std::string s = info.param.what;
        for (char& ch : s)
            if (!isalnum(uint8_t(ch)))
                ch = '_';
        return s;
    });

struct OverlapCase {
    uint64_t start, end;
    bool overlaps;
};

TEST(PtcActivity, VideoOverlapsDataRanges)
{
    // One area of video stream 1 over data positions [1100, 2100).
    CPtcItem it = Channel(2, {{1000, true}, {2000, false}});
    it.nVideoStrm = 1;
    CWorkPtc m;
    m.AddItem(it);
    // Both the area and the asked range leave out their end. A range of 0 to 1100 stops right
    // before the area, 0 to 1101 shares one byte with it, and 2100 to 3000 begins where the area
    // is already over.
    const OverlapCase cases[] = {
        {0, 1100, false},
        {0, 1101, true},
        {1500, 1600, true},
        {2100, 3000, false},
        {2099, 3000, true},
        {1000, 3000, true},
        {0, 100, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m.VideoOverlaps(1, c.start, c.end), c.overlaps) << c.start << "-" << c.end;
    EXPECT_FALSE(m.VideoOverlaps(0, 0, 5000)); // no item of that stream
    int32_t mask = 0;
    // 0.1 s is audio position 1600, inside 1000 to 2000. The 0.125 s asked for below is exactly
    // 2000, the first position no longer active.
    EXPECT_TRUE(m.IsVideoActiveAtSec(1, 0.1, &mask));
    EXPECT_EQ(mask, 2);
    EXPECT_FALSE(m.IsVideoActiveAtSec(1, 0.125, nullptr));
    EXPECT_FALSE(m.IsVideoActiveAtSec(3, 0.1, &mask));
}

TEST(PtcInBand, NewChannelKnownEventAndNewEvent)
{
    CWorkPtc m;
    m.SetWaveFmt(&kRate);
    HvkPtcItem head;
    head.nType = 3, head.strName = "remote", head.nChnlMask = 8;
    const auto start = InBand(head, 1, 71);
    bool isNew = false;
    // The result is the mask of the channel, and isNew tells whether this record added the
    // channel. The two positions are audio first, then data.
    EXPECT_EQ(m.AddInBand(2100, start.data(), start.size(), 16000, 16100, &isNew), 8);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(m.GetChnlMaskAtData(20000), 8u);
    // The same record again (the reader passes it twice): nothing added.
    EXPECT_EQ(m.AddInBand(2100, start.data(), start.size(), 16000, 16100, &isNew), 8);
    EXPECT_FALSE(isNew);
    CPtcItem got;
    ASSERT_TRUE(m.FindItem(8, &got, true));
    EXPECT_EQ(got.positions.size(), 1u);
    EXPECT_EQ(got.strName, "remote");
    // The deactivation carries only mask and id; it closes the area.
    const auto stop = InBand(head, 2, 72);
    EXPECT_EQ(m.AddInBand(2100, stop.data(), stop.size(), 32000, 32100, &isNew), 8);
    // isNew speaks of the channel, not of the event: event 72 is new here, but its channel is
    // known.
    EXPECT_FALSE(isNew);
    EXPECT_EQ(m.GetChnlMaskAtData(20000), 8u);
    EXPECT_EQ(m.GetChnlMaskAtData(32000), 0u);
    ASSERT_TRUE(m.FindItem(8, &got, true));
    ASSERT_EQ(got.positions.size(), 2u);
    // The fields are event id, audio position, data position and the activation flag, 0 for a
    // deactivation.
    EXPECT_EQ(got.positions[1], (CPtcPos {72, 32000, 32100, 0}));
    EXPECT_FALSE(m.IsError());
}

TEST(PtcInBand, RecordWrittenByHand)
{
    // The form the recorder writes: "HD" with the mask, the event id, the type and the texts.
    const std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Root><HD ac=\"4\" bm=\"7\" ty=\"3\">"
                            "<nm><![CDATA[agent]]></nm><cn><![CDATA[bench]]></cn></HD></Root>";
    std::vector<uint8_t> rec(12);
    std::memcpy(rec.data(), "ptch#str", 8);
    // The document is 133 bytes long, so its length fits the low byte and the other three stay at
    // the zeros the vector began with. A document of more than 255 bytes would need the next byte
    // as well.
    rec[8] = uint8_t(doc.size());
    rec.insert(rec.end(), doc.begin(), doc.end());
    rec.push_back(0); // bytes after the record are not read
    CWorkPtc m;
    m.SetWaveFmt(&kRate);
    EXPECT_EQ(m.AddInBand(2100, rec.data(), rec.size(), 16000, 16100, nullptr), 4);
    // Mask 4 is the third bit, and the text counts channels from one, hence channel 3.
    EXPECT_EQ(m.GetActivationText(4), "Activation of RA: <agent>\r\nAudio channel: 3 (bench)");
    EXPECT_EQ(m.GetChnlMaskAt(16100), 4u);
}

TEST(PtcInBand, DamagedRecordsAreRefused)
{
    HvkPtcItem head;
    head.nType = 3, head.nChnlMask = 8;
    auto good = InBand(head, 1, 5);
    auto longer = good;
    longer[8] = uint8_t(good.size()); // claims more bytes than there are
    // Tag and length field of a good record, followed by two bytes that are no complete document.
    // The length is set to match them, so it is the parsing that has to refuse this record, not
    // the size check.
    std::vector<uint8_t> garbage(good.begin(), good.begin() + 12);
    garbage.insert(garbage.end(), {'<', 'x'});
    garbage[8] = 2, garbage[9] = garbage[10] = garbage[11] = 0;
    // Too short even for the 8-byte tag.
    std::vector<uint8_t> tiny(good.begin(), good.begin() + 6);
    for (std::vector<uint8_t>* rec : {&longer, &garbage, &tiny}) {
        // A fresh model for each record, so the error state and the empty list are the work of
        // that record alone.
        CWorkPtc m;
        m.SetWaveFmt(&kRate);
        bool isNew = true;
        EXPECT_EQ(m.AddInBand(2100, rec->data(), rec->size(), 0, 0, &isNew), -1);
        EXPECT_TRUE(m.IsError());
        EXPECT_EQ(m.GetCount(), 0u);
    }
}

TEST(PtcInBand, ZeroByteRateKeepsAreasUntilKnown)
{
    CWorkPtc m; // no wave format yet
    m.AddItem(Channel(1, {}));
    // Without a byte rate the event is stored but no area is made. That is why the mask is 0
    // although the item has one position.
    m.AddPos(1, 9, 1000, 1100, true);
    EXPECT_EQ(m.GetChnlMaskAtData(2000), 0u);
    CPtcItem got;
    ASSERT_TRUE(m.FindItem(1, &got, true));
    EXPECT_EQ(got.positions.size(), 1u);
    m.SetWaveFmt(&kRate);
    // Once the rate is known, adding the next event also brings the stored one into effect: 1000
    // and 3000 give one area, and 2000 lies in it.
    m.AddPos(1, 10, 3000, 3100, false);
    EXPECT_EQ(m.GetChnlMaskAtData(2000), 1u);
}

TEST(PtcTexts, ActivationDeactivationAndInfo)
{
    CPtcItem ra = Channel(4, {{16000, true}, {48000, false}});
    ra.strChnlName = "bench";
    // The index counts from zero and the text from one, so 1 is shown as video stream 2.
    ra.nVideoStrm = 1;
    EXPECT_EQ(ra.GetActivationText(), "Activation of RA: <agent>\r\nAudio channel: 3 (bench)\r\nVideo stream: 2");
    EXPECT_EQ(ra.GetDeactivationText(), "Deactivation of RA: <agent>");
    // The times come from audio positions: 16000 / 16000 is the start at 1 s, and (48000 - 16000)
    // / 16000 is the length of 2 s.
    EXPECT_EQ(ra.GetInfoText(),
        "Name: agent\r\nType: Remote Agent\r\nAudio/Video channels: 3/2\r\nPos/Len: 1.000 s / 2.000 s; \r\n");

    CPtcItem app;
    // Mask 0 has no bit to count, so the text shows channel 0. This type also gets its bare name,
    // without the "RA:" and the angle brackets.
    app.nType = 4, app.strName = "dictation", app.nChnlMask = 0;
    EXPECT_EQ(app.GetActivationText(), "Activation of dictation\r\nAudio channel: 0");
    EXPECT_EQ(
        app.GetInfoText(), "Name: dictation\r\nType: Third-party App\r\nAudio/Video channels: 0/0\r\nPos/Len: \r\n");

    CWorkPtc m;
    m.AddItem(ra);
    EXPECT_EQ(m.GetDeactivationText(4), "Deactivation of RA: <agent>");
    // A mask that no item has gives an empty text.
    EXPECT_EQ(m.GetActivationText(8), "");
    std::vector<std::string> infos;
    EXPECT_EQ(m.GetInfoTexts(&infos), 1u);
    EXPECT_EQ(infos, std::vector<std::string> {ra.GetInfoText()});
}

TEST(PtcTexts, TypeTexts)
{
    // Only 3 and 4 have a real name. 1 and 2 give question marks, while 0 and values outside the
    // table give an empty text.
    const std::pair<int32_t, const char*> cases[]
        = {{0, ""}, {1, "???"}, {2, "???"}, {3, "Remote Agent"}, {4, "Third-party App"}, {5, ""}, {-1, ""}};
    for (auto [type, text] : cases)
        EXPECT_EQ(PtcTypeText(type), text) << type;
}

TEST(PtcModel, ChannelNamesSumMasks)
{
    // The expected value is the arithmetic sum of the masks, not their union: {1, 1} gives 2,
    // where combining the bits would give 1.
    const std::pair<std::vector<int32_t>, int32_t> cases[] = {{{1, 2}, 3}, {{1, 1}, 2}, {{}, 0}};
    for (const auto& [masks, sum] : cases) {
        CWorkPtc m;
        for (int32_t mask : masks) {
            CPtcItem it = Channel(mask, {});
            m.AddItem(it);
            if (mask == 1 && masks.size() == 2 && masks[1] == 1)
                m.AddItem(it); // refused: mask known
        }
        // AddItem keeps one item per mask; LoadPtc takes a record's items as they are.
        CHvkPtc rec;
        HvkPtcList list(masks.size());
        for (size_t i = 0; i < masks.size(); ++i)
            list[i].nChnlMask = masks[i], list[i].nType = 4;
        rec.Set(list);
        // With false the record replaces the items added above, so the number of names matches the
        // record alone.
        m.LoadPtc(rec, false);
        std::vector<std::string> names(masks.empty() ? 0 : 3, "stale"); // replaced, not appended to
        std::vector<int32_t> videos;
        EXPECT_EQ(m.GetChnlNames(&names, nullptr, nullptr, &videos), sum);
        EXPECT_EQ(names.size(), masks.size());
        EXPECT_EQ(videos.size(), masks.size());
    }
}

TEST(PtcModel, CopyForExportByMask)
{
    CWorkPtc m;
    m.SetWaveFmt(&kRate);
    for (int32_t mask : {1, 2, 4})
        m.AddItem(Channel(mask, {{1000, true}}));
    // The filter works bit by bit: 6 is 2 | 4 and keeps these two channels, -1 has all bits set
    // and keeps every channel, and 0 and 8 match none.
    const std::pair<int32_t, std::vector<int32_t>> cases[] = {{-1, {1, 2, 4}}, {0, {}}, {6, {2, 4}}, {8, {}}};
    for (const auto& [mask, kept] : cases) {
        CPtcItemList out;
        out.push_back(std::make_unique<CPtcItem>()); // emptied first
        m.CopyForExport(mask, out);
        std::vector<int32_t> got;
        for (const auto& it : out)
            got.push_back(it->nChnlMask);
        EXPECT_EQ(got, kept) << mask;
        for (const auto& it : out)
            EXPECT_TRUE(it->IsActiveAtAudio(2000)); // areas copied too
    }
}

TEST(PtcModel, BuildItemXmlParsesBack)
{
    CWorkPtc m;
    m.SetWaveFmt(&kRate);
    CPtcItem it = Channel(16, {{1000, true}});
    it.strChnlName = "witness";
    m.AddItem(it);
    std::vector<uint8_t> doc;
    // After the version come the channel's mask, the event id and the mode. The result is 0 when
    // no channel has the mask, which the last call shows together with code 87.
    ASSERT_GT(m.BuildItemXml(2100, 16, 77, 1, doc), 0u);
    HvkPtcItem back;
    int32_t event = 0;
    // The event id comes back through its own argument, since the item that is read holds no
    // positions.
    ASSERT_TRUE(CHvkPtc::ParseItem(2100, Fields(), doc.data(), doc.size(), back, nullptr, &event));
    EXPECT_EQ(event, 77);
    EXPECT_EQ(back.nChnlMask, 16);
    EXPECT_EQ(back.strChnlName, "witness");
    EXPECT_TRUE(back.positions.empty()); // head only

    EXPECT_EQ(m.BuildItemXml(2100, 32, 1, 1, doc), 0u);
    EXPECT_EQ(m.GetCode(), 87u);
}

TEST(PtcModel, SortByChannelKeepsEveryItem)
{
    const std::pair<std::vector<int32_t>, std::vector<int32_t>> cases[] = {
        {{4, 1, 2}, {1, 2, 4}}, {{2, 2, 1}, {1, 2, 2}}, // repeated mask
        {{0, 4, -1}, {4, 0, -1}},                       // masks a pass cannot place
    };
    for (const auto& [in, out] : cases) {
        HvkPtcList list(in.size());
        for (size_t i = 0; i < in.size(); ++i)
            list[i].nChnlMask = in[i];
        CHvkPtc rec;
        rec.Set(list);
        // Sorts the record in place. Masks of a single bit come first, from low to high, with
        // repeated ones side by side; the rest, here 0 and -1, follow in their former order, so no
        // item is lost.
        SortPtcByChnl(rec);
        std::vector<int32_t> got;
        for (const auto& it : rec.Items())
            got.push_back(it.nChnlMask);
        EXPECT_EQ(got, out);
    }
}

TEST(PtcModel, MergeWithFewerItemsLeavesTheRest)
{
    CWorkPtc m;
    m.SetWaveFmt(&kRate);
    HvkPtcList list(2);
    list[0].nChnlMask = 1, list[1].nChnlMask = 2;
    list[0].positions = {{1, 1000, 1100, true}};
    list[1].positions = {{2, 1000, 1100, true}};
    CHvkPtc rec;
    rec.Set(list);
    m.LoadPtc(rec, false);
    // The second record knows only channel 1, now with a deactivation at 2000. A merge updates the
    // channels it finds and does not take a missing one as removed.
    list.resize(1);
    list[0].positions.push_back({3, 2000, 2100, false});
    rec.Set(list);
    m.LoadPtc(rec, true);
    EXPECT_EQ(m.GetCount(), 2u);
    EXPECT_EQ(m.GetChnlMaskAtData(3000), 2u); // channel 1 closed, channel 2 untouched
}

// ---- the export's copy as the bookmark export range edits it ----

CPtcExpList ExportCopy()
{
    // Index 0 is mask 1, active from 16000 to 48000 with event ids 10 and 11. Index 1 is mask 2,
    // active from 64000 with id 20 and no end. The methods of the list address channels by index,
    // not by mask.
    CPtcExpList l(kRate.nAvgBytesPerSec);
    l.items.push_back(std::make_unique<CPtcItem>(Channel(1, {{16000, true}, {48000, false}}, 10)));
    l.items.push_back(std::make_unique<CPtcItem>(Channel(2, {{64000, true}}, 20)));
    return l;
}

TEST(PtcExportCopy, ViewOfAreasAndIds)
{
    const CPtcExpList l = ExportCopy();
    const IBookChnlInfo& v = l;
    ASSERT_EQ(v.GetChnlCount(), 2u);
    const auto a0 = v.GetChnlAreas(0);
    ASSERT_EQ(a0.size(), 1u);
    EXPECT_EQ(a0[0].nBeginPos, 16000u);
    EXPECT_EQ(a0[0].nEndPos, 48000u);
    EXPECT_EQ(a0[0].nBeginId, 10u);
    EXPECT_EQ(a0[0].nEndId, 11u);
    EXPECT_EQ(v.GetChnlAreas(1)[0].nEndPos, kOpen);
    EXPECT_TRUE(v.HasEventId(20));
    EXPECT_FALSE(v.HasEventId(12));
    EXPECT_EQ(v.GetDeactivationText(1), "Deactivation of RA: <agent>");
    // An index behind the last channel gives an empty list.
    EXPECT_TRUE(v.GetChnlAreas(5).empty());
    const struct {
        uint64_t from, to;
        uint32_t mask;
    } ranges[]
        = {{0, 16000, 0}, {0, 16001, 1}, {48000, 64000, 0}, {40000, 70000, 3}, {64000, 64000, 2}, {48000, 48000, 0}};
    // A range with equal ends is taken as a single point: 64000 finds the channel that starts
    // there, while 48000 is already past the end of the first area.
    for (const auto& r : ranges)
        EXPECT_EQ(v.GetActiveMask(r.from, r.to), r.mask) << r.from << "-" << r.to;
}

TEST(PtcExportCopy, CutToARangeAndShift)
{
    // An export of [24000, 56000): channel 1 is cut at both ends, channel 2 starts after.
    CPtcExpList l = ExportCopy();
    // The arguments are channel index, old position, whether it is an activation, new position and
    // new event id.
    l.MoveEvent(0, 48000, false, 40000, 30); // end mark inside the range
    l.CutEventsAfter(56000);
    // This has to come before the cut below: left at 16000, the activation would be removed and
    // the area would lose its start. An event exactly at 24000 survives the cut.
    l.MoveEvent(0, 16000, true, 24000, 31);
    l.CutEventsBefore(24000);
    // Makes the start of the range position 0: 24000 becomes 0 and 40000 becomes 16000.
    l.ShiftEvents(24000);
    const auto a0 = l.GetChnlAreas(0);
    ASSERT_EQ(a0.size(), 1u);
    EXPECT_EQ(a0[0].nBeginPos, 0u);
    EXPECT_EQ(a0[0].nEndPos, 16000u);
    EXPECT_EQ(a0[0].nBeginId, 31u);
    EXPECT_EQ(a0[0].nEndId, 30u);
    EXPECT_TRUE(l.GetChnlAreas(1).empty());
    // The activation at 64000 lay behind 56000 and is gone, but the item itself stays, so the
    // indexes of the channels do not move.
    EXPECT_EQ(l.items[1]->positions.size(), 0u);
}

TEST(PtcExportCopy, CutAtTheEndKeepsDeactivationDropsActivation)
{
    CPtcExpList l(kRate.nAvgBytesPerSec);
    l.items.push_back(std::make_unique<CPtcItem>(Channel(1, {{16000, true}, {32000, false}, {32000, true}})));
    // At 32000 lie a deactivation and an activation. The first is kept because it closes the area;
    // the second would only open one behind the end of the export.
    l.CutEventsAfter(32000);
    ASSERT_EQ(l.items[0]->positions.size(), 2u);
    EXPECT_EQ(l.GetChnlAreas(0)[0].nEndPos, 32000u);
    // Moving names the kind: the activation is not taken for the deactivation at the same place.
    l.MoveEvent(0, 32000, true, 1, 99);
    EXPECT_FALSE(l.HasEventId(99));
}

// The bookmark export range with the model's own copy of the channels: a channel active from
// 5 s to 25 s, exported from 10 s to 20 s, keeps one area over the whole export, marked by the
// two "(partial)" bookmarks the cut made.
TEST(PtcExportCopy, BookmarkExportRangeCutsTheCopy)
{
    constexpr int64_t S = kRate.nAvgBytesPerSec;
    CWorkBook wb;
    const BookRate r {kRate.nSamplesPerSec, kRate.nAvgBytesPerSec, kRate.nBlockAlign};
    wb.SetWaveFmt(&r);
    CBookItem on, off;
    // Flag 4 goes with the activation bookmark and 8 with the deactivation below.
    on.Id = MakeBookId(BK_BOOKMARK, 1), on.Pos = 5 * S, on.Flags = 4, on.PublNote = "Activation of agent";
    off.Id = MakeBookId(BK_BOOKMARK, 2), off.Pos = 25 * S, off.Flags = 8;
    wb.AddItem(on);
    wb.AddItem(off);
    CWorkPtc model;
    model.SetWaveFmt(&kRate);
    model.AddItem(Channel(1, {}));
    // The event takes the id of its bookmark. This shared id ties the two together, and the
    // HasEventId check at the end depends on it.
    model.AddPos(1, int32_t(on.Id), uint64_t(5 * S), uint64_t(5 * S) + 100, true);
    model.AddPos(1, int32_t(off.Id), uint64_t(25 * S), uint64_t(25 * S) + 100, false);

    CPtcExpList copy(kRate.nAvgBytesPerSec);
    model.CopyForExport(-1, copy.items);
    const BookExpPos range {{10}, {20}};
    // Changes both the bookmarks in wb and the channel copy in place, cutting them to the range
    // and moving its start to 0. The ten seconds left are therefore expected from 0 to 10 * S.
    GetExpBook(wb, &range, 30 * S, 0, true, false, &copy);

    const auto areas = copy.GetChnlAreas(0);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].nBeginPos, 0u);
    EXPECT_EQ(areas[0].nEndPos, uint64_t(10 * S));
    const auto items = wb.GetItemsCopy();
    ASSERT_EQ(items.size(), 2u);
    for (const CBookItem& it : items) {
        EXPECT_TRUE(copy.HasEventId(it.Id)) << it.PublNote; // each mark names its event
        EXPECT_NE(it.PublNote.find("(partial)"), std::string::npos);
    }
    EXPECT_EQ(items[0].PublNote, "Activation of agent\r\n(partial)");
    // The bookmark off was given no text, so the expected note starts with the deactivation text
    // of the channel.
    EXPECT_EQ(items[1].PublNote, "Deactivation of RA: <agent>\r\n(partial)");
    // The recording's own model is untouched.
    EXPECT_EQ(model.GetChnlMaskAtData(uint64_t(22 * S)), 1u);
}

} // namespace
