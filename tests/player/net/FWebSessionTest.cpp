/*
 * Runs CFWebSession against a fake Vqs server and checks both ends: the request bodies the server
 * received and what the session handed to its window. A test sets the server's answers, opens a
 * session with NewSession, starts a find or a link request and waits for its end before reading
 * results. Finds end with a message to FakeView; link requests end with a callback, after which a
 * Finish call or OpenAfterFileOps uses the answer. FakeView is the shared state, guarded because
 * the session may call it while the test thread polls.
 */
#include "FWebSession.h"
#include "IFWebView.h"
#include "FakeVqsServer.h"
#include "MessError.h"
#include "NetTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

// Records what the session hands to its window.
struct FakeView : IFWebView {
    // Guards the vectors, the strings and openError; mutable because the const readers Count and
    // Last lock it too. The two counters are atomic and can be polled without it.
    mutable std::mutex lock;
    std::vector<std::pair<unsigned, std::pair<uintptr_t, intptr_t>>> msgs;
    std::vector<CFFindRes> results;
    std::vector<uint32_t> findErrors;
    std::string url, text, info;
    uint32_t openError = 0;
    std::atomic<int> opens {0}, lost {0};

    void PostViewMsg(unsigned msg, uintptr_t wp, intptr_t lp) override
    {
        std::lock_guard<std::mutex> g(lock);
        msgs.push_back({msg, {wp, lp}});
    }
    void FindError(const COneErrInfo& e) override
    {
        std::lock_guard<std::mutex> g(lock);
        findErrors.push_back(e.GetCode());
    }
    void AddResult(const CFFindRes& r) override
    {
        std::lock_guard<std::mutex> g(lock);
        results.push_back(r);
    }
    void OpenFile(const std::string& u, const std::string& t, const COneErrInfo* e) override
    {
        std::lock_guard<std::mutex> g(lock);
        url = u;
        text = t;
        openError = e ? e->GetCode() : 0;
        // Raised after the other fields are set, so a test that sees the new count also finds the
        // address, text and error of that same call.
        ++opens;
    }
    void SessionLost() override { ++lost; }
    void InfoBox(const std::string& t, const std::string&) override
    {
        std::lock_guard<std::mutex> g(lock);
        info = t;
    }
    int Count(unsigned msg) const
    {
        std::lock_guard<std::mutex> g(lock);
        int n = 0;
        for (const auto& m : msgs)
            n += m.first == msg;
        return n;
    }
    // Gives the parameters of the newest message of this kind. {99, 99} stands for no such message
    // and equals none of the pairs the tests expect.
    std::pair<uintptr_t, intptr_t> Last(unsigned msg) const
    {
        std::lock_guard<std::mutex> g(lock);
        for (auto it = msgs.rbegin(); it != msgs.rend(); ++it)
            if (it->first == msg)
                return it->second;
        return {99, 99};
    }
};

class FindTest : public ::testing::Test, public NetFixtureBase {
protected:
    FindTest() : vqs(server) { prm.strSearchPage = vqs.SearchPage(); }

    // Builds the search page's script line with n case fields named F1 to Fn. dateSlot counts from
    // 0 and gives that field type 3 instead of 1: CaseFields(4, 3) makes F4 the date field, and -1
    // makes none.
    std::string CaseFields(int n, int dateSlot = -1)
    {
        std::string s = "var g_SrvParms = {\"sSessGUID\":\"" + kSess + "\",\"sCaseFlds\":{\"CaseFlds\":[";
        for (int i = 0; i < n; ++i)
            s += std::string(i ? "," : "") + "{\"N\":\"F" + std::to_string(i + 1)
                + "\",\"T\":" + (i == dateSlot ? "3" : "1") + "}";
        return s + "]}}\r\n";
    }
    // Runs one find and waits for its end notice.
    void Find(CFWebSession& s, const FFindPrm& p)
    {
        // Counted before the start, because the find may end before StartFind returns. Waiting for
        // exactly one more keeps notices of earlier finds out of it.
        const int before = view.Count(WMUSER_FWebFindEnd);
        COneErrInfo e;
        ASSERT_TRUE(s.StartFind(p, e));
        ASSERT_TRUE(WaitFor([&] { return view.Count(WMUSER_FWebFindEnd) == before + 1; }));
    }
    // Starts a link request and waits for the notice of its end (false when it did not start).
    template<class Start> bool LinkEnds(Start start, COneErrInfo& e)
    {
        // The callback shares ownership of the counter: if the wait times out, a late notice still
        // writes to a live object after this function has returned.
        auto ended = std::make_shared<std::atomic<int>>(0);
        if (!start([ended] { ++*ended; }, e))
            return false;
        return WaitFor([&] { return ended->load() > 0; });
    }

