#include "IFileHttp.h"

#include "NetTestUtil.h"
#include "RangeServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

std::string Bytes(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char('a' + (i * 7 + i / 251) % 26);
    return s;
}

// A reader connected to the server's file, probed unless told otherwise.
struct ReaderFixture : ::testing::Test {
    explicit ReaderFixture(CLoopbackHttpServer::Mode mode = CLoopbackHttpServer::Mode::Plain) : srv(Bytes(200000), mode)
    {
        CIFileHttp::Defaults d;
        d.caFile = srv.Server().CaFile();
        d.log = &log;
        CIFileHttp::SetDefaults(d);
    }
    ~ReaderFixture() override { CIFileHttp::SetDefaults({}); }

    int Connect(CIFileHttp& r, bool probe = true, uint32_t timeout = 5000, bool checkModified = false)
    {
        EXPECT_TRUE(r.InitSession(true, timeout, checkModified));
        const bool tls = srv.Url().compare(0, 5, "https") == 0;
        return r.Connect("127.0.0.1", uint16_t(srv.Server().Port()), {}, {}, "/rec.hvk", srv.Url(),
            tls ? CIFileHttp::kSchemeHttps : CIFileHttp::kSchemeHttp, probe);
    }
    static std::string ReadAll(CIFileHttp& r, size_t n)
    {
        std::string out(n, '\0');
        size_t got = 0;
        while (got < n) {
            const uint32_t k = r.ReadContent(out.data() + got, uint32_t(n - got));
            if (k == 0)
                break;
            got += k;
        }
        out.resize(got);
        return out;
    }
    CCaptureLog log;
    CRangeServer srv;
};

struct TlsReaderFixture : ReaderFixture {
    TlsReaderFixture() : ReaderFixture(CLoopbackHttpServer::Mode::Tls) { }
};

TEST_F(ReaderFixture, ProbeTakesLengthAndRangesAskForWhatTheyName)
{
    CIFileHttp r;
    ASSERT_EQ(Connect(r), 1);
    EXPECT_EQ(r.GetContentLengthValue(), 200000);
    EXPECT_EQ(srv.Server().Requests().back().method, "HEAD");
    struct Case {
        int64_t pos, len;
        const char* header;
    };
    const Case cases[] = {{0, 6, "bytes=0-5"}, {1000, -1, "bytes=1000-"}, {199990, 10, "bytes=199990-199999"}};
    const std::string all = srv.Content();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(r.SeekFromBegin(c.pos, c.len), c.pos);
        EXPECT_EQ(srv.LastRange(), c.header);
        const size_t n = c.len < 0 ? 5000 : size_t(c.len);
        EXPECT_EQ(ReadAll(r, n), all.substr(size_t(c.pos), n));
        EXPECT_EQ(r.GetStreamPos(), c.pos + int64_t(n));
    }
}

TEST_F(ReaderFixture, SeekToTheStreamPositionSendsNothingUntilTheLengthChanges)
{
    CIFileHttp r;
    ASSERT_EQ(Connect(r), 1);
    r.SeekFromBegin(5000, -1);
    ASSERT_EQ(ReadAll(r, 100).size(), 100u);
    const int gets = srv.Gets();
    EXPECT_EQ(r.SeekFromBegin(5100, -1), 5100);
    EXPECT_EQ(srv.Gets(), gets);
    EXPECT_EQ(ReadAll(r, 100), srv.Content().substr(5100, 100));
    // A recording that grew is asked afresh even at the same position.
    r.SetContentLength(300000);
    r.SeekFromBegin(5200, -1);
    EXPECT_EQ(srv.Gets(), gets + 1);
}

