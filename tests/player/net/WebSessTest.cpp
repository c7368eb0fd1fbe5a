#include "AppInfo.h"
#include "CredStore.h"
#include "CryptData.h"
#include "EdWbSess.h"
#include "EdWbSessEvents.h"
#include "FWebSession.h"
#include "FakeVqsServer.h"
#include "MainOpt.h"
#include "MessError.h"
#include "NetTestUtil.h"
#include "SecretFilter.h"
#include "TempConfigRoot.h"
#include "VqsProtocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace {

struct Events : IEdWbSessEvents {
    std::atomic<int> status {0}, update {0};
    void OnStatusFailed() override { ++status; }
    void OnUpdateFailed() override { ++update; }
};

class EditTest : public ::testing::Test, public NetFixtureBase {
protected:
    EditTest() : vqs(server)
    {
        CMessError::App().SetProt(nullptr, &log);
        prm.strSearchPage = vqs.SearchPage();
    }
    ~EditTest() override { CMessError::App().SetProt(nullptr, nullptr); }

    // A session open for the file "F-17" with both rights.
    bool OpenForEdit(CEdWbSess& s)
    {
        vqs.SetAnswer("ReqFileOps", R"({"ReqFileOps":"F-17","CanPlay":1,"CanEdit":1})");
        return s.NewSession(prm) && s.ReqFileOpsForEdit("F-17");
    }

    CCaptureLog log;
    CFakeVqsServer vqs;
    WebSessPrm prm;
    CMessError err;
    Events events;
};

TEST_F(EditTest, OpensTheSessionAndDerivesThePages)
{
    CEdWbSess s(&err, &events);
    ASSERT_TRUE(s.NewSession(prm)) << err.GetText();
    EXPECT_TRUE(s.IsSessionOpen());
    EXPECT_EQ(s.GetSessionId(), kSess);
    EXPECT_EQ(s.GetServerHost(), "127.0.0.1");
    EXPECT_EQ(s.GetSearchPath(), "/vqs/search.htm");
    EXPECT_EQ(s.GetPlayReqPage(), "/vqs/Lrx_Vqs_Ply_Req.htm");
    EXPECT_EQ(s.GetUploadPage(), "/vqs/Lrx_Vqs_Upload_AttReq.htm");
    EXPECT_EQ(s.GetFileFolder(), server.BaseUrl() + "/vqs/Vqs_Files");
    // The status request runs from the start, first without a previous answer.
    ASSERT_TRUE(WaitFor([&] { return vqs.StatusCount() == 1; }));
    EXPECT_EQ(vqs.Bodies()[0], "Sess=" + kSess);
    ASSERT_EQ(server.Requests()[0].method, "GET");
    EXPECT_FALSE(server.Requests()[0].HasHeader("Authorization"));
    s.EndSession();
    EXPECT_FALSE(s.IsSessionOpen());
}

TEST_F(EditTest, SearchPageAddressesThatCannotBeUsed)
{
    struct Case {
        std::string url;
        uint32_t code;
    };
    const Case cases[] = {{"127.0.0.1/vqs/search.htm", 0x803D0020}, {"https://127.0.0.1", 0x803D0020},
        {"ftp://127.0.0.1/vqs/search.htm", 0x803D0020}, {"https://user:pw@127.0.0.1/vqs/s.htm", 0x803D0020},
        {"https://127.0.0.1:99999/vqs/s.htm", 0x803D0020}};
    for (const Case& c : cases) {
        CEdWbSess s(&err, &events);
        prm.strSearchPage = c.url;
        EXPECT_FALSE(s.NewSession(prm)) << c.url;
        EXPECT_EQ(err.GetCode(), c.code) << c.url;
    }
    EXPECT_EQ(server.RequestCount(), 0u);
    // No search page: a session without a request and without an id.
    CEdWbSess s(&err, &events);
    prm.strSearchPage.clear();
    EXPECT_TRUE(s.NewSession(prm));
    EXPECT_FALSE(s.IsSessionOpen());
}

