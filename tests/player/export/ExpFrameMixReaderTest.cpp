// The frame reader of an exported stream with scripted decoders on threads of their own: one
// that answers every frame at once, one that holds its frames until it is stopped, one that
// never answers. Pictures carry their frame number in the first byte.
#include "ExpFrameMixReader.h"
#include "ExpTestMedia.h"
#include "File64.h"
#include "MessError.h"
#include "Tarnlib/Include/Core/CoreTestLog.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace {

constexpr int kW = 160, kH = 120;
constexpr int64_t kMs = 10000; // 100-ns units

// HoldsBack: like a decoder with a picture delay, the last three frames come out only on a
// drain (and are lost on a stop); LosesLast: the same, but a drain gives no picture for them
// (as for damaged frames at the end).
enum class Mode { Instant, UntilStopped, Stuck, HoldsBack, LosesLast };
constexpr size_t kHeldBack = 3;

class ScriptedDecoder : public IExpFrameDecoder {
public:
    explicit ScriptedDecoder(Mode m) : m_mode(m) { }
    ~ScriptedDecoder() override { Stop(); }
    bool Start(VidFrameCallback cb, void* user, const std::string&, uint32_t) override
    {
        m_cb = cb, m_user = user;
        m_thread = std::thread([this] { Work(); });
        return true;
    }
    bool Put(const structVidFrame& f) override
    {
        std::lock_guard l(m_lock);
        m_queue.push_back({f.nFilePos, f.dTime, f.bKey});
        m_wake.notify_all();
        return true;
    }
    int Queued() const override
    {
        std::lock_guard l(m_lock);
        return int(m_queue.size());
    }
    void Stop() override
    {
        {
            std::lock_guard l(m_lock);
            if (m_stop)
                return;
            m_stop = true;
            m_wake.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Drain() override
    {
        if (m_mode != Mode::HoldsBack && m_mode != Mode::LosesLast)
            return false;
        std::lock_guard l(m_lock);
        m_drain = true;
        m_wake.notify_all();
        return true;
    }

private:
    struct In {
        uint64_t number;
        double time;
        uint8_t key;
    };
    void Work()
    {
        std::unique_lock l(m_lock);
        if (m_mode == Mode::HoldsBack || m_mode == Mode::LosesLast)
            return HoldBack(l);
        for (;;) {
            m_wake.wait(l, [&] { return m_stop || (m_mode == Mode::Instant && !m_queue.empty()); });
            if (m_mode == Mode::Stuck && m_stop)
                return;
            while (!m_queue.empty()) {
                const In in = m_queue.front();
                m_queue.pop_front();
                l.unlock();
                Deliver(in);
                l.lock();
            }
            if (m_stop)
                return;
        }
    }
    void HoldBack(std::unique_lock<std::mutex>& l)
    {
        for (;;) {
            m_wake.wait(l, [&] { return m_stop || m_drain || m_queue.size() > kHeldBack; });
            if (m_stop)
                return; // what it holds is lost
            // A drain asked while a picture is delivered (the lock given up) takes the held
            // ones too: the flag is read again before each.
            auto keep = [&] { return m_drain && m_mode == Mode::HoldsBack ? 0 : kHeldBack; };
            while (m_queue.size() > keep()) {
                const In in = m_queue.front();
                m_queue.pop_front();
                l.unlock();
                Deliver(in);
                l.lock();
            }
            if (m_drain) {
                m_queue.clear();
                l.unlock();
                structVidFrame end;
                end.bAbort = kEndDrained;
                m_cb(&end, m_user, nullptr);
                l.lock();
                m_wake.wait(l, [&] { return m_stop; });
                return;
            }
        }
    }
    void Deliver(const In& in)
    {
        std::vector<uint8_t> pic(kW * kH * 3, 0);
        pic[0] = uint8_t(in.number);
        structVidFrame f;
        f.pData = pic.data(), f.nSize = uint32_t(pic.size()), f.dTime = in.time, f.bKey = in.key;
        f.nFilePos = in.number;
        m_cb(&f, m_user, nullptr);
    }

    Mode m_mode;
    VidFrameCallback m_cb = nullptr;
    void* m_user = nullptr;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<In> m_queue;
    bool m_stop = false, m_drain = false;
    std::thread m_thread;
};

// A stream of frames every 40 ms (25 fps), 16 bytes each, in a frame-data file.
struct Stream {
    CFile64 data;
    Exp::SrcCadrList list;
    explicit Stream(int frames, int firstMs = 0)
    {
        EXPECT_EQ(0u, data.CreateUniqueFile("/tmp", "hvkrd", ".tmp", CFile64::uniqueDeleteOnClose, false));
        std::vector<uint8_t> b(16, 0x11);
        for (int i = 0; i < frames; ++i) {
            Exp::_SrcCadrInf f;
            f.time = firstMs + 40 * i, f.pos = 16 * i, f.size = 16, f.key = i % 10 == 0;
            list.push_back(f);
            data.Write(b.data(), 16);
        }
    }
};

CExpFrameMixReader::OpenPrm Prm(Stream& s, Mode mode, CMessError* err, int timeoutMs = 3000)
{
    CExpFrameMixReader::OpenPrm p;
    p.err = err, p.data = &s.data, p.list = &s.list;
    p.bmi = CBitmapInfo::Create(MakeFourCC('H', '2', '6', '4'), kW, kH, 24);
    p.fourcc = MakeFourCC('H', '2', '6', '4');
    p.frameRate = 25, p.tmpFolder = "/tmp", p.timeoutMs = timeoutMs, p.callLimit = 100;
    p.makeDecoder = [mode](const CExpFrameMixReader::OpenPrm&, CVidFormat* decoded) {
        *decoded = CVidFormat::Picture(kW, kH, 24, 0);
        return std::make_unique<ScriptedDecoder>(mode);
    };
    return p;
}

int Shown(const CExpFrameMixReader& r)
{
    return r.CurFrame() ? r.CurFrame()[0] : -1;
}

TEST(ExpFrameMixReader, TimeModeTakesTheNearestFrame)
{
    // Frames 1.. at 0, 40, 80 ms; half a period is 20 ms. Asked times in order.
    struct Case {
        int askMs, frame;
    } const cases[] = {{0, 1}, {10, 1}, {20, 1}, {20, 1}, {25, 2}, {61, 3}, {79, 3}, {100, 3}, {101, 4}};
    Stream s(20);
    CMessError err;
    CExpFrameMixReader r;
    BmiBytes out;
    ASSERT_TRUE(r.Open(Prm(s, Mode::Instant, &err), &out)) << err.GetText();
    EXPECT_EQ(24, CBitmapInfo::Read(out).biBitCount);
    ASSERT_TRUE(r.Prime()) << err.GetText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.askMs);
        ASSERT_TRUE(r.GetFrame(c.askMs * kMs, false)) << err.GetText();
        EXPECT_EQ(c.frame, Shown(r));
        EXPECT_EQ((c.frame - 1) * 40 * kMs, r.CurTime());
    }
}

