#include "MessError.h"
#include "NetTestUtil.h"
#include "VqsRequest.h"
#include "WbRequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <cstring>

using WINHTTP::CVQSRequest;

namespace {

class RequestTest : public ::testing::Test, public NetFixtureBase {
protected:
    void Prepare(CVQSRequest& r, const std::string& verb, const std::string& body = {})
    {
        r.m_Prm = {};
        r.m_Prm.strVerb = verb;
        r.m_Prm.strScheme = "https";
        r.m_Prm.strServer = "127.0.0.1";
        r.m_Prm.nPort = server.Port();
        r.m_Prm.strObject = "/vqs/page.htm";
        r.m_Prm.body = body;
        r.m_Prm.pLog = &log;
        r.m_Prm.bLogNotify = true;
    }
    bool Run(CVQSRequest& r)
    {
        CMessError err;
        if (!r.Start(&err))
            return false;
        return r.WaitDone(20000, &err, "TESTWAITQ2Z8XK4");
    }
    CCaptureLog log;
};

TEST_F(RequestTest, CollectsTheAnswerAndItsHeaders)
{
    server.SetHandler([](const Req&) { return Resp {200, "OK", {{"Content-Type", "text/plain"}}, "hello"}; });
    CVQSRequest r;
    Prepare(r, "GET");
    ASSERT_TRUE(Run(r));
    EXPECT_FALSE(r.HasError());
    EXPECT_EQ(r.GetStatusCode(), 200u);
    EXPECT_EQ(r.GetStatusText(), "OK");
    EXPECT_EQ(r.GetContentType(), "text/plain");
    EXPECT_EQ(r.GetContentLength(), 5);
    EXPECT_EQ(r.GetResponseText(), "hello");
    EXPECT_EQ(r.GetStatusDescription(), "???");
    EXPECT_NE(r.GetRawHeaders().find("Content-Type: text/plain"), std::string::npos);
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].Header("User-Agent"), "HalvernPlayer tests");
    EXPECT_NE(log.Text().find("St=HEADERS_AVAILABLE"), std::string::npos);
}

TEST_F(RequestTest, AnswerWithoutLengthIsReadToTheEnd)
{
    server.SetHandler([](const Req&) {
        Resp r {200, "OK", {}, std::string(200000, 'x')};
        r.noContentLength = true;
        return r;
    });
    CVQSRequest r;
    Prepare(r, "GET");
    ASSERT_TRUE(Run(r));
    EXPECT_EQ(r.GetContentLength(), -1);
    EXPECT_EQ(r.GetResponseText().size(), 200000u);
}

// An answer that does not end is refused at the cap instead of growing the process.
TEST_F(RequestTest, AnAnswerBeyondTheCapEndsTheRequest)
{
    server.SetHandler([](const Req&) {
        Resp r {200, "OK", {}, "{"};
        r.stream = [] { return std::string(65536, 'x'); };
        return r;
    });
    CVQSRequest r;
    Prepare(r, "GET");
    r.m_Prm.nMaxAnswer = 1u << 20;
    EXPECT_TRUE(Run(r));
    ASSERT_TRUE(r.HasError());
    COneErrInfo e;
    r.GetError(e);
    EXPECT_EQ(e.GetCode(), 12152u);
    EXPECT_NE(e.m_textExt.find("longer than 1048576 bytes"), std::string::npos) << e.m_textExt;
    EXPECT_LE(r.GetResponseText().size(), size_t(1u << 20));
}

TEST_F(RequestTest, StatusDescriptions)
{
    struct Case {
        int status;
        const char* reason;
        std::string want;
    };
    const Case cases[] = {{404, "Not Found", "404 Not Found\r\n\r\nURL: 127.0.0.1:"},
        {500, "Server Error", "500 Server Error"}, {204, "No Content", "???"}};
    for (const Case& c : cases) {
        server.SetHandler([&](const Req&) { return Resp {c.status, c.reason, {}, ""}; });
        CVQSRequest r;
        Prepare(r, "GET");
        ASSERT_TRUE(Run(r));
        EXPECT_FALSE(r.HasError()) << c.status; // a status is the owner's to judge
        EXPECT_EQ(r.GetStatusDescription().substr(0, c.want.size()), c.want);
    }
    CVQSRequest r;
    Prepare(r, "GET");
    server.SetHandler([](const Req&) { return Resp {404, "Not Found", {}, ""}; });
    ASSERT_TRUE(Run(r));
    const std::string d = r.GetStatusDescription();
    EXPECT_EQ(d.substr(d.size() - std::strlen("/vqs/page.htm")), "/vqs/page.htm");
}