TEST_F(ReaderFixture, RefusedAnswersFailWithTheirNumbers)
{
    struct Case {
        const char* name;
        std::function<void(CRangeServer&)> knob;
        int64_t pos;
        uint32_t code;
    };
    const Case cases[] = {
        {"beyond the end", [](CRangeServer&) {}, 300000, 416},
        {"range ignored above 0", [](CRangeServer& s) { s.ignoreRange = true; }, 100, CIFileHttp::kErrNoRanges},
        {"other range answered", [](CRangeServer& s) { s.shiftRange = true; }, 100, 13},
        {"server error", [](CRangeServer& s) { s.getStatus = 500; }, 100, 500},
        {"busy, open-ended", [](CRangeServer& s) { s.busy = true; }, 0, IWorkNetFile::kBusyCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        srv.ignoreRange = srv.shiftRange = srv.busy = false;
        srv.getStatus = 0;
        CIFileHttp r;
        ASSERT_EQ(Connect(r), 1);
        c.knob(srv);
        EXPECT_EQ(ThrownCode([&] { r.SeekFromBegin(c.pos, -1); }), c.code);
        EXPECT_EQ(r.GetStreamPos(), -1);
    }
}

TEST_F(ReaderFixture, RangeAnsweredWholeAtZeroIsTheFile)
{
    srv.ignoreRange = true;
    CIFileHttp r;
    ASSERT_EQ(Connect(r), 1);
    r.SeekFromBegin(0, -1);
    EXPECT_EQ(ReadAll(r, 300), srv.Content().substr(0, 300));
}

TEST_F(ReaderFixture, BusyRecordingStillServesBoundedRanges)
{
    srv.busy = true;
    CIFileHttp r;
    ASSERT_EQ(Connect(r), 1);
    r.SeekFromBegin(10, 6);
    EXPECT_EQ(ReadAll(r, 6), srv.Content().substr(10, 6));
    // Only the server's lock counts as busy: garbage keeps its own number.
    srv.busy = false;
    srv.getStatus = 502;
    EXPECT_EQ(ThrownCode([&] { r.SeekFromBegin(0, -1); }), 502u);
}

TEST_F(ReaderFixture, ProbeFailures)
{
    srv.headStatus = 404;
    CIFileHttp r;
    EXPECT_EQ(Connect(r), -1);
    EXPECT_EQ(r.GetError().GetCode(), 404u);
    const std::string hint = "The link may be out of date. Try to get a new link to this file.";
    const std::string text = r.GetError().GetErrText();
    EXPECT_EQ(text.substr(text.size() - hint.size()), hint);
    EXPECT_FALSE(r.IsConnected());
    srv.headStatus = 401;
    EXPECT_EQ(Connect(r), -1);
    EXPECT_EQ(r.GetError().GetCode(), 401u);
    srv.headStatus = 0;
    srv.Server().SetHandler([](const Req&) {
        Resp a;
        a.drop = true;
        return a;
    });
    EXPECT_EQ(Connect(r), -2);
    EXPECT_EQ(r.GetError().GetCode(), uint32_t(CIFileHttp::kErrClosed));
}

TEST_F(ReaderFixture, DroppedRangeIsAClosedConnection)
{
    CIFileHttp r;
    ASSERT_EQ(Connect(r), 1);
    srv.dropGets = true;
    EXPECT_EQ(ThrownCode([&] { r.SeekFromBegin(0, -1); }), uint32_t(CIFileHttp::kErrClosed));
}

TEST_F(ReaderFixture, WaitsEndOnTimeOutAndOnAbort)
{
    CIFileHttp r;
    ASSERT_EQ(Connect(r, true, 400), 1);
    srv.holdGets = true;
    // Send and read wait the time-out the user set, no longer.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ThrownCode([&] { r.SeekFromBegin(0, -1); }), uint32_t(CIFileHttp::kErrTimeout));
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(390));
    EXPECT_LT(waited, std::chrono::milliseconds(1500));

    CIFileHttp slow;
    ASSERT_EQ(Connect(slow, true, 60000), 1);
    std::atomic<uint32_t> code {0};
    std::atomic<bool> ended {false};
    std::thread t([&] {
        code = ThrownCode([&] { slow.SeekFromBegin(0, -1); });
        ended = true;
    });
    ASSERT_TRUE(WaitFor([&] { return srv.Server().HeldCount() >= 2; }));
    const auto a0 = std::chrono::steady_clock::now();
    slow.Abort();
    ASSERT_TRUE(WaitFor([&] { return ended.load(); }, 1000));
    EXPECT_LT(std::chrono::steady_clock::now() - a0, std::chrono::milliseconds(100));
    t.join();
    EXPECT_EQ(code.load(), uint32_t(CIFileHttp::kErrAborted));
    srv.Server().ReleaseHeld();
}

