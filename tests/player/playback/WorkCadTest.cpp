// The channel-activity search over recordings of the project's writer: the demonstration
// recording's turns, the jump windows, sealed audio, IMA ADPCM channels encoded by ffmpeg,
// pause and cancel, and damaged or refused input.
#include "WorkCad.h"

#include "ChnlsActvCtrl.h"
#include "CodecFixtures.h"
#include "CryptData.h"
#include "PlayTestUtil.h"
#include "SealArea.h"
#include "WorkKey.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace playtest;

namespace {

constexpr int kCadRate = 8000;
const std::string kContent = "CADKEY-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijk";

std::string SamplePath()
{
    return std::string(HVK_TEST_BINARY_DIR) + "/sample/court-sample.hvk";
}

// Turns of speech on the channels of a recording: espeak-ng's sentence at the given times
// over a low room noise on every channel.
struct Turn {
    int chnl;
    double at;
};

class Speech {
public:
    static Speech& Get()
    {
        static Speech s;
        return s;
    }
    bool Have() const { return !m_pcm.empty(); }
    const std::vector<int16_t>& Pcm() const { return m_pcm; }
    const codecfx::FixtureDir& Dir() const { return m_dir; }

private:
    Speech()
    {
        std::string path;
        codecfx::WavParts w;
        if (!codecfx::SharedSpeech(kCadRate, 1, path) || !codecfx::ReadWav(path, w))
            return;
        m_pcm.resize(w.data.size() / 2);
        std::memcpy(m_pcm.data(), w.data.data(), m_pcm.size() * 2);
    }
    codecfx::FixtureDir m_dir;
    std::vector<int16_t> m_pcm;
};

std::vector<std::vector<int16_t>> Channels(int n, double seconds, const std::vector<Turn>& turns)
{
    std::vector<std::vector<int16_t>> c(size_t(n), std::vector<int16_t>(size_t(seconds * kCadRate)));
    uint32_t noise = 77;
    for (auto& ch : c)
        for (auto& v : ch) {
            noise = noise * 1664525u + 1013904223u;
            v = int16_t(int(noise >> 24) % 61 - 30);
        }
    const auto& sp = Speech::Get().Pcm();
    for (const Turn& t : turns) {
        auto& ch = c[size_t(t.chnl)];
        const size_t from = size_t(t.at * kCadRate);
        for (size_t i = 0; i < sp.size() && from + i < ch.size(); ++i)
            ch[from + i] = int16_t(std::clamp(int(ch[from + i]) + sp[i], -32768, 32767));
    }
    return c;
}

std::vector<uint8_t> Interleave(const std::vector<std::vector<uint8_t>>& chnls, size_t block)
{
    std::vector<uint8_t> out;
    for (size_t at = 0; at + block <= chnls[0].size(); at += block)
        for (const auto& c : chnls)
            out.insert(out.end(), c.begin() + long(at), c.begin() + long(at + block));
    return out;
}

std::vector<uint8_t> Bytes(const std::vector<int16_t>& s)
{
    std::vector<uint8_t> b(s.size() * 2);
    std::memcpy(b.data(), s.data(), b.size());
    return b;
}

class WorkCadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hvktest::App();
        g_MessErr.Clear();
    }
    void TearDown() override
    {
        wf.reset();
        if (!path.empty())
            std::remove(path.c_str());
    }
    bool Open(const std::string& p)
    {
        wf = std::make_unique<CWorkFile>(nullptr);
        wf->SetOptions(&opts);
        return wf->OpenWFile(p, false, 0, false);
    }
    // Writes and opens a recording of the channels in the wave format (PCM when none given).
    void Write(const std::vector<uint8_t>& data, int chnls, uint64_t oneChnlLen, std::vector<uint8_t> fmt = {},
        bool protect = false)
    {
        CHvkMeta meta = hvktest::PcmMeta((1u << chnls) - 1);
        if (!fmt.empty())
            meta.m_audio.wfmt = fmt;
        if (protect) {
            HvkCryptInfo info;
            CWorkKey::MakeBlock(kContent, "secret", "override", info);
            meta.SetCrypt(info);
        }
        path = TempPath("cad");
        WritePcmRecording(path, meta, oneChnlLen, data);
        ASSERT_TRUE(Open(path)) << g_MessErr.GetText();
    }
    void WritePcm(int n, double seconds, const std::vector<Turn>& turns, bool protect = false)
    {
        std::vector<std::vector<uint8_t>> b;
        for (const auto& c : Channels(n, seconds, turns))
            b.push_back(Bytes(c));
        data = Interleave(b, 2);
        Write(data, n, b[0].size(), {}, protect);
    }
    std::vector<double> ResultSecs() const
    {
        std::vector<double> s;
        for (const auto& r : wf->play->cad.results)
            s.push_back(wf->PosToSec(uint64_t(r.pos)));
        return s;
    }
    // Each turn found once, within half a second of its start.
    void ExpectTurns(const std::vector<double>& starts) const
    {
        const auto got = ResultSecs();
        ASSERT_EQ(got.size(), starts.size()) << testing::PrintToString(got);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], starts[i], 0.5) << i;
    }
    int Search(int watched = -1)
    {
        CWorkCad cad(*wf);
        return cad.CadProc(watched);
    }
    TestOpts opts;
    std::unique_ptr<CWorkFile> wf;
    std::string path;
    std::vector<uint8_t> data;
};