TEST_F(RequestTest, PostSendsBodyAndMemoryBlock)
{
    server.SetHandler([](const Req&) { return Resp {}; });
    CVQSRequest r;
    Prepare(r, "POST", "Sess=abc");
    static const char extra[] = "0123456789";
    r.m_Prm.pExtraData = extra;
    r.m_Prm.nExtraLength = 10;
    ASSERT_TRUE(Run(r));
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].method, "POST");
    EXPECT_EQ(server.Requests()[0].body, "Sess=abc0123456789");
}

// Drops of the connection are tried again three times with growing pauses, then fail.
TEST_F(RequestTest, DroppedConnectionRepeatsThreeTimesThenFails)
{
    server.SetHandler([](const Req&) {
        Resp r;
        r.drop = true;
        return r;
    });
    CVQSRequest r;
    Prepare(r, "GET");
    r.m_Prm.nRepeatTimeout = 3000;
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(Run(r));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_TRUE(r.HasError());
    COneErrInfo e;
    r.GetError(e);
    EXPECT_EQ(e.GetCode(), 12030u);
    EXPECT_EQ(server.RequestCount(), 4u);
    EXPECT_GE(ms.count(), 250 + 500 + 1000);
    EXPECT_EQ(r.GetName().substr(r.GetName().size() - 2), ".4");
}

TEST_F(RequestTest, RepeatAfterOneDropSucceedsUnderTheAttemptName)
{
    std::atomic<int> n {0};
    server.SetHandler([&](const Req&) {
        Resp r {200, "OK", {}, "fine"};
        r.drop = n++ == 0;
        return r;
    });
    CVQSRequest r;
    Prepare(r, "POST", "Sess=x[1E7XBPFXUD]A=1");
    ASSERT_TRUE(Run(r));
    EXPECT_FALSE(r.HasError());
    EXPECT_EQ(r.GetResponseText(), "fine");
    EXPECT_EQ(r.GetAttempt(), 2);
    EXPECT_EQ(r.GetName(), r.GetName().substr(0, r.GetName().rfind('.')) + ".2");
    ASSERT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(server.Requests()[1].body, "Sess=x[1E7XBPFXUD]A=1");
}

TEST_F(RequestTest, CancelOfAHeldRequestReturnsQuicklyWithoutFinishing)
{
    server.SetHandler([](const Req&) {
        Resp r;
        r.hold = true;
        return r;
    });
    struct Counting : WINHTTP::CWbRequest {
    } r;
    std::atomic<int> finished {0};
    r.SetCallbacks([](void* u) { ++*static_cast<std::atomic<int>*>(u); }, nullptr, nullptr, &finished);
    Prepare(r, "GET");
    CMessError err;
    ASSERT_TRUE(r.Start(&err));
    ASSERT_TRUE(WaitFor([&] { return server.HeldCount() == 1; }));
    const auto t0 = std::chrono::steady_clock::now();
    r.Cancel();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_LT(ms.count(), 5000);
    EXPECT_TRUE(r.DoneEvent().IsSet());
    EXPECT_FALSE(r.IsRunning());
    EXPECT_EQ(finished.load(), 0);
    EXPECT_NE(log.Text().find(" cancel Rq."), std::string::npos);
    // An idle request is left as it is.
    r.Cancel();
    server.ReleaseHeld();
}

TEST_F(RequestTest, BoundedWaitCancelsAndReports258)
{
    server.SetHandler([](const Req&) {
        Resp r;
        r.hold = true;
        return r;
    });
    CVQSRequest r;
    Prepare(r, "GET");
    CMessError err;
    ASSERT_TRUE(r.Start(&err));
    EXPECT_FALSE(r.WaitDone(200, &err, "TESTWAITQ2Z8XK4"));
    EXPECT_EQ(err.GetCode(), 258u);
    EXPECT_FALSE(r.IsRunning());
    server.ReleaseHeld();
}

// A request nobody waits on ends by its own bound, as a failure its finished operation reads.
TEST_F(RequestTest, FirstAttemptBoundEndsAHeldRequestWithItsFinishedOperation)
{
    server.SetHandler([](const Req&) {
        Resp r;
        r.hold = true;
        return r;
    });
    WINHTTP::CWbRequest r;
    std::atomic<int> finished {0};
    r.SetCallbacks([](void* u) { ++*static_cast<std::atomic<int>*>(u); }, nullptr, nullptr, &finished);
    Prepare(r, "GET");
    r.m_Prm.nFirstTimeout = 300;
    CMessError err;
    ASSERT_TRUE(r.Start(&err));
    ASSERT_TRUE(WaitFor([&] { return finished.load() == 1; }));
    EXPECT_TRUE(r.HasError());
    COneErrInfo e;
    r.GetError(e);
    EXPECT_EQ(e.GetCode(), 12002u);
    EXPECT_TRUE(WaitFor([&] { return r.DoneEvent().IsSet(); }));
    server.ReleaseHeld();
}