TEST(ExpFrameMixReader, SequentialModeDeliversEveryFrameInOrder)
{
    for (Mode mode : {Mode::Instant, Mode::UntilStopped}) {
        SCOPED_TRACE(int(mode));
        Stream s(12);
        CMessError err;
        CExpFrameMixReader r;
        BmiBytes out;
        auto prm = Prm(s, mode, &err, 30);
        ASSERT_TRUE(r.Open(prm, &out)) << err.GetText();
        ASSERT_TRUE(r.Prime()) << err.GetText();
        for (int i = 1; i <= 12; ++i) {
            ASSERT_TRUE(r.GetFrame(0, true)) << err.GetText();
            EXPECT_EQ(i, Shown(r));
        }
        EXPECT_FALSE(r.HasMore());
        // Nothing left: the last frame stays current.
        ASSERT_TRUE(r.GetFrame(2000 * kMs, true));
        EXPECT_EQ(12, Shown(r));
    }
}

// The decoder holds its last pictures back until it is asked to drain: once every frame is
// sent the reader asks, and takes them as pictures of their own, not as repeats of the last
// one after a time-out (the time-out here would stop the decoder, which loses them).
TEST(ExpFrameMixReader, LastPicturesComeFromADrain)
{
    FakeDebugLog log;
    g_MessErr.SetProt(&log, nullptr);
    Stream s(12);
    CMessError err;
    auto reader = std::make_unique<CExpFrameMixReader>();
    CExpFrameMixReader& r = *reader;
    BmiBytes out;
    auto prm = Prm(s, Mode::HoldsBack, &err, 2000);
    prm.queueLen = 4;
    ASSERT_TRUE(r.Open(prm, &out)) << err.GetText();
    ASSERT_TRUE(r.Prime()) << err.GetText();
    std::vector<int> shown;
    for (int i = 1; i <= 12; ++i) {
        ASSERT_TRUE(r.GetFrame(0, true)) << err.GetText();
        shown.push_back(Shown(r));
    }
    EXPECT_EQ((std::vector<int> {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), shown);
    EXPECT_FALSE(r.HasMore());
    EXPECT_EQ(0u, err.GetCode()) << err.GetText();
    reader.reset();
    g_MessErr.SetProt(nullptr, nullptr);
    // In the program's debug log: the end of the decoder's work, no time-out, and where the
    // time went.
    EXPECT_EQ(1u, log.CountContaining("ExpFrameMix[0]: decoder end work (sent_to_dec_pos=12, from_dec=12)"));
    EXPECT_EQ(0u, log.CountContaining("decoder lock cadr"));
    EXPECT_EQ(1u, log.CountContaining("ExpFrameMix[0]: wait totals: room="));
}

// The decoder's drain gives no picture for the frames it held back: once its end record has
// come, their frames show the last picture again, each at its own time.
TEST(ExpFrameMixReader, FramesThatGiveNoPictureRepeatTheLastOne)
{
    Stream s(8);
    CMessError err;
    CExpFrameMixReader r;
    BmiBytes out;
    auto prm = Prm(s, Mode::LosesLast, &err, 2000);
    prm.queueLen = 4;
    ASSERT_TRUE(r.Open(prm, &out)) << err.GetText();
    ASSERT_TRUE(r.Prime()) << err.GetText();
    std::vector<int> shown;
    std::vector<int64_t> times;
    for (int i = 1; i <= 8; ++i) {
        ASSERT_TRUE(r.GetFrame(0, true)) << i << ": " << err.GetText();
        shown.push_back(Shown(r));
        times.push_back(r.CurTime() / kMs);
    }
    EXPECT_EQ((std::vector<int> {1, 2, 3, 4, 5, 5, 5, 5}), shown);
    EXPECT_EQ((std::vector<int64_t> {0, 40, 80, 120, 160, 200, 240, 280}), times);
}

TEST(ExpFrameMixReader, SilentDecoderEndsWithTimeoutError)
{
    Stream s(60);
    CMessError err;
    CExpFrameMixReader r;
    BmiBytes out;
    ASSERT_TRUE(r.Open(Prm(s, Mode::Stuck, &err, 20), &out));
    bool ok = r.Prime();
    for (int i = 0; ok && i < 5; ++i)
        ok = r.GetFrame(0, true);
    EXPECT_FALSE(ok);
    EXPECT_EQ(8253u, err.GetCode());
}

TEST(ExpFrameMixReader, EmptyListAndFramesBeyondTheFile)
{
    {
        Stream s(0);
        CMessError err;
        CExpFrameMixReader r;
        BmiBytes out;
        ASSERT_TRUE(r.Open(Prm(s, Mode::Instant, &err), &out));
        const auto h = CBitmapInfo::Read(out);
        EXPECT_EQ(24, h.biBitCount);
        EXPECT_EQ(0u, h.biCompression);
        EXPECT_EQ(kW, h.biWidth);
        ASSERT_TRUE(r.Prime());
        EXPECT_FALSE(r.HasMore());
    }
    {
        Stream s(3);
        s.list[1].pos = 1000; // past the file's end: skipped
        CMessError err;
        CExpFrameMixReader r;
        BmiBytes out;
        ASSERT_TRUE(r.Open(Prm(s, Mode::Instant, &err), &out));
        ASSERT_TRUE(r.Prime());
        std::vector<int> shown;
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(r.GetFrame(0, true));
            shown.push_back(Shown(r));
        }
        EXPECT_EQ((std::vector<int> {1, 3}), shown);
    }
}