TEST_F(WorkCadTest, SampleGivesOneResultPerTurn)
{
    if (!std::filesystem::exists(SamplePath()))
        GTEST_SKIP() << "no sample recording built";
    ASSERT_TRUE(Open(SamplePath())) << g_MessErr.GetText();
    std::vector<double> turns;
    std::vector<std::string> speakers;
    for (int i = 0; i < wf->book.GetCount(); ++i) {
        CBookItem it;
        if (wf->book.GetItem(wf->book.GetItemId(i), &it) && it.Kind() == 0 && !it.Speaker.empty()) {
            turns.push_back(wf->PosToSec(uint64_t(it.Pos)));
            speakers.push_back(it.Speaker);
        }
    }
    ASSERT_EQ(turns.size(), 3u);
    ASSERT_EQ(Search(), 1) << g_MessErr.FormatInfo(true, false);
    EXPECT_FALSE(wf->play->bCadRunning);
    ExpectTurns(turns);
    const auto& r = wf->play->cad.results;
    for (size_t i = 0; i < r.size() && i < speakers.size(); ++i)
        EXPECT_NE(r[i].label.find(speakers[i]), std::string::npos) << r[i].label;
}

TEST_F(WorkCadTest, JumpLandsBeforeTheChannelsNextTurnOrFindsNothing)
{
    if (!std::filesystem::exists(SamplePath()))
        GTEST_SKIP() << "no sample recording built";
    ASSERT_TRUE(Open(SamplePath())) << g_MessErr.GetText();
    wf->play->dCurSec = 5.0;
    double at = 0;
    ASSERT_EQ(CWorkCad::CadJump(*wf, 2, &at), 1) << g_MessErr.FormatInfo(true, false);
    EXPECT_NEAR(at, 16.06, 0.5);
    EXPECT_TRUE(wf->play->cad.results.empty()); // a jump collects no results
    // The judge spoke only before: from 12 s the search (from 2 s on) finds no new start.
    wf->play->dCurSec = 12.0;
    EXPECT_EQ(CWorkCad::CadJump(*wf, 0, &at), 1);
    EXPECT_EQ(at, -1.0);
    EXPECT_EQ(wf->play->cad.dJumpPos, -1.0);
}

TEST(WorkCadJump, WindowAroundThePlayPosition)
{
    EXPECT_EQ(CWorkCad::JumpFrom(5.0), 0.0);
    EXPECT_EQ(CWorkCad::JumpFrom(40.0), 30.0);
    EXPECT_FALSE(CWorkCad::JumpTakes(40.8, 40.0));
    EXPECT_FALSE(CWorkCad::JumpTakes(41.0, 40.0));
    EXPECT_TRUE(CWorkCad::JumpTakes(41.2, 40.0));
    CChnlsActvCtrl c;
    c.SetJumpPos(41.2);
    EXPECT_DOUBLE_EQ(c.dJumpPos, 40.7);
}

TEST_F(WorkCadTest, JumpStartsTenSecondsBackAndSkipsStartsTooClose)
{
    if (!Speech::Get().Have())
        GTEST_SKIP() << "espeak-ng or ffmpeg missing";
    // Channel 1 starts at 5 s and at 31 s; from 40 s the search begins at 30 s.
    WritePcm(2, 40.0, {{1, 5.0}, {0, 17.0}, {1, 31.0}});
    wf->play->dCurSec = 40.0 - 10.0 + 0.3; // just after the second start: too close to count
    double at = 0;
    EXPECT_EQ(CWorkCad::CadJump(*wf, 1, &at), 1);
    EXPECT_EQ(at, -1.0);
    wf->play->dCurSec = 29.0;
    ASSERT_EQ(CWorkCad::CadJump(*wf, 1, &at), 1);
    EXPECT_NEAR(at, 31.0, 0.5);
    // The play engine's hook gives the position to look from.
    wf->play->dCurSec = 0.0;
    ASSERT_EQ(CWorkCad::CadJump(*wf, 1, 29.0, &at), 1);
    EXPECT_NEAR(at, 31.0, 0.5);
}