TEST_F(RequestTest, FinishedMayStartTheNextRequestOnTheSameObject)
{
    server.SetHandler([](const Req& q) { return Resp {200, "OK", {}, q.body}; });
    struct Chain : WINHTTP::CWbRequest {
        std::atomic<int> left {3};
        std::string answers;
    } r;
    r.SetCallbacks(
        [](void* u) {
            auto* c = static_cast<Chain*>(u);
            c->answers += c->GetResponseText();
            if (--c->left > 0) {
                c->m_Prm.body = "Sess=" + std::to_string(c->left.load());
                CMessError e;
                c->Start(&e);
            }
        },
        nullptr, nullptr, &r);
    Prepare(r, "POST", "Sess=3");
    CMessError err;
    ASSERT_TRUE(r.Start(&err));
    ASSERT_TRUE(WaitFor([&] { return r.left == 0 && r.DoneEvent().IsSet(); }));
    EXPECT_EQ(r.answers, "Sess=3Sess=2Sess=1");
}

TEST_F(RequestTest, ConsumerGetsEveryPiece)
{
    server.SetHandler([](const Req&) { return Resp {200, "OK", {}, std::string(300000, 'y')}; });
    struct Pieces : CVQSRequest {
        size_t total = 0;
        bool Consume(CMemBuf& b, COneErrInfo&) override
        {
            total += b.length;
            return true;
        }
    } r;
    Prepare(r, "GET");
    r.m_Prm.nAnswerHandling = 2;
    ASSERT_TRUE(Run(r));
    EXPECT_FALSE(r.HasError());
    EXPECT_EQ(r.total, 300000u);
    EXPECT_TRUE(r.GetResponseText().empty());
}

TEST_F(RequestTest, ProducerThatStopsShortFailsTheRequest)
{
    server.SetHandler([](const Req&) { return Resp {}; });
    struct Short : CVQSRequest {
        int calls = 0;
        bool Produce(CMemBuf& b, COneErrInfo&) override
        {
            if (calls++)
                return true; // nothing more
            std::memset(b.data, 'z', 10);
            b.length = 10;
            return true;
        }
    } r;
    Prepare(r, "POST", "head");
    r.m_Prm.nExtraSource = 2;
    r.m_Prm.nStreamLength = 20;
    ASSERT_TRUE(Run(r));
    EXPECT_TRUE(r.HasError());
}

TEST_F(RequestTest, SessionBodiesCarryNoCredentials)
{
    server.SetHandler([](const Req&) { return Resp {}; });
    for (const char* body : {"Sess=abc[1E7XBPFXUD]X=1", "Other=1"}) {
        CVQSRequest r;
        Prepare(r, "POST", body);
        r.m_Prm.nAuthScheme = WINHTTP::kAuthBasic;
        r.m_Prm.bUseWinAccount = false;
        r.m_Prm.strUserName = "clerk";
        r.m_Prm.strPassword = "pw";
        ASSERT_TRUE(Run(r));
    }
    const auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_FALSE(reqs[0].HasHeader("Authorization"));
    EXPECT_EQ(reqs[1].Header("Authorization"), "Basic Y2xlcms6cHc=");
}

// The finished operation may wait for a lock the canceller holds: the cancel does not hang.
TEST_F(RequestTest, CancelDuringTheFinishedOperationReturns)
{
    // The answer waits until the caller holds its lock, which it takes only after the start: only
    // the finished operation ever waits for it, as in a program that holds its own lock.
    std::promise<void> lockTaken;
    std::shared_future<void> taken = lockTaken.get_future().share();
    server.SetHandler([taken](const Req&) {
        taken.wait();
        return Resp {};
    });
    struct Blocking : WINHTTP::CWbRequest {
        std::mutex callerLock;
        std::atomic<bool> inFinished {false};
    } r;
    r.SetCallbacks(
        [](void* u) {
            auto* b = static_cast<Blocking*>(u);
            b->inFinished = true;
            std::lock_guard<std::mutex> g(b->callerLock);
        },
        nullptr, nullptr, &r);
    Prepare(r, "GET");
    CMessError err;
    ASSERT_TRUE(r.Start(&err));
    std::unique_lock<std::mutex> held(r.callerLock);
    lockTaken.set_value();
    ASSERT_TRUE(WaitFor([&] { return r.inFinished.load(); }));
    const auto t0 = std::chrono::steady_clock::now();
    r.Cancel();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(6));
    held.unlock();
    EXPECT_TRUE(r.WaitDone(10000, &err, "TESTWAITQ2Z8XK4"));
}

