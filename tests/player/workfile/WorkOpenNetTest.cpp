// A network recording that the server still records: opened read-only through its footer
// resource and followed by the network footer reader; both readers give the same ends for the
// same footer; destruction while readers run.
#include "FakeNetFile.h"
#include "LiveRecorder.h"
#include "WorkTestLoop.h"
#include "MessError.h"
#include "ReleaseModeDebug.h"
#include "WorkFile.h"
#include "WorkMsg.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <functional>
#include <thread>

using namespace hvktest;

namespace {

std::string NetTempPath(const char* name)
{
    return TempFilePath("wnet-", name);
}

constexpr uint32_t kNetSec = LiveRecorder::kBytesPerSec;
const char kUrl[] = "https://clerk:hunter2@court.example/rec/live.hvk?token=s3cr3t";

std::string g_openNetBacking;
std::unique_ptr<IWorkNetFile> MakeNet(const std::string& url)
{
    return std::make_unique<FakeNetFile>(g_openNetBacking, url);
}
std::unique_ptr<IWorkFooterConn> MakeFooterConn()
{
    return std::make_unique<FakeFooterConn>();
}

// The fakes installed for one test: the recording is busy on the server.
struct NetServer {
    explicit NetServer(const LiveRecorder& rec)
    {
        g_openNetBacking = rec.Path();
        {
            std::lock_guard lock(FakeFooterConn::mx);
            FakeFooterConn::backing = rec.FooterPath();
        }
        FakeNetFile::busy = true;
        FakeNetFile::knownCount = 0;
        SetWorkNetFileFactory(MakeNet);
        SetWorkFooterConnFactory(MakeFooterConn);
    }
    ~NetServer()
    {
        SetWorkNetFileFactory(nullptr);
        SetWorkFooterConnFactory(nullptr);
        FakeNetFile::busy = false;
    }
};

std::unique_ptr<CWorkFile> OpenNet(QObject* view, CReleaseModeDebug* log = nullptr)
{
    auto wf = std::make_unique<CWorkFile>(view, true, kUrl);
    if (log)
        wf->SetLogSink(log);
    wf->nIFooterWaitMs = 2;
    wf->nIFooterIdleMs = 5;
    return wf;
}

TEST(WorkOpenNet, BusyRecordingOpensReadOnlyAndIsFollowed)
{
    App();
    LiveRecorder rec(NetTempPath("busy.hvk"));
    rec.AppendAndPublish(1);
    NetServer server(rec);
    CountingView view;
    LogSink log;
    auto wf = OpenNet(&view, &log);
    ASSERT_TRUE(wf->OpenIWFile(false)) << g_MessErr.GetText() << g_MessErr.GetTextExt();
    EXPECT_TRUE(wf->bReadOnly);
    EXPECT_FALSE(wf->bOnline);
    EXPECT_TRUE(wf->IsIFooterReaderRunning());
    EXPECT_EQ(wf->GetDataEnd(true), kNetSec);
    EXPECT_EQ(wf->GetTablLength(), kNetSec);
    EXPECT_EQ(FakeNetFile::knownLength.load(), kNetSec + rec.DataStart());
    CMessError err;
    EXPECT_FALSE(wf->CheckWritable("T", &err));
    {
        std::lock_guard lock(FakeFooterConn::mx);
        // The footer resource keeps the request's parameters.
        EXPECT_EQ(FakeFooterConn::connectedUrl, "https://clerk:hunter2@court.example/rec/live.hvk_footer?token=s3cr3t");
    }
    const std::string text = log.Text();
    EXPECT_NE(text.find("OpenIWFile: try to use footers for locked file"), std::string::npos);
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos);

    // A footer pass: ends, notes and bookmarks follow, the view is told.
    rec.AppendSeconds(2);
    LiveRecorder::Footer f = rec.Points();
    f.notes = "on the server";
    f.marks = {{1, 1000}, {2, 40000}};
    rec.Publish(f);
    // The bookmarks' message is posted after they are taken: it is waited for too.
    ASSERT_TRUE(WaitFor([&] {
        return wf->GetDataEnd(true) == 3 * kNetSec && wf->book.GetCount() == 2 && view.notes > 0 && view.books > 0;
    })) << wf->GetDataEnd(true)
        << " " << wf->book.GetCount() << " notes " << view.notes.load() << " books " << view.books.load();
    EXPECT_EQ(wf->GetTablLength(), 3 * kNetSec);
    EXPECT_EQ(wf->info.GetText(), "on the server");
    EXPECT_EQ(FakeNetFile::knownLength.load(), 3 * kNetSec + rec.DataStart());
}

