// The worker over recordings of the project's writer: levels of plain PCM against ffmpeg's
// from the start and from the middle, a byte-built stream with every kind of record, part-time
// channels and sealed audio, compressed channels encoded by ffmpeg, jumps, stops and the
// bookmark model's edits.
#include "SndImgTestUtil.h"

#include "CryptData.h"
#include "HvkBytes.h"
#include "Mp3WaveFmt.h"
#include "SealArea.h"
#include "WorkKey.h"

using namespace sndimgtest;

namespace {

constexpr int kWorkRate = 8000;

// A signal whose level changes every 0.37 s, so that every slot has levels of its own.
std::vector<int16_t> Varied(double seconds, int rate)
{
    std::vector<int16_t> s(size_t(seconds * rate));
    uint32_t noise = 99;
    for (size_t i = 0; i < s.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double a = 2000.0 + 9000.0 * std::fabs(std::sin(double(i / size_t(0.37 * rate)) * 1.3));
        s[i] = int16_t(a * std::sin(double(i) * 0.07) + int(noise >> 24) % 201 - 100);
    }
    return s;
}

TEST_F(WorkerTest, PlainPcmLevelsEqualFfmpegsFromTheStartAndFromTheMiddle)
{
    const auto pcm = Bytes(Varied(30.0, kWorkRate));
    Write(hvktest::PcmMeta(1), pcm.size(), pcm);
    const Levels ff = FfmpegLevels(Raw(pcm), kWorkRate, 1);
    ASSERT_EQ(ff.size(), 300u);

    // A jump to 12.34 s: the first run starts at the slot after it and runs to the end.
    ASSERT_TRUE(RunFrom(12.34)) << g_MessErr.GetText();
    EXPECT_DOUBLE_EQ(worker.StartTime(), 12.4);
    Levels got = SlotLevels(data);
    ASSERT_EQ(got.size(), 300u);
    for (size_t i = 0; i < 124; ++i)
        EXPECT_EQ(got[i].first, 99999) << "slot " << i << " is left for the next run";
    for (size_t i = 124; i < 300; ++i)
        EXPECT_EQ(got[i], ff[i]) << "slot " << i;

    // The run from the beginning fills the rest and stops at the computed cells.
    EXPECT_TRUE(worker.RestartDue(worker.FinishTick() + CWorkSndImg::kRestartMs));
    worker.WaitFinished();
    EXPECT_EQ(SlotLevels(data), ff);
    EXPECT_TRUE(data.IsComplete());
    EXPECT_FALSE(worker.RestartDue(worker.FinishTick() + CWorkSndImg::kRestartMs)) << "nothing left to do";
}

// Frames of the channels of a mask, each channel holding its own constant.
std::vector<uint8_t> ConstFrames(size_t frames, const std::vector<int16_t>& values)
{
    std::vector<uint8_t> b;
    for (size_t f = 0; f < frames; ++f)
        for (int16_t v : values)
            b.push_back(uint8_t(v)), b.push_back(uint8_t(uint16_t(v) >> 8));
    return b;
}

void Put(std::vector<uint8_t>& to, const std::vector<uint8_t>& what)
{
    to.insert(to.end(), what.begin(), what.end());
}

std::vector<uint8_t> Record(const char tag[8], const std::vector<uint8_t>& rest)
{
    std::vector<uint8_t> r(tag, tag + 8);
    Put(r, rest);
    return r;
}

std::vector<uint8_t> Le32(uint32_t v)
{
    std::vector<uint8_t> b(4);
    HvkLe::PutU32(b.data(), v);
    return b;
}

std::vector<uint8_t> Le64(uint64_t v)
{
    std::vector<uint8_t> b(8);
    HvkLe::PutU64(b.data(), v);
    return b;
}

HvkVideoStrm VideoStream()
{
    HvkVideoStrm v;
    v.nResX = 64, v.nResY = 48, v.dwFourCC = 0x34363248, v.nBits = 24, v.nRate = 10;
    v.strCodec = "H.264";
    v.bmi.assign(40, 0);
    HvkLe::PutU32(v.bmi.data(), 40);
    HvkLe::PutU32(v.bmi.data() + 4, 64);
    HvkLe::PutU32(v.bmi.data() + 8, 48);
    HvkLe::PutU16(v.bmi.data() + 12, 1);
    HvkLe::PutU16(v.bmi.data() + 14, 24);
    HvkLe::PutU32(v.bmi.data() + 16, 0x34363248);
    return v;
}

const std::string kKey = "SNDIMGKEY-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefgh";

// Channels 2 and 4 (3000 and 6000) for 2 s with every kind of record between the frames;
// channel 5 (9000) joins at a channel-set record; then 1 s (3.0 to 4.0 s) sealed frame by
// frame, and 1 s more.
struct ByteBuiltStream {
    std::vector<uint8_t> bytes;
    HvkPtcList ptc;
    uint64_t sealFrom = 0, sealTo = 0;
    ByteBuiltStream()
    {
        Put(bytes, ConstFrames(4000, {3000, 6000}));
        Put(bytes, Record("audi#mrk", {}));
        Put(bytes, ConstFrames(2000, {3000, 6000}));
        std::vector<uint8_t> att = Le64(80);
        att.resize(72, 0x23); // '#' bytes inside the attachment are not records
        Put(bytes, Record("attx#bgn", att));
        Put(bytes, ConstFrames(2000, {3000, 6000}));
        // A video frame record, skipped because the recording has a video stream.
        std::vector<uint8_t> cadr = Le32(40);
        cadr.resize(32, 0);
        Put(bytes, Record("cadr#bgn", cadr));
        Put(bytes, ConstFrames(8000, {3000, 6000}));
        const uint64_t at = bytes.size();
        Put(bytes, Record("ptch#str", {4, 0, 0, 0, 'a', 'b', 'c', 'd'}));
        Put(bytes, ConstFrames(8000, {3000, 6000, 9000}));
        sealFrom = bytes.size();
        auto sealed = ConstFrames(8000, {3000, 6000, 9000});
        for (size_t i = 0; i < sealed.size(); i += 6)
            CryptData_CryptOnceInPlace(kKey, sealed.data() + i, 6);
        Put(bytes, sealed);
        sealTo = bytes.size();
        Put(bytes, ConstFrames(8000, {3000, 6000, 9000}));
        HvkPtcItem it;
        it.nChnlMask = 0x10;
        it.positions.push_back({1, 16000 * 2, int64_t(at), true});
        ptc.push_back(it);
    }
};

class ByteBuilt : public WorkerTest, public ::testing::WithParamInterface<bool> { };

TEST_P(ByteBuilt, EveryBlockReachesTheBufferOfItsChannel)
{
    const bool unlocked = GetParam();
    ByteBuiltStream s;
    CHvkMeta meta = hvktest::PcmMeta(0x0A);
    HvkVideoStrmList streams;
    streams.items.push_back(VideoStream());
    meta.SetVideoStrms(streams);
    HvkCryptInfo info;
    CWorkKey::MakeBlock(kKey, "secret", "override", info);
    meta.SetCrypt(info);
    Write(meta, 5 * 16000, s.bytes, &s.ptc);
    ASSERT_TRUE(wf->HasChannels());
    if (unlocked) {
        ASSERT_NE(wf->CheckWPassword("secret"), WKEY_WRONG);
    }
    BookArea a;
    a.SetBegin(s.sealFrom, 3 * 16000, 3000);
    a.SetEnd(s.sealTo, 4 * 16000, 4000);
    a.State = SAS_SEALED;
    wf->book.SetSealMap({a});

    ASSERT_TRUE(RunFrom(0)) << g_MessErr.GetText();
    const auto cells = data.CopySlots();
    ASSERT_EQ(cells.size(), 50u);
    for (size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(i);
        const bool inSeal = i >= 30 && i < 40;
        if (inSeal && !unlocked) {
            EXPECT_EQ(cells[i].skip, 1);
            EXPECT_EQ(cells[i].state, 0) << "sealed audio without the key is not drawn";
            continue;
        }
        ASSERT_EQ(cells[i].state, 1);
        // Channels 2 and 4 mixed: 3000/2 + 6000/2; with channel 5: 3000/3 + 6000/3 + 9000/3.
        const int want = i < 20 ? 4500 : 6000;
        EXPECT_EQ(std::lround(cells[i].levels[0] * 32768), want);
        EXPECT_EQ(std::lround(cells[i].levels[1] * 32768), want);
    }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutTheKey, ByteBuilt, ::testing::Values(false, true));

// A record whose length is below its minimum (an attachment's written as 0) at 1.0 s, with
// the attachment's bytes behind it: the levels before it are kept, the walk goes on at the
// position table's next point, and the slots in between are missing. Without a later point
// only the head is stepped over (here a bare head: nothing is lost).
struct DamageCase {
    const char* name;
    size_t body;      // bytes behind the damaged head
    bool tablePoints; // a point every second
    int missingFrom, missingTo;
};
class DamagedRecord : public WorkerTest, public ::testing::WithParamInterface<DamageCase> { };

TEST_P(DamagedRecord, LevelsOnBothSidesAndTheGapMissing)
{
    const DamageCase& c = GetParam();
    std::vector<uint8_t> bytes = ConstFrames(8000, {1000});
    std::vector<uint8_t> body = Le64(0);
    body.resize(8 + c.body, 0x7F); // loud bytes: read as audio, they would show
    Put(bytes, Record("attx#bgn", body));
    std::vector<HvkTablItem> points = {{0, 0}, {1000, 16000}};
    for (int sec = 2; sec <= 4; ++sec) {
        points.push_back({uint64_t(sec) * 1000, int64_t(bytes.size())});
        Put(bytes, ConstFrames(8000, {1000}));
    }
    points.pop_back();
    Write(hvktest::PcmMeta(1), 4 * 16000, bytes, nullptr, c.tablePoints ? points : std::vector<HvkTablItem> {{0, 0}});
    ASSERT_TRUE(RunFrom(0)) << worker.RunError().GetText();
    EXPECT_TRUE(g_MessErr.GetPoint().empty()) << "the application's error stays the UI's";
    EXPECT_TRUE(data.IsComplete()) << "nothing left to restart for";
    const auto cells = data.CopySlots();
    ASSERT_EQ(cells.size(), 40u);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        if (i >= c.missingFrom && i < c.missingTo) {
            EXPECT_EQ(cells[size_t(i)].state, SndImgData::kMissing);
            continue;
        }
        ASSERT_EQ(cells[size_t(i)].state, 1);
        EXPECT_EQ(std::lround(cells[size_t(i)].levels[1] * 32768), 1000);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedRecord,
    ::testing::Values(DamageCase {"AttachmentBytesBehind", 56, true, 10, 20}, DamageCase {"BareHead", 0, false, 0, 0}),
    [](const auto& i) { return std::string(i.param.name); });

// A read that fails (the file cut short after it was opened): the run ends with its error in
// the worker's own object, is started again once, and what it could not read is missing.
TEST_F(WorkerTest, AFailedRunIsStartedAgainOnceAndLeavesTheRestMissing)
{
    const auto pcm = Bytes(std::vector<int16_t>(size_t(20 * kWorkRate), 1000));
    Write(hvktest::PcmMeta(1), pcm.size(), pcm);
    std::filesystem::resize_file(files.back(), wf->nDataOffset + 5 * 16000);
    EXPECT_FALSE(RunFrom(0));
    EXPECT_FALSE(worker.RunError().GetPoint().empty());
    EXPECT_TRUE(g_MessErr.GetPoint().empty()) << g_MessErr.GetPoint();
    EXPECT_FALSE(data.IsComplete());
    ASSERT_TRUE(worker.RestartDue(worker.FinishTick() + CWorkSndImg::kRestartMs));
    worker.WaitFinished();
    EXPECT_TRUE(worker.Failed());
    EXPECT_FALSE(worker.RestartDue(worker.FinishTick() + CWorkSndImg::kRestartMs)) << "once only";
    EXPECT_TRUE(data.IsComplete());
    const auto cells = data.CopySlots();
    EXPECT_EQ(cells[10].state, 1);
    EXPECT_EQ(cells[150].state, SndImgData::kMissing);
}

TEST_F(WorkerTest, AStopInTheMiddleStoresNoPaddedSlot)
{
    // 10 minutes at a constant level: a slot padded with silence would show 0 as its minimum.
    const auto pcm = Bytes(std::vector<int16_t>(size_t(600 * kWorkRate), 1000));
    Write(hvktest::PcmMeta(1), pcm.size(), pcm);
    ASSERT_TRUE(worker.Open(wf.get(), &data));
    worker.Stop();
    EXPECT_LT(worker.StartTime(), 0);
    EXPECT_FALSE(worker.Failed());
    for (const auto& s : data.CopySlots()) {
        if (s.state) {
            ASSERT_FLOAT_EQ(s.levels[0], 1000 / 32768.0f);
        }
    }
    EXPECT_FALSE(data.IsComplete());
}

TEST_F(WorkerTest, AJumpRestartsAtThePlayPositionAndLeavesTheRestForLater)
{
    const auto pcm = Bytes(std::vector<int16_t>(size_t(600 * kWorkRate), 1000));
    Write(hvktest::PcmMeta(1), pcm.size(), pcm);
    // The first run from the start, stopped at once, is then started at 300 s.
    ASSERT_TRUE(worker.Open(wf.get(), &data));
    worker.Stop();
    wf->play->dCurSec = 300.0;
    data.ResetLevels(); // whatever the stopped run had computed
    worker.Start(false);
    EXPECT_DOUBLE_EQ(worker.StartTime(), 300.0);
    worker.WaitFinished();
    const auto cells = data.CopySlots();
    EXPECT_EQ(cells[3000].state, 1);
    EXPECT_EQ(cells[5999].state, 1);
    EXPECT_EQ(cells[2999].state, 0) << "the run from the jump goes to the end only";
    EXPECT_EQ(cells[1500].state, 0);
    EXPECT_TRUE(worker.RestartDue(worker.FinishTick() + CWorkSndImg::kRestartMs));
    worker.WaitFinished();
    EXPECT_TRUE(data.IsComplete());
}

// The sound image of the test's bookmark model.
class SoundImageHost : public IBookHost {
public:
    explicit SoundImageHost(SndImgData& d) : data(d) { }
    void Prot(const std::string&, bool, bool) override { }
    IBookSoundImage* GetSoundImage() override { return &data; }
    std::vector<uint32_t> GetSelectedBookIds() override { return {}; }
    SndImgData& data;
};

std::vector<std::pair<int, uint32_t>> Marks(const SndImgData& d)
{
    std::vector<std::pair<int, uint32_t>> m;
    const auto cells = d.CopySlots();
    for (size_t i = 0; i < cells.size(); ++i)
        for (const auto& b : cells[i].books)
            m.emplace_back(int(i), b.id);
    return m;
}

TEST_F(WorkerTest, TheBookmarkModelsEditsMoveTheMarks)
{
    const auto pcm = Bytes(std::vector<int16_t>(size_t(10 * kWorkRate), 0));
    Write(hvktest::PcmMeta(1), pcm.size(), pcm);
    const uint32_t id = wf->book.AddBookmark(2 * 16000 + 800, 0, true, nullptr, 0); // 2.05 s
    SoundImageHost host(data);
    wf->book.SetHost(&host);
    ASSERT_TRUE(RunFrom(0));
    EXPECT_EQ(Marks(data), (std::vector<std::pair<int, uint32_t>> {{20, id}}));
    EXPECT_EQ(data.CopySlots()[20].books[0].text, wf->book.GetSndImgBookText(id));
    wf->book.SetItemPos(id, 7 * 16000, 0);
    EXPECT_EQ(Marks(data), (std::vector<std::pair<int, uint32_t>> {{70, id}})) << "moved, not copied";
    wf->book.DeleteItems(&id, 1);
    EXPECT_TRUE(Marks(data).empty());
    wf->book.SetHost(nullptr);
}

// A recording of 10.05 s: its last 0.05 s have no slot, so a bookmark there is drawn in the
// last one, and leaves it when it is moved or deleted. A bookmark made after the set-up has
// its mark at once.
TEST_F(WorkerTest, AMarkInTheLastPartialTenthLeavesTheSlotItWasDrawnIn)
{
    const auto pcm = Bytes(std::vector<int16_t>(size_t(10.05 * kWorkRate), 0));
    Write(hvktest::PcmMeta(1), pcm.size(), pcm);
    const uint32_t moved = wf->book.AddBookmark(160480, 0, true, nullptr, 0); // 10.03 s
    SoundImageHost host(data);
    wf->book.SetHost(&host);
    ASSERT_TRUE(RunFrom(0));
    ASSERT_EQ(data.SlotCount(), 100);
    EXPECT_EQ(Marks(data), (std::vector<std::pair<int, uint32_t>> {{99, moved}}));
    const uint32_t deleted = wf->book.AddBookmark(160320, 0, true, nullptr, 0); // 10.02 s, made now
    EXPECT_EQ(Marks(data), (std::vector<std::pair<int, uint32_t>> {{99, moved}, {99, deleted}}));
    wf->book.SetItemPos(moved, 5 * 16000, 0);
    wf->book.DeleteItems(&deleted, 1);
    EXPECT_EQ(Marks(data), (std::vector<std::pair<int, uint32_t>> {{50, moved}}));
    wf->book.SetHost(nullptr);
}

} // namespace