// A finished operation may still read the request's parameters when the owner cancels: Cancel
// returns only after it has, so the owner may then set up the next request. Each round holds
// the operation until the cancel has been asked for.
TEST_F(RequestTest, CancelWaitsForARunningFinishedOperation)
{
    server.SetHandler([](const Req&) { return Resp {}; });
    struct Reading : WINHTTP::CWbRequest {
        std::atomic<bool> inFinished {false};
        std::atomic<bool> cancelAsked {false};
        std::atomic<bool> finishedDone {false};
        std::string objectSeen;
    } r;
    r.SetCallbacks(
        [](void* u) {
            auto* q = static_cast<Reading*>(u);
            q->inFinished = true;
            WaitFor([q] { return q->cancelAsked.load(); });
            q->objectSeen = q->m_Prm.strObject;
            q->finishedDone = true;
        },
        nullptr, nullptr, &r);
    for (int round = 0; round < 8; ++round) {
        Prepare(r, "GET");
        r.inFinished = false;
        r.cancelAsked = false;
        r.finishedDone = false;
        CMessError err;
        ASSERT_TRUE(r.Start(&err)) << round;
        ASSERT_TRUE(WaitFor([&] { return r.inFinished.load(); })) << round;
        r.cancelAsked = true;
        r.Cancel();
        EXPECT_TRUE(r.finishedDone.load()) << round;
        r.m_Prm.strObject = "/vqs/next.htm";
        EXPECT_EQ(r.objectSeen, "/vqs/page.htm") << round;
        ASSERT_TRUE(r.WaitDone(10000, &err, "TESTWAITQ2Z8XK4")) << round;
    }
}

TEST_F(RequestTest, NoServerGivesAConnectionError)
{
    CVQSRequest r;
    Prepare(r, "GET");
    r.m_Prm.nPort = 1; // nothing listens there
    ASSERT_TRUE(Run(r));
    EXPECT_TRUE(r.HasError());
    COneErrInfo e;
    r.GetError(e);
    EXPECT_EQ(e.GetCode(), 12029u);
}

TEST_F(RequestTest, WithoutNetworkThreadStartFails)
{
    CVqsNet::Install(nullptr);
    CVQSRequest r;
    Prepare(r, "GET");
    CMessError err;
    EXPECT_FALSE(r.Start(&err));
    EXPECT_TRUE(err.IsError());
}

TEST(RequestTls, CertificateOfAnotherAuthorityIsRefused)
{
    CLoopbackHttpServer foreign(CLoopbackHttpServer::Mode::TlsForeignCa);
    CVqsNet net(CVqsNet::Config {foreign.CaFile(), "t"});
    foreign.SetHandler([](const Req&) { return Resp {}; });
    CVQSRequest r(&net);
    r.m_Prm.strScheme = "https";
    r.m_Prm.strServer = "127.0.0.1";
    r.m_Prm.nPort = foreign.Port();
    r.m_Prm.strObject = "/";
    CMessError err;
    ASSERT_TRUE(r.Start(&err));
    ASSERT_TRUE(r.WaitDone(20000, &err, "TESTWAITQ2Z8XK4"));
    EXPECT_TRUE(r.HasError());
    COneErrInfo e;
    r.GetError(e);
    EXPECT_EQ(e.GetCode(), 12045u);
    EXPECT_EQ(foreign.RequestCount(), 0u);
}

TEST(RequestRedirect, RedirectIsNotFollowed)
{
    CLoopbackHttpServer target;
    CLoopbackHttpServer first;
    CVqsNet net(CVqsNet::Config {first.CaFile(), "t"});
    first.SetHandler([&](const Req&) {
        return Resp {302, "Found", {{"Location", target.BaseUrl() + "/elsewhere"}}, ""};
    });
    CVQSRequest r(&net);
    r.m_Prm.strScheme = "https";
    r.m_Prm.strServer = "127.0.0.1";
    r.m_Prm.nPort = first.Port();
    r.m_Prm.strObject = "/";
    r.m_Prm.nAuthScheme = WINHTTP::kAuthBasic;
    r.m_Prm.bUseWinAccount = false;
    r.m_Prm.strUserName = "clerk";
    r.m_Prm.strPassword = "s3cret-pw";
    CMessError err;
    ASSERT_TRUE(r.Start(&err));
    ASSERT_TRUE(r.WaitDone(20000, &err, "TESTWAITQ2Z8XK4"));
    EXPECT_EQ(r.GetStatusCode(), 302u);
    EXPECT_EQ(target.RequestCount(), 0u);
}

} // namespace