    // The session holds pointers to err and view. Each test makes its session as a local, so it is
    // gone before these members are destroyed.
    CFakeVqsServer vqs;
    WebSessPrm prm;
    CMessError err;
    FakeView view;
};

TEST_F(FindTest, CaseFieldsBecomeAtMostTenSearchFields)
{
    // Twelve fields are offered and the second is a date: type 1 is expected as kind 0, type 3 as
    // kind 3, and F11 and F12 are dropped.
    vqs.SetSrvParms(CaseFields(12, 1));
    CFWebSession s(&err, &view);
    ASSERT_TRUE(s.NewSession(prm)) << err.GetText();
    _FWebFldDef defs[10];
    ASSERT_EQ(s.GetFields(defs), 10);
    EXPECT_EQ(defs[0].name, "F1");
    EXPECT_EQ(defs[0].kind, 0);
    EXPECT_EQ(defs[1].kind, 3);
    EXPECT_EQ(defs[9].name, "F10");
    // A page without case fields must also clear the ten kept from the session before.
    vqs.SetSrvParms("var g_SrvParms = {\"sSessGUID\":\"" + kSess + "\"}\r\n");
    ASSERT_TRUE(s.NewSession(prm));
    EXPECT_EQ(s.GetFields(defs), 0);
}

TEST_F(FindTest, FindBodyHasSlotsWithGapsDatesAndText)
{
    vqs.SetSrvParms(CaseFields(4, 3));
    CFWebSession s(&err, &view);
    ASSERT_TRUE(s.NewSession(prm));
    FFindPrm p;
    // Slot i becomes Srch.(i+1), and an empty slot is left out: slot 1 stays empty here, so the
    // body goes from Srch.1 to Srch.3. Slot 3 is the date field and is sent as a range from and to
    // the same day.
    p.nDockCnt = 4;
    p.strDockFld[0] = "Smith";
    p.strDockFld[2] = "Jones v. State";
    p.strDockFld[3] = "2024.03.05";
    p.strText = "objection sustained";
    // Mode 1 searches a single day: both ends of Srch.D come from stDate1 and stDate2 is ignored.
    // Mode 2, used below, takes the end from stDate2.
    p.nDateMode = 1;
    // The third member is skipped and the fourth is the day, so this is 2024.03.05.
    p.stDate1 = {2024, 3, 0, 5, 0, 0, 0, 0};
    p.stDate2 = {2025, 1, 0, 2, 0, 0, 0, 0};
    Find(s, p);
    p.nDateMode = 2;
    p.strText.clear();
    p.strDockFld[0].clear();
    Find(s, p);
    const auto bodies = vqs.CommandBodies("Srch.1");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0],
        "Sess=" + kSess + kSep + "Srch.1=Smith" + kSep + "Srch.3=Jones v. State" + kSep + "Srch.4.Fr=2024.03.05" + kSep
            + "Srch.4.To=2024.03.05" + kSep + "Srch.D.Fr=2024.03.05" + kSep + "Srch.D.To=2024.03.05" + kSep
            + "Srch.T=objection sustained");
    // Bodies are looked up by the first command after Sess: the first find also sent Srch.3, yet
    // only the second, which has no Srch.1, is counted here.
    const auto second = vqs.CommandBodies("Srch.3");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0],
        "Sess=" + kSess + kSep + "Srch.3=Jones v. State" + kSep + "Srch.4.Fr=2024.03.05" + kSep + "Srch.4.To=2024.03.05"
            + kSep + "Srch.D.Fr=2024.03.05" + kSep + "Srch.D.To=2025.01.02");
}