// A server that drips its answer is given up after one time-out instead of being read for ever,
// and meanwhile the reader says that the server is slow.
TEST_F(ReaderFixture, AServerBelowTheLeastRateIsGivenUpAfterTheTimeOut)
{
    CIFileHttp r;
    std::atomic<bool> slow {false};
    r.ReportSlowTo(&slow);
    ASSERT_EQ(Connect(r, true, 400), 1);
    srv.dripMs = 20; // 100 bytes a second
    r.SeekFromBegin(0, 100000);
    std::atomic<bool> sawSlow {false}, ended {false};
    std::thread watch([&] {
        while (!ended) {
            if (slow)
                sawSlow = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::string text;
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<char> buf(65536);
    const uint32_t code = ThrownCode([&] { r.ReadContent(buf.data(), uint32_t(buf.size())); }, &text);
    ended = true;
    watch.join();
    EXPECT_EQ(code, uint32_t(CIFileHttp::kErrTimeout));
    EXPECT_NE(text.find("too slowly"), std::string::npos) << text;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
    EXPECT_TRUE(sawSlow.load());
    EXPECT_FALSE(slow.load());
}

TEST_F(ReaderFixture, CheckedRecordingThatChangedIsAConflictOtherFailuresAreGone)
{
    CIFileHttp r;
    ASSERT_EQ(Connect(r, true, 5000, true), 1);
    r.SeekFromBegin(0, 10);
    srv.SetLastModified("Wed, 16 Dec 2026 09:00:00 GMT");
    EXPECT_EQ(ThrownCode([&] { r.SeekFromBegin(100, 10); }), uint32_t(CIFileHttp::kErrChanged));
    srv.SetLastModified("Wed, 16 Dec 2026 08:00:00 GMT");
    srv.getStatus = 500;
    EXPECT_EQ(ThrownCode([&] { r.SeekFromBegin(100, 10); }), 404u);
}

TEST_F(ReaderFixture, ServerFileNameIsASafeBaseName)
{
    struct Case {
        const char* header;
        const char* name;
    };
    const Case cases[] = {
        {"attachment; filename=\"court 12.hvk\"", "court 12.hvk"},
        {"attachment; filename=\"../../etc/x:y.hvk\"", "x_y.hvk"},
        {"attachment; filename=plain.hvk", ""},
        {"attachment; filename=\"..\"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        srv.SetDisposition(c.header);
        CIFileHttp r;
        ASSERT_EQ(Connect(r), 1);
        EXPECT_EQ(r.GetServerFileName(), c.name);
    }
    srv.SetDisposition("attachment; filename=\"" + std::string(400, 'n') + ".hvk\"");
    CIFileHttp r;
    ASSERT_EQ(Connect(r), 1);
    EXPECT_EQ(r.GetServerFileName().size(), 255u);
}

TEST_F(ReaderFixture, LogNamesHeadersButNotTheirSecrets)
{
    srv.extraHeaderCookie = 1;
    CIFileHttp r;
    ASSERT_EQ(r.InitSession(true, 5000, false), true);
    ASSERT_EQ(r.Connect("127.0.0.1", uint16_t(srv.Server().Port()), "user", "pw", "/rec.hvk?sig=TOKEN123&a=1",
                  "http://user:pw@127.0.0.1/rec.hvk?sig=TOKEN123&a=1", CIFileHttp::kSchemeHttp, true),
        1);
    const std::string text = log.Text();
    EXPECT_NE(text.find("Set-Cookie: ***"), std::string::npos);
    EXPECT_NE(text.find("Content-Length: 200000"), std::string::npos);
    for (const char* secret : {"SECRETCOOKIE", "TOKEN123", "pw@"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST_F(TlsReaderFixture, ReadsOverHttpsWithTheTrustedAuthority)
{
    CIFileHttp r;
    ASSERT_EQ(Connect(r), 1);
    r.SeekFromBegin(100, 50);
    EXPECT_EQ(ReadAll(r, 50), srv.Content().substr(100, 50));
    CIFileHttp::Defaults d = CIFileHttp::GetDefaults();
    d.caFile.clear();
    CIFileHttp::SetDefaults(d);
    CIFileHttp untrusted;
    EXPECT_EQ(Connect(untrusted), -1);
}

TEST_F(ReaderFixture, FooterConnectionReadsTheWholeResource)
{
    srv.SetFooter("footer-bytes-0123456789");
    CIFileHttp f;
    ASSERT_EQ(f.InitSession(true, 5000), 1);
    ASSERT_EQ(f.Connect(FooterUrlOf(srv.Url())), 1);
    ASSERT_TRUE(f.SeekFromBegin(uint64_t(0)));
    ASSERT_EQ(f.GetContentLength(), 23u);
    uint8_t buf[64];
    EXPECT_EQ(f.ReadContent(buf, 23), 23u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 23), "footer-bytes-0123456789");
}

} // namespace