TEST_F(EditTest, SearchPagesWithoutUsableParameters)
{
    // The session id goes back with every command: one beyond any GUID's length, or one the
    // command body could not carry, opens no session.
    const std::string lines[] = {"var nothing = 1;\r\n", "var g_SrvParms = {\"sSessGUID\":\"x\"}",
        "var g_SrvParms = {oops}\r\n", "var g_SrvParms = {\"sOfficer\":\"A\"}\r\n",
        "var g_SrvParms = {\"sSessGUID\":\"" + std::string(300, 'g') + "\"}\r\n",
        "var g_SrvParms = {\"sSessGUID\":\"a[1E7XBPFXUD]b\"}\r\n",
        "var g_SrvParms = {\"sSessGUID\":\"ok\",\"sOfficer\":\"" + std::string(70000, 'o') + "\"}\r\n"};
    for (const std::string& line : lines) {
        vqs.SetSrvParms(line);
        CEdWbSess s(&err, &events);
        EXPECT_FALSE(s.NewSession(prm)) << line;
        EXPECT_EQ(err.GetCode(), 13u) << line;
        EXPECT_FALSE(s.IsSessionOpen());
    }
}

TEST_F(EditTest, LogonTriesEverySchemeInOrderAndSendsCredentialsOnlyOverHttps)
{
    server.SetHandler([](const Req&) {
        return Resp {401, "Unauthorized",
            {{"WWW-Authenticate", "Negotiate"}, {"WWW-Authenticate", "NTLM"},
                {"WWW-Authenticate", "Digest realm=\"vqs\", nonce=\"abc\", qop=\"auth\""},
                {"WWW-Authenticate", "Basic realm=\"vqs\""}},
            ""};
    });
    prm.bUseWinAccount = 0;
    prm.strAccountName = "clerk";
    prm.strPassword = "pw-Xq81!";
    CEdWbSess s(&err, &events);
    EXPECT_FALSE(s.NewSession(prm));
    EXPECT_EQ(err.GetCode(), 401u);
    std::vector<std::string> auth;
    for (const Req& r : server.Requests())
        auth.push_back(r.Header("Authorization").substr(0, r.Header("Authorization").find(' ')));
    // Negotiate (no ticket: nothing to send), NTLM, Digest after its challenge, then Basic,
    // whose 401 is the end.
    const std::string all = [&] {
        std::string j;
        for (const auto& a : auth)
            j += a + ",";
        return j;
    }();
    EXPECT_NE(all.find("NTLM"), std::string::npos) << all;
    EXPECT_NE(all.find("Digest"), std::string::npos) << all;
    EXPECT_LT(all.find("NTLM"), all.find("Digest")) << all;
    EXPECT_LT(all.find("Digest"), all.find("Basic")) << all;
    EXPECT_EQ(auth.back(), "Basic") << all;
    for (const Req& r : server.Requests())
        if (r.Header("Authorization").rfind("Basic ", 0) == 0) {
            EXPECT_EQ(r.Header("Authorization"), "Basic Y2xlcms6cHctWHE4MSE="); // clerk:pw-Xq81!
        }
}

TEST(EditPlain, NoBasicOrDigestOverPlainHttp)
{
    CLoopbackHttpServer plain(CLoopbackHttpServer::Mode::Plain);
    CVqsNet net(CVqsNet::Config {});
    plain.SetHandler([](const Req&) {
        return Resp {401, "Unauthorized",
            {{"WWW-Authenticate", "Digest realm=\"vqs\", nonce=\"abc\""}, {"WWW-Authenticate", "Basic realm=\"v\""}},
            ""};
    });
    CMessError err;
    CEdWbSess s(&err, nullptr, &net);
    WebSessPrm prm;
    prm.strSearchPage = plain.BaseUrl() + "/vqs/search.htm";
    prm.bUseWinAccount = 0;
    prm.strAccountName = "clerk";
    prm.strPassword = "pw-Xq81!";
    EXPECT_FALSE(s.NewSession(prm));
    EXPECT_EQ(err.GetCode(), 401u);
    for (const Req& r : plain.Requests()) {
        EXPECT_EQ(r.Header("Authorization").find("Basic"), std::string::npos);
        EXPECT_EQ(r.Header("Authorization").find("Digest"), std::string::npos);
    }
}