TEST_F(FindTest, FindAnswersReachTheView)
{
    // Five defined fields against 14 values in the first file: the count is capped at 10, but
    // values and labels are filled only for the five fields.
    vqs.SetSrvParms(CaseFields(5));
    CFWebSession s(&err, &view);
    ASSERT_TRUE(s.NewSession(prm));
    FFindPrm p;
    p.strText = "x";
    std::string fs14;
    for (int i = 0; i < 14; ++i)
        fs14 += std::string(i ? "," : "") + "\"v" + std::to_string(i) + "\"";
    vqs.SetAnswer("Srch.T",
        R"({"FoundFiles":[{"N":"ref-1","T":"2024.03.05 09:00","D":3600,"Fs":[)" + fs14
            + R"(]},{"N":"ref-2","T":"t2","Fs":["a","b"]}],"Overflow":1})");
    Find(s, p);
    ASSERT_EQ(view.results.size(), 2u);
    EXPECT_EQ(view.results[0].strPath, "ref-1");
    EXPECT_EQ(view.results[0].strName, "2024.03.05 09:00");
    EXPECT_EQ(view.results[0].nDuration, 3600u);
    EXPECT_EQ(view.results[0].nDockCnt, 10u);
    EXPECT_EQ(view.results[0].strDockValue[4], "v4");
    EXPECT_EQ(view.results[0].strDockLabel[4], "F5");
    EXPECT_TRUE(view.results[0].strDockValue[5].empty()); // only five fields defined
    EXPECT_EQ(view.results[1].nDuration, 0u);
    EXPECT_EQ(view.results[1].nDockCnt, 2u);
    EXPECT_EQ(view.results[1].nDockUse[1], 1);
    EXPECT_EQ(view.results[1].nDockUse[2], 0);
    // The first number tells whether the find failed, the second carries the answer's Overflow.
    EXPECT_EQ(view.Last(WMUSER_FWebFindEnd), (std::pair<uintptr_t, intptr_t> {0, 1}));

    struct Case {
        const char* answer;
        int status;
        std::pair<uintptr_t, intptr_t> end;
        uint32_t error; // 0: none handed to the view
    };
    // An empty body with status 200 is a find without results, not an error. Broken JSON gives 13,
    // and a failed request gives its HTTP status. None of these ends the session, as the same one
    // serves the next case.
    const Case cases[] = {{"", 200, {0, 0}, 0}, {"{broken", 200, {1, 0}, 13}, {"", 503, {1, 0}, 503},
        {R"({"FoundFiles":[]})", 200, {0, 0}, 0}};
    for (const Case& c : cases) {
        view.findErrors.clear();
        vqs.SetAnswer("Srch.T", c.answer, c.status);
        Find(s, p);
        EXPECT_EQ(view.Last(WMUSER_FWebFindEnd), c.end) << c.answer;
        EXPECT_EQ(view.findErrors.empty() ? 0u : view.findErrors[0], c.error) << c.answer;
    }
    // A critical error ends the session.
    vqs.SetAnswer("Srch.T", R"({"CritErr":"Session expired"})");
    Find(s, p);
    EXPECT_EQ(view.Last(WMUSER_FWebFindEnd), (std::pair<uintptr_t, intptr_t> {1, 0}));
    EXPECT_FALSE(s.IsSessionOpen());
    // The reason goes to the CMessError given to the constructor, not only to the view.
    EXPECT_EQ(err.GetText(), "Session expired");
}