TEST(ExpFrameMixReader, TextFrameOutsideTheActiveSpans)
{
    if (!exptest::GuiApp())
        GTEST_SKIP() << "the text is drawn with fonts, which need the GUI application (run alone, as ctest does)";
    Stream s(25);
    Exp::CPtcPos act;
    act.strText = "is not active";
    act.pos = {{200 * kMs, 400 * kMs}};
    CMessError err;
    CExpFrameMixReader r;
    BmiBytes out;
    auto prm = Prm(s, Mode::Instant, &err);
    prm.activity = &act;
    ASSERT_TRUE(r.Open(prm, &out)) << err.GetText();
    ASSERT_TRUE(r.Prime());
    // Before the span: the text picture, as a key frame, one per frame period.
    ASSERT_TRUE(r.GetFrame(100 * kMs, false));
    EXPECT_TRUE(r.CurKey());
    EXPECT_EQ(140 * kMs, r.CurTime());
    const std::vector<uint8_t> text(r.CurFrame(), r.CurFrame() + r.CurSize());
    EXPECT_NE(std::vector<uint8_t>(text.size(), 0), text); // something is drawn
    // Inside it: the stream's own frames.
    ASSERT_TRUE(r.GetFrame(240 * kMs, false)) << err.GetText();
    EXPECT_EQ(7, Shown(r));
    // After it: the text again.
    ASSERT_TRUE(r.GetFrame(600 * kMs, false));
    EXPECT_EQ(text, std::vector<uint8_t>(r.CurFrame(), r.CurFrame() + r.CurSize()));
}

} // namespace