TEST(WorkOpenNet, FooterFailuresTable)
{
    App();
    struct Case {
        const char* name;
        bool publish;
        int64_t dataEnd; // third value of the data record
        bool refuseConnect;
        const char* logPart;
    } const cases[] = {
        {"NoData", true, 0, false, "OpenIWFile empty tabl"},
        {"NoFooterResource", false, -1, false, "ReadIFooters: request ERROR"},
        {"FooterConnectionRefused", true, -1, true, "OpenIWFile: try to use footers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LiveRecorder rec(NetTempPath(c.name));
        rec.AppendSeconds(1);
        if (c.publish) {
            LiveRecorder::Footer f = rec.Points();
            f.dataEnd = c.dataEnd;
            rec.Publish(f);
        }
        NetServer server(rec);
        FakeFooterConn::refuseConnect = c.refuseConnect;
        LogSink log;
        auto wf = OpenNet(nullptr, &log);
        EXPECT_FALSE(wf->OpenIWFile(false));
        FakeFooterConn::refuseConnect = false;
        EXPECT_NE(g_MessErr.GetText().find("cannot open the file"), std::string::npos) << g_MessErr.GetText();
        for (const std::string& t : {g_MessErr.GetText(), g_MessErr.GetTextExt(), log.Text()}) {
            EXPECT_EQ(t.find("hunter2"), std::string::npos) << t;
            EXPECT_EQ(t.find("s3cr3t"), std::string::npos) << t;
        }
        EXPECT_NE(log.Text().find(c.logPart), std::string::npos) << log.Text();
        EXPECT_FALSE(wf->IsIFooterReaderRunning());
    }
}

// The footer resource as it comes, read on its own: stamps, short and overlong contents.
TEST(WorkOpenNet, ReadIFootersTable)
{
    LiveRecorder rec(NetTempPath("readi.hvk"));
    rec.AppendSeconds(1);
    LiveRecorder::Footer f = rec.Points();
    f.notes = "n";
    f.marks = {{1, 10}};
    rec.Publish(f); // stamp 1
    CWorkFile wf(nullptr);
    ASSERT_TRUE(wf.OpenWFile(rec.Path(), true, 0, false)) << g_MessErr.GetText(); // the version and format
    wf.pFooterConn = std::make_unique<FakeFooterConn>();
    const std::string served = NetTempPath("readi-served");
    {
        std::lock_guard lock(FakeFooterConn::mx);
        FakeFooterConn::backing = served;
    }
    std::ifstream in(rec.FooterPath(), std::ios::binary);
    const Bytes footer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(footer.size(), 33u);
    struct Case {
        const char* name;
        std::function<Bytes()> content;
        int32_t lastStamp;
        int result;
        bool records;
    } const cases[] = {
        {"New", [&] { return footer; }, 0, 1, true},
        {"ChangedStamp", [&] { return footer; }, 5, 1, true},
        {"UnchangedStamp", [&] { return footer; }, 1, 0, false},
        {"ThirtyTwoBytes", [&] { return Bytes(footer.begin(), footer.begin() + 32); }, 0, 0, false},
        {"BodyLongerThanContent",
            [&] {
                Bytes b = footer;
                Poke32(b, 13, uint32_t(b.size()));
                return b;
            },
            0, -1, false},
        {"CutShort", [&] { return Bytes(footer.begin(), footer.end() - 5); }, 0, -1, false},
        {"DamagedHead",
            [&] {
                Bytes b = footer;
                Poke64(b, b.size() - 8, 7); // head size
                return b;
            },
            0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes b = c.content();
        std::ofstream(served, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        int32_t stamp = c.lastStamp;
        HvkDataRecord data;
        std::unique_ptr<structHvkTabl> t;
        std::unique_ptr<structHvkFNote> n;
        std::unique_ptr<CHvkBook> bk;
        std::unique_ptr<HvkPtcList> p;
        COneErrInfo log;
        EXPECT_EQ(wf.ReadIFooters(&stamp, data, &t, &n, &bk, &p, &log), c.result);
        EXPECT_EQ(t != nullptr, c.records);
        EXPECT_EQ(n != nullptr, c.records);
        EXPECT_EQ(bk != nullptr, c.records);
        EXPECT_FALSE(p); // the footer has no descriptions
        if (c.records) {
            EXPECT_EQ(stamp, 1);
            EXPECT_EQ(data.third, int64_t(kNetSec));
            EXPECT_EQ(t->items.size(), 2u);
        }
    }
    std::remove(served.c_str());
}

// A footer fetched while the server was still writing it fails to parse; its stamp is not
// used up, so the same footer read whole later is taken.
TEST(WorkOpenNet, DamagedFooterKeepsItsStampForTheNextRead)
{
    LiveRecorder rec(NetTempPath("torn.hvk"));
    rec.AppendSeconds(1);
    rec.Publish(rec.Points()); // stamp 1
    CWorkFile wf(nullptr);
    ASSERT_TRUE(wf.OpenWFile(rec.Path(), true, 0, false)) << g_MessErr.GetText();
    wf.pFooterConn = std::make_unique<FakeFooterConn>();
    const std::string served = NetTempPath("torn-served");
    {
        std::lock_guard lock(FakeFooterConn::mx);
        FakeFooterConn::backing = served;
    }
    std::ifstream in(rec.FooterPath(), std::ios::binary);
    const Bytes footer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes torn = footer;
    Poke64(torn, torn.size() - 8, 7); // head size not yet written
    Bytes cut(footer.begin(), footer.end() - 5);
    int32_t stamp = 0;
    for (const Bytes* first : {&torn, &cut}) {
        stamp = 0;
        for (const Bytes* b : {first, &footer}) {
            std::ofstream(served, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(b->data()), std::streamsize(b->size()));
            HvkDataRecord data;
            std::unique_ptr<structHvkTabl> t;
            COneErrInfo log;
            const int r = wf.ReadIFooters(&stamp, data, &t, nullptr, nullptr, nullptr, &log);
            if (b == first) {
                EXPECT_LT(r, 1);
            } else {
                EXPECT_EQ(r, 1);
                EXPECT_TRUE(t);
                EXPECT_EQ(stamp, 1);
            }
        }
    }
    std::remove(served.c_str());
}

// A network error thrown during a footer pass names the URL; the debug log gets it without
// the credentials.
struct ThrowingNetFile : FakeNetFile {
    using FakeNetFile::FakeNetFile;
    static inline std::atomic<bool> armed {false}, lengthFails {false};
    [[noreturn]] void Fail() const
    {
        auto* e = new COneErrInfo;
        e->SetError("NET", 12002, ("GET " + GetUrl() + " timed out").c_str(), ("url=" + GetUrl()).c_str());
        throw e;
    }
    void SetKnownLength(uint64_t len) override
    {
        if (armed)
            Fail();
        FakeNetFile::SetKnownLength(len);
    }
    uint64_t GetLength() override
    {
        if (lengthFails)
            Fail();
        return FakeNetFile::GetLength();
    }
    // The read of this number (from 1) and every later one fails; 0: none.
    static inline std::atomic<int> failReadsFrom {0};
    int reads = 0;
    uint32_t Read(void* b, uint32_t n) override
    {
        if (failReadsFrom && ++reads >= failReadsFrom)
            Fail();
        return FakeNetFile::Read(b, n);
    }
};
std::unique_ptr<IWorkNetFile> MakeThrowingNet(const std::string& url)
{
    return std::make_unique<ThrowingNetFile>(g_openNetBacking, url);
}

TEST(WorkOpenNet, PassErrorIsLoggedWithoutCredentials)
{
    App();
    LiveRecorder rec(NetTempPath("passerr.hvk"));
    rec.AppendAndPublish(1);
    NetServer server(rec);
    SetWorkNetFileFactory(MakeThrowingNet);
    LogSink log;
    auto wf = OpenNet(nullptr, &log);
    ASSERT_TRUE(wf->OpenIWFile(false)) << g_MessErr.GetText();
    ThrowingNetFile::armed = true;
    rec.AppendAndPublish(1);
    const bool logged = WaitFor([&] { return log.Text().find("IFooterReadThread ex. err=") != std::string::npos; });
    wf.reset();
    ThrowingNetFile::armed = false;
    ASSERT_TRUE(logged) << log.Text();
    EXPECT_NE(log.Text().find("timed out"), std::string::npos);
    EXPECT_EQ(log.Text().find("hunter2"), std::string::npos) << log.Text();
    EXPECT_EQ(log.Text().find("s3cr3t"), std::string::npos) << log.Text();
}

// The same error thrown while opening reaches the error box without the credentials.
TEST(WorkOpenNet, OpenErrorIsShownWithoutCredentials)
{
    App();
    LiveRecorder rec(NetTempPath("openerr.hvk"));
    rec.AppendAndPublish(1);
    NetServer server(rec);
    SetWorkNetFileFactory(MakeThrowingNet);
    ThrowingNetFile::lengthFails = true;
    LogSink log;
    auto wf = OpenNet(nullptr, &log);
    const bool opened = wf->OpenIWFile(false);
    ThrowingNetFile::lengthFails = false;
    ASSERT_FALSE(opened);
    EXPECT_NE(g_MessErr.GetText().find("timed out"), std::string::npos) << g_MessErr.GetText();
    for (const std::string& t : {g_MessErr.GetText(), g_MessErr.GetTextExt()}) {
        EXPECT_EQ(t.find("hunter2"), std::string::npos) << t;
        EXPECT_EQ(t.find("s3cr3t"), std::string::npos) << t;
    }
    // A read of the container failing after the head: the container reader records it.
    FakeNetFile::busy = false;
    ThrowingNetFile::failReadsFrom = 2;
    auto wf2 = OpenNet(nullptr, &log);
    const bool opened2 = wf2->OpenIWFile(false);
    ThrowingNetFile::failReadsFrom = 0;
    ASSERT_FALSE(opened2);
    for (const std::string& t : {g_MessErr.GetText(), g_MessErr.GetTextExt()}) {
        EXPECT_EQ(t.find("hunter2"), std::string::npos) << t;
        EXPECT_EQ(t.find("s3cr3t"), std::string::npos) << t;
    }
}

TEST(WorkOpenNet, EmptyFooterTableChangesNothing)
{
    App();
    LiveRecorder rec(NetTempPath("empty.hvk"));
    rec.AppendSeconds(1);
    // Data has arrived, but the footer has no table yet.
    LiveRecorder::Footer f;
    f.notes = "early";
    f.marks = {{1, 100}};
    rec.Publish(f);
    NetServer server(rec);
    CountingView view;
    LogSink log;
    auto wf = OpenNet(&view, &log);
    ASSERT_TRUE(wf->OpenIWFile(false)) << g_MessErr.GetText();
    ASSERT_TRUE(WaitFor([&] { return log.Text().find("IFooterReadThread empty tabl") != std::string::npos; }));
    EXPECT_EQ(wf->GetDataEnd(true), 0u);
    EXPECT_EQ(wf->book.GetCount(), 0);
    EXPECT_TRUE(wf->info.GetText().empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(view.notes.load(), 0);
    EXPECT_EQ(view.books.load(), 0);
}

// The online reader on disk and the network reader over the same footers end at the same
// data position, also when the footer's data record says more has arrived than its table
// covers.
TEST(WorkOpenNet, BothReadersGiveTheSameEnds)
{
    App();
    LiveRecorder rec(NetTempPath("same.hvk"));
    rec.AppendSeconds(2.5);
    LiveRecorder::Footer f = rec.Points(); // points at 0, 1 and 2 s
    f.marks = {{1, 1000}};
    rec.Publish(f);
    NetServer server(rec);
    CWorkFile local(nullptr);
    ASSERT_TRUE(local.OpenWFile(rec.Path(), true, 2, false)) << g_MessErr.GetText();
    auto net = OpenNet(nullptr);
    ASSERT_TRUE(net->OpenIWFile(false)) << g_MessErr.GetText();
    ASSERT_TRUE(WaitFor([&] { return local.GetDataEnd(true) > 0 && net->book.GetCount() == 1; }));
    EXPECT_EQ(local.GetDataEnd(true), 2 * kNetSec);
    EXPECT_EQ(net->GetDataEnd(true), local.GetDataEnd(true));
    EXPECT_EQ(net->GetTablLength(), local.GetTablLength());

    rec.AppendSeconds(1);
    f = rec.Points();                   // up to 3 s
    f.dataEnd = int64_t(rec.DataLen()); // 3.5 s arrived
    rec.Publish(f);
    ASSERT_TRUE(WaitFor([&] { return local.GetDataEnd(true) == 3 * kNetSec && net->GetDataEnd(true) == 3 * kNetSec; }))
        << local.GetDataEnd(true) << " " << net->GetDataEnd(true);
    EXPECT_EQ(net->GetTablLength(), local.GetTablLength());
}

TEST(WorkOpenNet, DestroyedWhileBothReadersRun)
{
    App();
    LiveRecorder rec(NetTempPath("destroy.hvk"));
    rec.AppendAndPublish(1);
    NetServer server(rec);
    CountingView view;
    for (int round = 0; round < 4; ++round) {
        auto wf = OpenNet(&view);
        ASSERT_TRUE(wf->OpenIWFile(false)) << g_MessErr.GetText();
        wf->StartOnlineRead();
        ASSERT_TRUE(wf->IsIFooterReaderRunning());
        ASSERT_TRUE(wf->IsOnlineReaderRunning());
        rec.AppendAndPublish(0.5);
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 5));
        const auto t0 = std::chrono::steady_clock::now();
        wf.reset(); // the event loop does not run meanwhile: no reader may wait for it
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    }
    QCoreApplication::processEvents();
}

} // namespace

namespace {

// A footer connection whose request hangs until it is aborted (when it heeds aborts) or let go.
class HangingFooterConn : public IWorkFooterConn {
public:
    explicit HangingFooterConn(bool heedsAbort) : m_heedsAbort(heedsAbort) { }
    int InitSession(bool, uint32_t) override { return 1; }
    int Connect(const std::string&) override { return 1; }
    bool SeekFromBegin(uint64_t) override
    {
        std::unique_lock lock(m_mx);
        m_entered = true;
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return m_released || (m_heedsAbort && m_aborted); });
        return false;
    }
    uint64_t GetContentLength() const override { return 0; }
    uint32_t ReadContent(uint8_t*, uint32_t) override { return 0; }
    uint32_t GetErrorCode() const override { return 12002; }
    std::string GetErrorText() const override { return "the request was ended"; }
    void Abort() override
    {
        std::lock_guard lock(m_mx);
        m_aborted = true;
        m_cv.notify_all();
    }
    bool WaitEntered()
    {
        std::unique_lock lock(m_mx);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return m_entered; });
    }
    // The request's own time-out.
    void Release()
    {
        std::lock_guard lock(m_mx);
        m_released = true;
        m_cv.notify_all();
    }