TEST_F(FindTest, InitialisingFiveTimesThenTheSixthEndsTheSession)
{
    vqs.SetStatusAnswer(R"({"CritErr":"Error: Vqs is initializing. Wait."})", false);
    CFWebSession s(&err, &view);
    // The count of initialising answers has to survive NewSession: rounds 1 to 5 each post a
    // notice, and the sixth reports the session lost instead.
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(s.NewSession(prm)) << i;
        // Each round waits for its notice, so that its status answer has been handled before the
        // next NewSession replaces the session.
        ASSERT_TRUE(WaitFor([&] { return view.Count(WMUSER_FWebSrvInit) == i; })) << i;
        EXPECT_EQ(view.lost.load(), 0);
    }
    ASSERT_TRUE(s.NewSession(prm));
    ASSERT_TRUE(WaitFor([&] { return view.lost.load() == 1; }));
    EXPECT_EQ(view.Count(WMUSER_FWebSrvInit), 5);
    EXPECT_FALSE(s.IsSessionOpen());
    EXPECT_EQ(err.GetText(), "Error: Vqs is initializing. Wait.");
}

TEST_F(FindTest, GoodStatusAnswersPostReady)
{
    vqs.SetStatusAnswer("", false);
    CFWebSession s(&err, &view);
    ASSERT_TRUE(s.NewSession(prm));
    // Waits for two notices, so a single one at the start would not pass.
    ASSERT_TRUE(WaitFor([&] { return view.Count(WMUSER_FWebReady) >= 2; }));
    EXPECT_TRUE(s.IsSessionOpen());
}