TEST_F(WorkCadTest, SealedAudioIsSearchedOnlyWhenUnlocked)
{
    if (!Speech::Get().Have())
        GTEST_SKIP() << "espeak-ng or ffmpeg missing";
    std::vector<std::vector<uint8_t>> b;
    for (const auto& c : Channels(2, 24.0, {{0, 5.0}, {1, 14.0}}))
        b.push_back(Bytes(c));
    data = Interleave(b, 2);
    // The second speaker's turn lies in a sealed area, enciphered frame by frame.
    const uint64_t from = 13 * kCadRate * 4, to = 21 * kCadRate * 4;
    for (uint64_t p = from; p < to; p += 4)
        CryptData_CryptOnceInPlace(kContent, data.data() + p, 4);
    BookArea area;
    area.SetBegin(from, from / 2, 0);
    area.SetEnd(to, to / 2, 0);
    area.State = SAS_MARKS;
    for (bool unlock : {false, true}) {
        Write(data, 2, b[0].size(), {}, true);
        wf->book.SetSealMap({area});
        if (unlock) {
            ASSERT_EQ(wf->CheckWPassword("secret"), WKEY_RIGHT);
        }
        ASSERT_EQ(Search(), 1) << g_MessErr.FormatInfo(true, false);
        if (unlock)
            ExpectTurns({5.0, 14.0});
        else
            ExpectTurns({5.0});
    }
}

TEST_F(WorkCadTest, LongAttachmentIsSteppedOverAndAPartFrameAtTheEndDropped)
{
    if (!Speech::Get().Have())
        GTEST_SKIP() << "espeak-ng or ffmpeg missing";
    std::vector<std::vector<uint8_t>> b;
    for (const auto& c : Channels(2, 22.0, {{0, 5.0}, {1, 14.0}}))
        b.push_back(Bytes(c));
    const auto frames = Interleave(b, 2);
    // An attached file far longer than one read, between the turns, and half a frame at the end.
    const size_t at = 11 * kCadRate * 4;
    std::vector<uint8_t> att(300000, 0);
    std::memcpy(att.data(), "attx#bgn", 8);
    const uint64_t len = att.size();
    std::memcpy(att.data() + 8, &len, 8);
    data.assign(frames.begin(), frames.begin() + long(at));
    data.insert(data.end(), att.begin(), att.end());
    data.insert(data.end(), frames.begin() + long(at), frames.end());
    data.insert(data.end(), {1, 2});
    Write(data, 2, b[0].size());
    ASSERT_EQ(Search(), 1) << g_MessErr.FormatInfo(true, false);
    ExpectTurns({5.0, 14.0});
}

TEST_F(WorkCadTest, ImaAdpcmChannelsAreConvertedAndSearched)
{
    if (!Speech::Get().Have() || !codecfx::HaveEncoder("adpcm_ima_wav"))
        GTEST_SKIP() << "espeak-ng or ffmpeg missing";
    const auto& dir = Speech::Get().Dir();
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<uint8_t> fmt;
    int n = 0;
    for (const auto& c : Channels(2, 20.0, {{0, 5.0}, {1, 12.0}})) {
        const std::string raw = dir.File("cad" + std::to_string(n) + ".raw");
        const std::string wav = dir.File("cad" + std::to_string(n++) + ".wav");
        const auto bytes = Bytes(c);
        std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        ASSERT_TRUE(codecfx::Run(
            "ffmpeg -v error -y -f s16le -ar 8000 -ac 1 -i '" + raw + "' -c:a adpcm_ima_wav -f wav '" + wav + "'"));
        codecfx::WavParts w;
        ASSERT_TRUE(codecfx::ReadWav(wav, w));
        fmt = w.fmt;
        blocks.push_back(w.data);
    }
    const size_t align = size_t(fmt[12] | fmt[13] << 8);
    ASSERT_EQ(fmt[0], 0x11);
    ASSERT_GE(fmt.size(), 20u);
    // ffmpeg's WAV header gives the PCM byte rate; a recording holds the stream's own.
    const uint32_t perBlock = uint32_t(fmt[18] | fmt[19] << 8);
    const uint32_t avg = uint32_t(std::lround(double(kCadRate) * double(align) / perBlock));
    for (int i = 0; i < 4; ++i)
        fmt[size_t(8 + i)] = uint8_t(avg >> (8 * i));
    data = Interleave(blocks, align);
    Write(data, 2, blocks[0].size() / align * align, fmt);
    ASSERT_EQ(Search(), 1) << g_MessErr.FormatInfo(true, false);
    ExpectTurns({5.0, 12.0});
}