private:
    const bool m_heedsAbort;
    std::mutex m_mx;
    std::condition_variable m_cv;
    bool m_entered = false, m_aborted = false, m_released = false; // under m_mx
};

} // namespace

// The stop of the network footer reader while its request hangs: it aborts the request, and a
// request that goes on past the stop's limit is logged and waited for until its time-out.
TEST(WorkOpenNet, StopEndsAHangingFooterRequest)
{
    App();
    struct Case {
        const char* name;
        bool heedsAbort;
        bool limitLogged;
    } const cases[] = {
        {"AbortedAtOnce", true, false},
        {"EndsAtItsTimeOut", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogSink log;
        CWorkFile wf(nullptr, true, kUrl);
        wf.SetLogSink(&log);
        wf.nIFooterWaitMs = 1;
        wf.nIFooterStopMs = c.limitLogged ? 1 : 600000;
        auto owned = std::make_unique<HangingFooterConn>(c.heedsAbort);
        HangingFooterConn& conn = *owned;
        wf.pFooterConn = std::move(owned);
        wf.StartIFooterRead();
        ASSERT_TRUE(conn.WaitEntered());
        std::atomic<bool> stopped {false};
        std::thread stopper([&] {
            wf.StopIFooterRead();
            stopped = true;
        });
        if (c.limitLogged) {
            EXPECT_TRUE(WaitFor([&] {
                return log.Text().find("IFooterReadThread stop: no end within 1 ms") != std::string::npos;
            })) << log.Text();
            EXPECT_FALSE(stopped); // the thread still works on the work file: the stop waits
            conn.Release();
        }
        const bool ended = WaitFor([&] { return stopped.load(); }, std::chrono::seconds(30));
        conn.Release(); // lets a reader that ignored the abort go, so the test always ends
        stopper.join();
        EXPECT_TRUE(ended);
        EXPECT_FALSE(wf.IsIFooterReaderRunning());
        EXPECT_EQ(log.Text().find("no end within") != std::string::npos, c.limitLogged) << log.Text();
    }
}