TEST_F(FindTest, OpenGivesTheLinkOrTheReason)
{
    CFWebSession s(&err, &view);
    ASSERT_TRUE(s.NewSession(prm));
    // Cloud 1 lets the open request go on; with Cloud 0, further down, it is not sent.
    vqs.SetAnswer("ReqFileOps", R"({"ReqFileOps":"ref-1","Cloud":1})");
    struct Case {
        std::string answer;
        std::string url;
        uint32_t error;
    };
    const std::string base = server.BaseUrl();
    // Without FullURL the address is built from the server's base, the GUID and the file name. A
    // FullURL is taken when it lies on the same server and refused with 13 when it names another
    // host. In both good cases "hvk" is put in front.
    const Case cases[] = {
        {R"({"PlPlyFile":"a.hvk","GUID":"G7"})", "hvk" + base + "/vqs/Vqs_Files/G7/a.hvk", 0},
        {R"({"PlPlyFile":"a.hvk","FullURL":")" + base + R"(/x/a.hvk"})", "hvk" + base + "/x/a.hvk", 0},
        {"", "", 13},
        {R"({"PlPlyFile":"a.hvk","NoRights":1})", "", 0},
        {R"({"PlPlyFile":"a.hvk","FullURL":"https://evil.example/a.hvk"})", "", 13},
        {"[[", "", 13},
    };
    for (const Case& c : cases) {
        vqs.SetAnswer("PlPlyFile", c.answer);
        const int before = view.opens.load();
        COneErrInfo e;
        // Opening takes two steps: OpenAfterFileOps relies on the answer to StartFileOps, so that
        // request must have ended first.
        ASSERT_TRUE(LinkEnds([&](auto done, COneErrInfo& er) { return s.StartFileOps("ref-1", done, er); }, e));
        ASSERT_TRUE(s.OpenAfterFileOps(e));
        // The view is called once in every case; a failure arrives as an empty address.
        ASSERT_TRUE(WaitFor([&] { return view.opens.load() == before + 1; }));
        std::lock_guard<std::mutex> g(view.lock);
        EXPECT_EQ(view.url, c.url) << c.answer;
        // The code is compared only where the case names one; the NoRights case checks the empty
        // address alone.
        if (c.url.empty() && c.error) {
            EXPECT_EQ(view.openError, c.error) << c.answer;
        }
    }
    EXPECT_EQ(vqs.CommandBodies("PlPlyFile")[0], "Sess=" + kSess + kSep + "PlPlyFile=ref-1");
    // A file the system no longer keeps: a note, no open request.
    vqs.SetAnswer("ReqFileOps", R"({"ReqFileOps":"ref-1","Cloud":0})");
    const size_t opens = vqs.CommandBodies("PlPlyFile").size();
    COneErrInfo e;
    ASSERT_TRUE(LinkEnds([&](auto done, COneErrInfo& er) { return s.StartFileOps("ref-1", done, er); }, e));
    // The note counts as a handled outcome, so the result is true. It is read without waiting, so
    // InfoBox has to be called before this returns.
    EXPECT_TRUE(s.OpenAfterFileOps(e));
    EXPECT_EQ(view.info, "This file is no longer stored on the system.");
    EXPECT_EQ(vqs.CommandBodies("PlPlyFile").size(), opens);
}

TEST_F(FindTest, TemporaryLinks)
{
    CFWebSession s(&err, &view);
    ASSERT_TRUE(s.NewSession(prm));
    struct Case {
        const char* answer;
        bool ok;
        uint32_t code;
        const char* text;
    };
    // The answer must repeat the requested reference exactly: "REF-1" for "ref-1" is refused. An
    // answer that cannot be used gives 13, while a refusal the server explains gives code 0 and a
    // text for the user.
    const Case cases[] = {
        {R"({"GetGlRef":"ref-1","GlbURL":"https://cloud.example/t/abc"})", true, 0, nullptr},
        {R"({"GetGlRef":"REF-1","GlbURL":"https://cloud.example/t/abc"})", false, 13, nullptr},
        {"", false, 13, nullptr},
        {R"({"GetGlRef":"ref-1"})", false, 13, nullptr},
        {R"({"GetGlRef":"ref-1","NoRights":1})", false, 0, "You have no rights to work with this file."},
        {R"({"GetGlRef":"ref-1","CloudErr":"quota"})", false, 0,
            "Error when accessing the cloud service. Try again later.\r\n\r\nquota"},
        {R"({"GetGlRef":"ref-1","NoGl":1})", false, 0,
            "Uploading the file to the cloud server did not complete. Unable to get a temporary link. Try again "
            "later."},
    };
    for (const Case& c : cases) {
        vqs.SetAnswer("GetGlRef", c.answer);
        std::string link;
        COneErrInfo e;
        ASSERT_TRUE(LinkEnds([&](auto done, COneErrInfo& er) { return s.StartGLink("ref-1", true, 4, done, er); }, e));
        EXPECT_EQ(s.FinishGLink(&link, e), c.ok) << c.answer;
        // The link is filled on success only.
        EXPECT_EQ(link.empty(), !c.ok);
        if (!c.ok) {
            EXPECT_EQ(e.GetCode(), c.code) << c.answer;
            if (c.text) {
                EXPECT_EQ(e.GetErrText(), c.text) << c.answer;
            }
        }
    }
    // The 4 hours are sent as seconds: 4 * 3600 = 14400.
    EXPECT_EQ(vqs.CommandBodies("GetGlRef")[0],
        "Sess=" + kSess + kSep + "GetGlRef=ref-1" + kSep + "Type=HVK" + kSep + "ValDurSec=14400");
}

TEST_F(FindTest, LinkPermissions)
{
    CFWebSession s(&err, &view);
    ASSERT_TRUE(s.NewSession(prm));
    struct Case {
        const char* answer;
        bool ok, file, page;
        const char* text;
    };
    // GlHvk allows a link to the file, and QLM one to the page, but QLM needs Cloud as well. With
    // neither flag the file counts as not stored in the cloud.
    const Case cases[] = {
        {R"({"ReqFileOps":"r","GlHvk":1})", true, true, false, nullptr},
        {R"({"ReqFileOps":"r","QLM":1,"Cloud":1})", true, false, true, nullptr},
        {R"({"ReqFileOps":"r","QLM":1,"Cloud":0})", false, false, false,
            "The use of cloud storage is disabled in the Vqs settings."},
        {R"({"ReqFileOps":"r"})", false, false, false, "This file is not stored on the cloud service."},
    };
    for (const Case& c : cases) {
        vqs.SetAnswer("ReqFileOps", c.answer);
        bool file = false, page = false;
        COneErrInfo e;
        ASSERT_TRUE(LinkEnds([&](auto done, COneErrInfo& er) { return s.StartFileOps("r", done, er); }, e));
        EXPECT_EQ(s.FinishFileOpsForGLink(&file, &page, e), c.ok) << c.answer;
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(page, c.page);
        if (c.text) {
            EXPECT_EQ(e.GetErrText(), c.text);
        }
    }
    // A failed file-operations request ends the session.
    vqs.SetAnswer("ReqFileOps", "", 500);
    bool file = false, page = false;
    COneErrInfo e;
    ASSERT_TRUE(LinkEnds([&](auto done, COneErrInfo& er) { return s.StartFileOps("r", done, er); }, e));
    // The HTTP status becomes the error code. Unlike a find answered with 503, this failure closes
    // the session.
    EXPECT_FALSE(s.FinishFileOpsForGLink(&file, &page, e));
    EXPECT_EQ(e.GetCode(), 500u);
    EXPECT_FALSE(s.IsSessionOpen());
}

// A link request the session's end stops tells its waiter, which then learns why; one that
// is cancelled tells nobody.
TEST_F(FindTest, ALinkRequestStoppedByTheSessionsEndIsAnsweredAndACancelledOneIsNot)
{
    CFWebSession s(&err, &view);
    ASSERT_TRUE(s.NewSession(prm));
    // The server holds its answer back, so the request is still running when the session ends.
    vqs.SetHold("GetGlRef", true);
    std::atomic<int> ends {0};
    COneErrInfo e;
    ASSERT_TRUE(s.StartGLink(
        "ref-1", true, 4, [&] { ++ends; }, e));
    ASSERT_TRUE(WaitFor([&] { return server.HeldCount() > 0; }));
    s.EndSession();
    // Read without waiting: EndSession has to call the waiter before it returns.
    EXPECT_GE(ends.load(), 1);
    std::string link;
    EXPECT_FALSE(s.FinishGLink(&link, e));
    EXPECT_EQ(e.GetCode(), 1223u);
    EXPECT_TRUE(link.empty());

    ASSERT_TRUE(s.NewSession(prm));
    const int before = ends.load();
    ASSERT_TRUE(s.StartGLink(
        "ref-1", true, 4, [&] { ++ends; }, e));
    // The first request is still held and counted, so the second one makes two.
    ASSERT_TRUE(WaitFor([&] { return server.HeldCount() > 1; }));
    // Cancelling comes before EndSession, which would otherwise notify the waiter as in the first
    // half.
    s.CancelLinkRequest();
    s.EndSession();
    EXPECT_EQ(ends.load(), before);
    server.ReleaseHeld();
}

TEST_F(FindTest, ErrorTextsAndAccountComparison)
{
    // Every request now gets 404, so NewSession fails on the search page itself.
    server.SetHandler([](const Req&) { return Resp {404, "Not Found", {}, ""}; });
    CFWebSession s(&err, &view);
    EXPECT_FALSE(s.NewSession(prm));
    EXPECT_EQ(s.GetErrorText(), "Vqs's search page not found (error 404).");
    WebSessPrm same = prm;
    // The comparison uses the parameters of the failed NewSession, so it needs no open session. A
    // different name or a different kind of sign-in makes another account, and null matches none.
    EXPECT_TRUE(s.IsSameAccount(&same));
    same.strAccountName = "Clerk";
    EXPECT_FALSE(s.IsSameAccount(&same));
    same = prm;
    same.bUseWinAccount = 0;
    EXPECT_FALSE(s.IsSameAccount(&same));
    EXPECT_FALSE(s.IsSameAccount(nullptr));
}

} // namespace