// Progress arrives as posted events; past the given percent the test asks the user's
// question, which holds the search.
class PauseAt : public QObject {
public:
    PauseAt(CWorkFile& wf, int percent) : m_wf(wf), m_percent(percent) { }
    bool event(QEvent* e) override
    {
        AcceptCrossThread();
        if (e->type() != WorkMsgEvent::EventType())
            return QObject::event(e);
        const auto* m = static_cast<WorkMsgEvent*>(e);
        last = int(m->wParam);
        if (last >= m_percent)
            m_wf.GetLongOp().bPause = true;
        return true;
    }
    int last = -1;

private:
    CWorkFile& m_wf;
    int m_percent;
};

TEST_F(WorkCadTest, PauseHoldsTheSearchAndCancelEndsItWithTheResultsSoFar)
{
    if (!std::filesystem::exists(SamplePath()))
        GTEST_SKIP() << "no sample recording built";
    ASSERT_TRUE(Open(SamplePath())) << g_MessErr.GetText();
    PauseAt target(*wf, 60); // after the judge and the plaintiff's attorney began
    int steps1 = 0, steps2 = 0;
    wf->SetProgressWnd(&target, 1026, &steps1, &steps2);
    CWorkFile::LongOp& op = wf->GetLongOp();
    op.nKind = 1;
    std::atomic<int> result {99};
    std::atomic<bool> done {false};
    std::thread worker;
    // Whatever fails below, the worker is ended and joined before the test returns.
    struct EndWorker {
        std::thread& t;
        CWorkFile::LongOp& op;
        ~EndWorker()
        {
            op.bCancel = true;
            if (t.joinable())
                t.join();
        }
    } end {worker, op};
    // The question is asked when the UI thread takes a progress notice, which on a busy machine
    // can come after the search's end: then the search runs again, until the pause lands in it.
    for (int run = 0; run < 10; ++run) {
        steps1 = steps2 = 0;
        target.last = -1;
        op.bPause = false;
        done = false;
        worker = std::thread([&] {
            result = Search();
            done = true;
        });
        ASSERT_TRUE(hvktest::WaitFor([&] {
            QCoreApplication::sendPostedEvents(&target);
            return op.bHeld.load() || done.load();
        }));
        if (!done.load())
            break;
        worker.join();
        QCoreApplication::sendPostedEvents(&target);
    }
    ASSERT_FALSE(done.load()) << "the search ended before the pause was seen, ten times";
    EXPECT_TRUE(wf->play->bCadRunning);
    const int percent = target.last;
    const size_t found = wf->play->cad.results.size();
    EXPECT_GE(found, 1u);
    EXPECT_LT(percent, 99);
    // Held: nothing more is read while the question is open.
    QCoreApplication::sendPostedEvents(&target);
    EXPECT_EQ(target.last, percent);
    op.bCancel = true;
    worker.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(wf->play->cad.results.size(), found);
    EXPECT_FALSE(wf->play->bCadRunning);
    EXPECT_EQ(steps1, 1);
    EXPECT_EQ(steps2, 1);
    op.nKind = 0, op.bPause = false, op.bCancel = false;
    wf->ClearProgressWnd();
}

TEST_F(WorkCadTest, DamagedStreamEndsTheSearchWithAFormatError)
{
    std::vector<uint8_t> d(2 * kCadRate * 2, 0);
    std::vector<uint8_t> att(64, 0);
    std::memcpy(att.data(), "attx#bgn", 8);
    att[8] = 20; // shorter than any attachment record
    d.insert(d.end(), att.begin(), att.end());
    d.resize(d.size() + 2 * kCadRate * 2, 0);
    Write(d, 1, d.size());
    EXPECT_EQ(Search(), -1);
    EXPECT_EQ(g_MessErr.GetCode(), 13u);
    EXPECT_NE(g_MessErr.GetTextExt().find("1 chnls"), std::string::npos) << g_MessErr.GetTextExt();
    EXPECT_FALSE(wf->play->bCadRunning);
}

TEST_F(WorkCadTest, RefusedFormatEndsTheSearchWithTheDriverText)
{
    // A format tag no codec of the system knows, in a recording opened without the codec
    // check (the program's check refuses it at the opening already).
    IWorkCodecs* check = GetWorkCodecs();
    SetWorkCodecs(nullptr);
    std::vector<uint8_t> fmt = {0x34, 0x12, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 0, 0};
    Write(std::vector<uint8_t>(8000, 0x80), 1, 8000, fmt);
    SetWorkCodecs(check);
    EXPECT_EQ(Search(), -1);
    EXPECT_NE(g_MessErr.GetText().find("driver"), std::string::npos) << g_MessErr.GetText();
}

} // namespace