TEST_F(EditTest, AnonymousLogonRefusedEndsAtOnce)
{
    server.SetHandler([](const Req&) { return Resp {401, "Unauthorized", {{"WWW-Authenticate", "Basic"}}, ""}; });
    prm.bUseWinAccount = 0;
    CEdWbSess s(&err, &events);
    EXPECT_FALSE(s.NewSession(prm));
    EXPECT_EQ(err.GetCode(), 401u);
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(EditTest, FileOpsNeedBothRightsAndTheEcho)
{
    struct Case {
        const char* answer;
        bool ok;
        uint32_t code;
        const char* text;
    };
    const Case cases[] = {
        {R"({"ReqFileOps":"F-17","CanPlay":1,"CanEdit":1})", true, 0, ""},
        {R"({"ReqFileOps":"F-17","CanPlay":1,"CanEdit":0})", false, 0, "You have no rights to work with this file."},
        {R"({"ReqFileOps":"F-17","CanEdit":1})", false, 0, "You have no rights to work with this file."},
        {R"({"ReqFileOps":"f-17","CanPlay":1,"CanEdit":1})", false, 13, nullptr},
        {"", false, 13, nullptr},
        {R"({"CritErr":"Session expired"})", false, 0, "Session expired"},
        {"{not json", false, 13, nullptr},
    };
    CEdWbSess s(&err, &events);
    ASSERT_TRUE(s.NewSession(prm));
    for (const Case& c : cases) {
        vqs.SetAnswer("ReqFileOps", c.answer);
        err.Clear();
        EXPECT_EQ(s.ReqFileOpsForEdit("F-17"), c.ok) << c.answer;
        if (!c.ok) {
            EXPECT_EQ(err.GetCode(), c.code) << c.answer;
            if (c.text) {
                EXPECT_EQ(err.GetText(), c.text) << c.answer;
            }
        }
    }
    // The rights answer still names the file.
    EXPECT_EQ(s.GetFileId(), "F-17");
    EXPECT_EQ(vqs.CommandBodies("ReqFileOps")[0], "Sess=" + kSess + kSep + "ReqFileOps=F-17");
}

TEST_F(EditTest, CommandAnswersTable)
{
    struct Case {
        const char* answer;
        int status;
        bool ok;
        uint32_t code;
        const char* text;
    };
    const Case cases[] = {
        {R"({"ClosEdPl":"F-17"})", 200, true, 0, nullptr},
        {R"({"ClosEdPl":"f-17"})", 200, false, 13, nullptr},
        {"", 200, false, 13, nullptr},
        {R"({"ClosEdPl":"F-17","SrvErr":1})", 200, false, 0, "Unexpected server error."},
        {R"({"CritErr":"Locked by admin"})", 200, false, 0, "Locked by admin"},
        {R"({"ClosEdPl":"F-17","Extra":{"deep":[1,2]}})", 200, true, 0, nullptr},
        {"<html>", 200, false, 13, nullptr},
        {"", 500, false, 500, nullptr},
    };
    CEdWbSess s(&err, &events);
    ASSERT_TRUE(OpenForEdit(s));
    for (const Case& c : cases) {
        vqs.SetAnswer("ClosEdPl", c.answer, c.status);
        err.Clear();
        EXPECT_EQ(s.DoClosEdPl(), c.ok) << c.answer << " " << c.status;
        if (!c.ok) {
            EXPECT_EQ(err.GetCode(), c.code) << c.answer;
            if (c.text) {
                EXPECT_EQ(err.GetText(), c.text) << c.answer;
            }
        }
    }
    EXPECT_EQ(vqs.CommandBodies("ClosEdPl")[0], "Sess=" + kSess + kSep + "ClosEdPl=F-17");
}

TEST_F(EditTest, EditFileAnswers)
{
    struct Case {
        const char* answer;
        bool ok;
        bool rebuild;
        bool canEditCase;
        const char* text; // null: no error recorded
    };
    const Case cases[] = {
        {R"({"EditFlPl":"F-17","CanEdCase":1})", true, false, true, nullptr},
        {R"({"EditFlPl":"F-17","UnableEd":"unprepared"})", false, true, false, nullptr},
        {R"({"EditFlPl":"F-17","UnableEd":"Absent"})", false, false, false,
            "You cannot edit this file.\r\nThis file is not on the Vqs server"},
        {R"({"EditFlPl":"F-17","UnableEd":"PREPARING"})", false, false, false,
            "You cannot edit this file.\r\nThe file is being rebuilt on the local server. Try again later."},
        {R"({"EditFlPl":"F-17","OthEd":"Pl","AlrEdFull":"Ann Lee"})", false, false, false,
            "You cannot edit this file.\r\nReporter Ann Lee is already editing this file in another instance of the "
            "Player."},
        {R"({"EditFlPl":"F-17","OthEd":"dn","AlrEdShort":"AL","AlrEdFull":"Ann Lee"})", false, false, false,
            "You cannot edit this file.\r\nReporter AL (Ann Lee) has downloaded this file for editing but did not "
            "complete editing of it."},
        {R"({"EditFlPl":"F-17","OthEd":"Pl"})", false, false, false,
            "You cannot edit this file.\r\nYou is already editing this file in another instance of the Player."},
        {R"({"EditFlPl":"F-17","NoRights":1})", false, false, false, "You have no rights to work with this file."},
    };
    CEdWbSess s(&err, &events);
    ASSERT_TRUE(OpenForEdit(s));
    for (const Case& c : cases) {
        vqs.SetAnswer("EditFlPl", c.answer);
        err.Clear();
        bool rebuild = false, canEditCase = false;
        EXPECT_EQ(s.DoEditFlPl(&canEditCase, &rebuild), c.ok) << c.answer;
        EXPECT_EQ(rebuild, c.rebuild) << c.answer;
        EXPECT_EQ(canEditCase, c.canEditCase) << c.answer;
        EXPECT_EQ(err.IsError(), c.text != nullptr) << c.answer;
        if (c.text) {
            EXPECT_EQ(err.GetText(), c.text) << c.answer;
        }
    }
    // Without the caller's flag an unprepared file is an error of its own.
    vqs.SetAnswer("EditFlPl", R"({"EditFlPl":"F-17","UnableEd":"Unprepared"})");
    err.Clear();
    EXPECT_FALSE(s.DoEditFlPl(nullptr, nullptr));
    EXPECT_EQ(err.GetText(), "You cannot edit this file.\r\n");
}

TEST_F(EditTest, PlayFileLinks)
{
    const std::string base = server.BaseUrl();
    struct Case {
        std::string answer;
        bool ok;
        std::string link;
    };
    const Case cases[] = {
        {R"({"PlPlyFile":"F-17","GUID":"G1"})", true, "hvk" + base + "/vqs/Vqs_Files/G1/F-17"},
        {R"({"PlPlyFile":"F-17"})", true, "hvk" + base + "/vqs/Vqs_Files/F-17"},
        {R"({"PlPlyFile":"F-17","FullURL":")" + base + R"(/store/a.hvk"})", true, "hvk" + base + "/store/a.hvk"},
        {R"({"PlPlyFile":"F-17","FullURL":"https://elsewhere.example/a.hvk"})", false, ""},
        {R"({"PlPlyFile":"F-17","FullURL":"file:///etc/passwd"})", false, ""},
        {R"({"PlPlyFile":"F-17","FullURL":"https://files.example:8443/a.hvk"})", true,
            "hvkhttps://files.example:8443/a.hvk"},
    };
    prm.arrFileHosts = {"FILES.example"};
    CEdWbSess s(&err, &events);
    ASSERT_TRUE(OpenForEdit(s));
    for (const Case& c : cases) {
        vqs.SetAnswer("PlPlyFile", c.answer);
        err.Clear();
        std::string link;
        EXPECT_EQ(s.DoPlPlyFile(&link), c.ok) << c.answer;
        EXPECT_EQ(link, c.link) << c.answer;
        if (!c.ok) {
            EXPECT_EQ(err.GetCode(), 13u);
        }
    }
}

TEST_F(EditTest, RebuildAndReleaseBodies)
{
    CEdWbSess s(&err, &events);
    ASSERT_TRUE(OpenForEdit(s));
    vqs.SetAnswer("RestLHvk", R"({"RestLHvk":"F-17"})");
    vqs.SetAnswer("EditFlPl", R"({"EditFlPl":"F-17"})");
    ASSERT_TRUE(s.DoRestLHvk()) << err.GetText();
    ASSERT_TRUE(s.DoEditFlPl(nullptr, nullptr)) << err.GetText();
    EXPECT_EQ(vqs.CommandBodies("RestLHvk")[0], "Sess=" + kSess + kSep + "RestLHvk=F-17");
    EXPECT_EQ(vqs.CommandBodies("EditFlPl")[0], "Sess=" + kSess + kSep + "EditFlPl=F-17");
    vqs.SetAnswer("RestLHvk", R"({"RestLHvk":"F-17","SrvErr":1})");
    EXPECT_FALSE(s.DoRestLHvk());
    EXPECT_EQ(err.GetText(), "Unexpected server error.");
}

TEST_F(EditTest, EditOperationBodyAndBackgroundFailure)
{
    CEdWbSess s(&err, &events);
    ASSERT_TRUE(OpenForEdit(s));
    vqs.SetAnswer("EdFlPlOp", R"({"EdFlPlOp":"F-17","NoRights":1})");
    bool noRights = false;
    ASSERT_TRUE(s.DoEdFlPlOp("<op kind=\"note\">a b</op>", true, &noRights)) << err.GetText();
    EXPECT_TRUE(noRights);
    EXPECT_EQ(vqs.CommandBodies("EdFlPlOp")[0],
        "Sess=" + kSess + kSep + "EdFlPlOp=F-17" + kSep + "EdOpData=<op kind=\"note\">a b</op>");
    // In the background the command returns before the answer; a server error reaches the manager.
    vqs.SetAnswer("EdFlPlOp", R"({"EdFlPlOp":"F-17","SrvErr":1})");
    vqs.SetHold("EdFlPlOp", true);
    EXPECT_TRUE(s.DoEdFlPlOp("x", false, nullptr));
    EXPECT_EQ(events.update.load(), 0);
    ASSERT_TRUE(WaitFor([&] { return server.HeldCount() >= 2; }));
    server.ReleaseHeld();
    ASSERT_TRUE(WaitFor([&] { return events.update.load() == 1; }));
}

TEST_F(EditTest, ValuesThatWouldBreakTheFramingAreRefused)
{
    CEdWbSess s(&err, &events);
    ASSERT_TRUE(OpenForEdit(s));
    const size_t before = vqs.Bodies().size();
    for (const char* data : {"a[1E7XBPFXUD]ClosEdPl=F-17", "line\r\nnext", "tail\n"}) {
        err.Clear();
        EXPECT_FALSE(s.DoEdFlPlOp(data, true, nullptr));
        EXPECT_EQ(err.GetCode(), 87u);
    }
    EXPECT_EQ(vqs.Bodies().size(), before);
}

TEST_F(EditTest, CommandOfAnEndedSessionReportsCancelled)
{
    CEdWbSess s(&err, &events);
    ASSERT_TRUE(OpenForEdit(s));
    vqs.SetHold("ClosEdPl", true);
    std::thread ender([&] {
        // The status request and the command.
        WaitFor([&] { return server.HeldCount() >= 2; });
        s.EndSession();
    });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(s.DoClosEdPl());
    ender.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    EXPECT_EQ(err.GetCode(), 1223u);
    // Nothing is sent for the ended session.
    const size_t sent = vqs.Bodies().size();
    err.Clear();
    EXPECT_FALSE(s.DoEdFlPlOp("x", true, nullptr));
    EXPECT_EQ(err.GetCode(), 1223u);
    EXPECT_EQ(vqs.Bodies().size(), sent);
    server.ReleaseHeld();
}

// A session ended while the server is still sending its answer: the end and the session's
// destruction come back within their bound every time (the network thread's removal of the
// request and the destructor once waited for each other).
TEST_F(EditTest, ASessionEndsWithinItsBoundWhileTheServerKeepsSending)
{
    vqs.SetEndless("EdFlPlOp", true);
    for (int run = 0; run < 50; ++run) {
        SCOPED_TRACE(run);
        auto s = std::make_unique<CEdWbSess>(&err, &events);
        ASSERT_TRUE(OpenForEdit(*s)) << err.GetText();
        const size_t before = vqs.CommandBodies("EdFlPlOp").size();
        ASSERT_TRUE(s->DoEdFlPlOp("x", false, nullptr)) << err.GetText();
        ASSERT_TRUE(WaitFor([&] { return vqs.CommandBodies("EdFlPlOp").size() > before; }));
        std::atomic<bool> ended {false};
        std::thread ender([&] {
            s->EndSession();
            s.reset();
            ended = true;
        });
        if (!WaitFor([&] { return ended.load(); }, 12000)) {
            // The thread is stuck for good and the process cannot end cleanly.
            std::fprintf(stderr, "The session did not end within 12 s (run %d)\n", run);
            std::abort();
        }
        ender.join();
    }
    EXPECT_EQ(events.update.load(), 0);
}

class UploadTest : public EditTest {
protected:
    std::string MakeFile(const std::string& bytes)
    {
        const std::string path = server.CaFile() + ".att";
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Expected(const std::string& bytes) const
    {
        const std::string b = "--3bsdCvZuLjxubDfRAKpY\r\n";
        return b + "Content-Disposition: form-data; name=\"Sess\"\r\n\r\n" + kSess + "\r\n" + b
            + "Content-Disposition: form-data; name=\"EdFlPlAtt\"\r\n\r\nF-17\r\n" + b
            + "Content-Disposition: form-data; name=\"EdOpData\"\r\n\r\n<att id=\"3\"/>\r\n" + b
            + "Content-Disposition: form-data; name=\"AttFile\"\r\nContent-Type: application/octet-stream\r\n\r\n"
            + bytes + "\r\n--3bsdCvZuLjxubDfRAKpY--";
    }
};

TEST_F(UploadTest, MultipartBodyWithTheClosingBoundary)
{
    CEdWbSess s(&err, &events);
    ASSERT_TRUE(OpenForEdit(s));
    vqs.SetUploadAnswer(R"({"EdFlPlAtt":"F-17"})");
    for (const std::string& bytes : {std::string(), std::string("PDF\0\x01 data", 10), std::string(150000, 'q')}) {
        const std::string path = MakeFile(bytes);
        ASSERT_TRUE(s.EdFlPlAtt("<att id=\"3\"/>", path, bytes.size())) << err.GetText();
        const auto bodies = vqs.Bodies("/vqs/Lrx_Vqs_Upload_AttReq.htm");
        ASSERT_FALSE(bodies.empty());
        EXPECT_EQ(bodies.back(), Expected(bytes));
        const Req last = server.Requests().back();
        EXPECT_EQ(last.Header("Content-Type"), "multipart/form-data; boundary=3bsdCvZuLjxubDfRAKpY");
    }
    EXPECT_EQ(std::string("\r\n--3bsdCvZuLjxubDfRAKpY--").size(), CEdWbSess::kTrailerLength);
}

TEST_F(UploadTest, RepeatedUploadSendsTheWholeBodyAgain)
{
    CEdWbSess s(&err, &events);
    ASSERT_TRUE(OpenForEdit(s));
    vqs.SetUploadAnswer(R"({"EdFlPlAtt":"F-17"})");
    std::atomic<int> n {0};
    CFakeVqsServer* fake = &vqs;
    (void)fake;
    server.SetHandler([&](const Req& r) {
        Resp a {200, "OK", {}, R"({"EdFlPlAtt":"F-17"})"};
        if (r.path == "/vqs/Lrx_Vqs_Upload_AttReq.htm" && n++ == 0)
            a.drop = true;
        return a;
    });
    const std::string bytes(70000, 'k');
    ASSERT_TRUE(s.EdFlPlAtt("<att id=\"3\"/>", MakeFile(bytes), bytes.size())) << err.GetText();
    const auto bodies = vqs.Bodies("/vqs/Lrx_Vqs_Upload_AttReq.htm");
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0], Expected(bytes));
    EXPECT_EQ(bodies[1], Expected(bytes));
}

TEST_F(UploadTest, MissingFileFails)
{
    CEdWbSess s(&err, &events);
    ASSERT_TRUE(OpenForEdit(s));
    EXPECT_FALSE(s.EdFlPlAtt("<att/>", "/nonexistent/file.bin", 5));
    EXPECT_EQ(err.GetCode(), 2u);
    EXPECT_NE(err.GetTextExt().find("/nonexistent/file.bin"), std::string::npos);
}

TEST_F(EditTest, StatusRequestsComeAtMostOncePerSecondAndEchoTheAnswer)
{
    vqs.SetStatusAnswer(R"({"St":1})", false);
    CEdWbSess s(&err, &events);
    ASSERT_TRUE(s.NewSession(prm));
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([&] { return vqs.StatusCount() >= 3; }));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_GE(ms.count(), 1900);
    s.EndSession();
    const auto bodies = vqs.Bodies();
    EXPECT_EQ(bodies[0], "Sess=" + kSess);
    EXPECT_EQ(bodies[1], "Sess=" + kSess + kSep + "PAnsw={\"St\":1}");
    EXPECT_EQ(events.status.load(), 0);
}

TEST_F(EditTest, FailedStatusTellsTheManager)
{
    vqs.SetStatusAnswer(R"({"CritErr":"gone"})", false);
    CEdWbSess s(&err, &events);
    ASSERT_TRUE(s.NewSession(prm));
    ASSERT_TRUE(WaitFor([&] { return events.status.load() == 1; }));
}

TEST_F(EditTest, LogAndErrorsHoldNoSessionIdOrPassword)
{
    prm.bUseWinAccount = 0;
    prm.strAccountName = "clerk";
    prm.strPassword = "pw-Xq81!zz";
    vqs.SetStatusAnswer(R"({"St":"ok"})", false);
    CEdWbSess s(&err, &events);
    ASSERT_TRUE(OpenForEdit(s)) << err.GetText();
    ASSERT_TRUE(WaitFor([&] { return vqs.StatusCount() >= 2; }));
    vqs.SetAnswer("ClosEdPl", R"({"CritErr":"bad )" + kSess + R"("})");
    EXPECT_FALSE(s.DoClosEdPl());
    s.EndSession();
    const std::string text = log.Text() + err.GetText() + err.GetTextExt() + err.FormatInfo(true, true);
    EXPECT_NE(text.find("Vqs SrvParms"), std::string::npos);
    EXPECT_NE(text.find("Sess=(secret"), std::string::npos);
    EXPECT_EQ(text.find("7f3a9c21"), std::string::npos);
    EXPECT_EQ(text.find("pw-Xq81!zz"), std::string::npos);
    EXPECT_EQ(text.find("PAnsw={"), std::string::npos);
}

// The links the server hands out grant access by themselves: the log keeps their host only.
TEST_F(EditTest, LinksOfTheServerReachTheLogWithoutTheirTokens)
{
    CEdWbSess s(&err, &events);
    ASSERT_TRUE(OpenForEdit(s)) << err.GetText();
    const std::string full = server.BaseUrl() + "/files/TOKEN-full-91x/rec.hvk?sig=TOKEN-sig-33";
    vqs.SetAnswer("PlPlyFile", R"({"PlPlyFile":"F-17","FullURL":")" + full + R"("})");
    std::string link;
    ASSERT_TRUE(s.DoPlPlyFile(&link)) << err.GetText();
    EXPECT_EQ(link, "hvk" + full);
    const std::string text = log.Text();
    EXPECT_NE(text.find("\"FullURL\":\"" + server.BaseUrl() + "/(secret"), std::string::npos) << text;
    EXPECT_EQ(text.find("TOKEN"), std::string::npos) << text;
    EXPECT_EQ(VqsProtocol::RedactText(R"({"GlbURL":"https://vqs.example/gl/TOKEN-7"})"),
        R"({"GlbURL":"https://vqs.example/)" + SecretFilter::Mask(10) + R"("})");
}

class PasswordTest : public ::testing::Test {
protected:
    PasswordTest() { CMessError::App().SetProt(nullptr, &log); }
    ~PasswordTest() override { CMessError::App().SetProt(nullptr, nullptr); }

    // The bytes the settings store holds for the account.
    static std::vector<uint8_t> StoredBytes(const std::string& account)
    {
        hvk::platform::RegKey key = nullptr;
        std::vector<uint8_t> data;
        uint32_t type = 0;
        const std::string path = CAppInfo().GetRegistryRoot() + "\\Credentials\\" + CWebSess::kPassService;
        if (hvk::platform::RegOpenKey(
                hvk::platform::RegCurrentUser(), path.c_str(), hvk::platform::kKeyQueryValue, &key)
            == 0) {
            hvk::platform::RegGetValue(key, account.c_str(), &type, &data);
            hvk::platform::RegCloseKey(key);
        }
        return data;
    }

    TempConfigRoot root;
    CCaptureLog log;
};

// Older versions kept the password in the option "FWebPassword": it moves to the credential
// store; one that does not decipher is none, and goes too.
TEST_F(PasswordTest, APasswordInTheOptionMovesToTheStoreAndAnUndecipherableOneIsNone)
{
    CMainOpt o;
    const std::vector<uint8_t> bytes = CWebSess::EncipherPassword("pässwörd");
    o.SetOptBin("FWebPassword", bytes.data(), int(bytes.size()));
    o.SetOptStr("FWebSearchPage", "https://vqs.example/vqs/search.htm");
    o.SetOptStr("FWebAccountName", "clerk");
    WebSessPrm p;
    CWebSess::ReadWebSessPrm(o, p);
    EXPECT_EQ(p.strPassword, "pässwörd");
    EXPECT_EQ(p.strSearchPage, "https://vqs.example/vqs/search.htm");
    EXPECT_EQ(p.bUseWinAccount, 1);
    EXPECT_FALSE(o.HasOpt("FWebPassword"));
    std::string inStore;
    EXPECT_TRUE(CWebSess::PasswordStore().Lookup(CWebSess::kPassService, "clerk", &inStore));
    EXPECT_EQ(inStore, "pässwörd");
    // The option's bytes were the data cipher's under the standard key text.
    std::vector<uint8_t> plain = bytes;
    CryptData_CryptOnceInPlace(CWebSess::kPassKeyStandard, plain.data(), int32_t(plain.size()));
    EXPECT_EQ(std::string(plain.begin(), plain.end()), "pässwörd");

    // Bytes enciphered under another key give no password, not garbage, and the store keeps
    // nothing for them.
    CWebSess::SavePassword("clerk", "");
    std::vector<uint8_t> other = {'a', 'b', 'c', 'd', 'e', 'f'};
    CryptData_CryptOnceInPlace("another key text", other.data(), int32_t(other.size()));
    o.SetOptBin("FWebPassword", other.data(), int(other.size()));
    CWebSess::ReadWebSessPrm(o, p);
    EXPECT_EQ(p.strPassword, "");
    EXPECT_FALSE(o.HasOpt("FWebPassword"));
    EXPECT_FALSE(CWebSess::PasswordStore().Lookup(CWebSess::kPassService, "clerk", &inStore));
    EXPECT_EQ(log.Text().find("pässwörd"), std::string::npos);
}

TEST_F(PasswordTest, AccountSettingsRoundTripWithThePasswordInTheStore)
{
    CMainOpt o;
    WebSessPrm saved;
    saved.strSearchPage = "https://vqs.example/a/search.htm";
    saved.bUseWinAccount = 0;
    saved.strAccountName = "clerk";
    saved.strPassword = "pw-9Zq";
    CFWebSession::SaveAccountSettings(o, saved);
    EXPECT_FALSE(o.HasOpt("FWebPassword"));
    // The settings store's form: the data cipher under the standard key text.
    std::vector<uint8_t> stored = StoredBytes("clerk");
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_NE(std::string(stored.begin(), stored.end()), "pw-9Zq");
    CryptData_CryptOnceInPlace(CWebSess::kPassKeyStandard, stored.data(), int32_t(stored.size()));
    EXPECT_EQ(std::string(stored.begin(), stored.end()), "pw-9Zq");
    WebSessPrm read;
    CWebSess::ReadWebSessPrm(o, read);
    EXPECT_EQ(read.strSearchPage, saved.strSearchPage);
    EXPECT_EQ(read.bUseWinAccount, 0);
    EXPECT_EQ(read.strAccountName, "clerk");
    EXPECT_EQ(read.strPassword, "pw-9Zq");
    // Another account name: the old account's password goes, the new one has none yet.
    saved.strAccountName = "judge";
    saved.strPassword.clear();
    CFWebSession::SaveAccountSettings(o, saved);
    EXPECT_TRUE(StoredBytes("clerk").empty());
    CWebSess::ReadWebSessPrm(o, read);
    EXPECT_EQ(read.strAccountName, "judge");
    EXPECT_EQ(read.strPassword, "");
    EXPECT_EQ(log.Text().find("pw-9Zq"), std::string::npos);
}

// The installed store is the one the sessions use.
TEST_F(PasswordTest, TheInstalledStoreHoldsThePassword)
{
    struct MemStore : hvk::platform::ICredStore {
        const char* Kind() const override { return "memory"; }
        bool Store(const std::string& s, const std::string& a, const std::string& v) override
        {
            items[s + "/" + a] = v;
            return true;
        }
        bool Lookup(const std::string& s, const std::string& a, std::string* v) override
        {
            auto it = items.find(s + "/" + a);
            *v = it == items.end() ? std::string() : it->second;
            return it != items.end();
        }
        bool Erase(const std::string& s, const std::string& a) override
        {
            items.erase(s + "/" + a);
            return true;
        }
        std::map<std::string, std::string> items;
    } mem;
    hvk::platform::InstallCredStore(&mem);
    CMainOpt o;
    WebSessPrm saved;
    saved.strAccountName = "clerk";
    saved.strPassword = "pw-mem";
    CFWebSession::SaveAccountSettings(o, saved);
    hvk::platform::InstallCredStore(nullptr);
    EXPECT_EQ(mem.items["FWebPassword/clerk"], "pw-mem");
    EXPECT_TRUE(StoredBytes("clerk").empty());
    hvk::platform::InstallCredStore(&mem);
    WebSessPrm read;
    CWebSess::ReadWebSessPrm(o, read);
    hvk::platform::InstallCredStore(nullptr);
    EXPECT_EQ(read.strPassword, "pw-mem");
}

} // namespace
