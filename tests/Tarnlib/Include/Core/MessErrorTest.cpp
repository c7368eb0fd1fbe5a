/*
 * Drives the error object CMessError and the record COneErrInfo, from setting an error through
 * chaining site codes to the log output. The fixture installs a fake log and a collecting channel,
 * and its tests compare the object's getters with the blocks that reached them. Errors enter
 * directly, from another object, from a record or from a caught exception, and the tests check the
 * resulting chain, text or code. The last tests use COneErrInfo without the fixture and so without
 * its log.
 */
#include "CoreTestLog.h"
#include "ErrTexts.h"
#include "FileException.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "StringTable.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// SetProt is called on m_holder only, yet errors of other CMessError objects in the tests reach
// m_log too, so the installed log is shared between objects. TearDown takes it out again because
// m_log and m_channel are destroyed with the fixture.
class MessErrorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetStrLanguage(StrLanguage::English);
        // Registered anew before each test with the same id and text, which the string table does
        // not count as a conflict. Static storage keeps the entries alive after SetUp returns.
        static const StrTableEntry kStrings[] = {
            {61001, "Cannot open the file%s.", nullptr},
        };
        RegisterStringTable(kStrings, 1);
        m_holder.SetProt(&m_log, &m_channel);
    }
    void TearDown() override { m_holder.SetProt(nullptr, nullptr); }

    FakeDebugLog m_log;
    CollectSink m_channel;
    CMessError m_holder;
};

TEST_F(MessErrorTest, EmptyTextTakesTheSystemTextOfTheCode)
{
    CMessError e;
    // Code 5 is read as a Windows error number, access denied; as an errno value on Linux it would
    // mean an input/output error.
    e.SetError("AAAAAAAAAAAAAA1", 5);
    EXPECT_EQ("Permission denied", e.GetText());
    EXPECT_EQ(5u, e.GetCode());
    EXPECT_EQ(1u, e.GetKind());

    CMessError own;
    own.SetError("AAAAAAAAAAAAAA2", 0);
    EXPECT_TRUE(own.IsError());
    EXPECT_EQ("", own.GetText());
    EXPECT_EQ(255u, own.GetKind());
}

TEST_F(MessErrorTest, SiteCodeChainReadsNewestFirst)
{
    CMessError e;
    e.SetError("BBBBBBBBBBBBBBB", 2, "inner");
    // AddPoint puts the new code in front, so the chain reads from the outermost caller down to
    // the place where the error arose.
    e.AddPoint("AAAAAAAAAAAAAAA");
    e.AddPoint("CCCCCCCCCCCCCCC");
    EXPECT_EQ("CCCCCCCCCCCCCCC:AAAAAAAAAAAAAAA:BBBBBBBBBBBBBBB", e.GetPoint());
    EXPECT_EQ("ERRORINFO>> Point: CCCCCCCCCCCCCCC:AAAAAAAAAAAAAAA:BBBBBBBBBBBBBBB\r\n"
              "Code: 2 (0x2) inner",
        e.GetInfoText());
}

TEST_F(MessErrorTest, AddPointOnEmptyObjectMakesAnErrorWithCodeZero)
{
    CMessError e;
    EXPECT_FALSE(e.IsError());
    e.AddPoint("JODAGL6W89HJ9LK");
    EXPECT_EQ("JODAGL6W89HJ9LK:", e.GetPoint());
    EXPECT_TRUE(e.IsError());
    EXPECT_EQ(0u, e.GetCode());
}

TEST_F(MessErrorTest, LaterErrorReplacesUnlessKeepFirst)
{
    CMessError e;
    e.SetError("FIRSTFIRSTFIRST", 2, "first");
    e.SetError("SECONDSECONDSEC", 3, "second");
    EXPECT_EQ("second", e.GetText());

    CMessError k;
    // Keep-first protects the stored error only. The second SetError on k leaves text and point
    // alone but still writes its block, which is why each block is counted twice below, once for e
    // and once for k.
    k.SetKeepFirst(1);
    k.SetError("FIRSTFIRSTFIRST", 2, "first");
    k.SetError("SECONDSECONDSEC", 3, "second");
    EXPECT_EQ("first", k.GetText());
    EXPECT_EQ("FIRSTFIRSTFIRST", k.GetPoint());
    // Both errors reach the log as full blocks.
    EXPECT_EQ(2u, m_log.CountContaining("ERRORINFO>> Point: FIRSTFIRSTFIRST\r\nCode: 2 (0x2) first"));
    EXPECT_EQ(2u, m_log.CountContaining("ERRORINFO>> Point: SECONDSECONDSEC\r\nCode: 3 (0x3) second"));
    k.RestoreKeepFirst();
    EXPECT_EQ(0u, k.GetKeepFirst());
}

TEST_F(MessErrorTest, KeepFirstAcrossThreadsKeepsExactlyOneAndLogsAll)
{
    CMessError shared;
    shared.SetKeepFirst(1);
    constexpr int kThreads = 8;
    std::atomic<bool> go {false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // The workers wait for go so that their SetError calls overlap as much as possible
            // instead of running one after another.
            while (!go)
                std::this_thread::yield();
            const std::string site = "THREADSITE0000" + std::to_string(i);
            shared.SetError(site.c_str(), 100 + static_cast<uint32_t>(i), "t" + std::to_string(i));
        });
    }
    go = true;
    for (auto& t : threads)
        t.join();
    const uint32_t code = shared.GetCode();
    ASSERT_GE(code, 100u);
    ASSERT_LT(code, 100u + kThreads);
    // The winner's record is consistent: its text and site belong to its code.
    const int winner = static_cast<int>(code - 100);
    EXPECT_EQ("t" + std::to_string(winner), shared.GetText());
    EXPECT_EQ("THREADSITE0000" + std::to_string(winner), shared.GetPoint());
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(1u, m_log.CountContaining("Point: THREADSITE0000" + std::to_string(i) + "\r\n")) << i;
}

TEST_F(MessErrorTest, PrivateObjectLeavesSharedErrorsOfOtherThreadsAlone)
{
    // A quiet sequence records into its own object, so a worker's error on the shared object
    // is kept while the sequence runs.
    CMessError shared;
    std::thread worker;
    {
        CMessError quiet(CMessError::Switches {true, true, true});
        // With these three switches set, SetError stores nothing in quiet and writes nothing to
        // the log, as the checks further down show.
        quiet.SetError("QUIETQUIETQUIET", 5);
        worker = std::thread([&] { shared.SetError("WORKERWORKERWOR", 2, "worker"); });
        worker.join();
        EXPECT_FALSE(quiet.IsError());
    }
    EXPECT_EQ("worker", shared.GetText());
    EXPECT_EQ(0u, m_log.CountContaining("QUIETQUIETQUIET"));
}

TEST_F(MessErrorTest, IgnoreLogsPointsButKeepsChainAndStillTakesExtendedText)
{
    CMessError e;
    e.SetError("INNERINNERINNER", 2, "t");
    e.SetIgnore(1);
    // While ignoring is on, the stored point and code stay as they were. This SetError is not
    // logged at all, AddPoint and SetCode leave only a log line, and AddTextExt both logs and
    // stores its text.
    e.SetError("IGNOREDIGNOREDI", 3, "other");
    e.AddPoint("OUTEROUTEROUTER");
    e.AddTextExt("more");
    e.SetCode(9);
    e.RestoreIgnore();
    EXPECT_EQ("INNERINNERINNER", e.GetPoint());
    EXPECT_EQ(2u, e.GetCode());
    EXPECT_EQ("more\r\n", e.GetTextExt());
    EXPECT_EQ(1u, m_log.CountContaining("ERRORINFO>> AddPoint(OUTEROUTEROUTER)\r\n"));
    EXPECT_EQ(1u, m_log.CountContaining("ERRORINFO>> AddTextExt: more\r\n"));
    EXPECT_EQ(1u, m_log.CountContaining("ERRORINFO>> SetCode(9 (0x9))\r\n"));
    EXPECT_EQ(0u, m_log.CountContaining("IGNOREDIGNOREDI"));
}

TEST_F(MessErrorTest, NoProtWritesNothing)
{
    CMessError e(1);
    e.SetError("NOLOGNOLOGNOLOG", 2);
    e.AddPoint("NOLOGPOINTNOLOG");
    EXPECT_TRUE(m_log.Lines().empty());
}

struct PrefixCase {
    const char* name;
    std::string current;
    int blankLines;
    std::string arg;
    std::string expected;
};

class PrefixTextTest : public MessErrorTest, public ::testing::WithParamInterface<PrefixCase> { };

TEST_P(PrefixTextTest, PutsTheFormattedStringInFront)
{
    CMessError e;
    e.SetError("PREFIXPREFIXPRE", 0, GetParam().current.empty() ? nullptr : GetParam().current.c_str());
    // The argument goes into the %s of string 61001 with a space before it, or is left out when
    // the current text already names it. A space and blankLines line breaks, at most ten, then
    // join the two texts; with an empty current text this joint is dropped. For "Permission
    // denied", 1 and x.hvk the result is "Cannot open the file x.hvk. ", one line break and
    // "Permission denied".
    e.PrefixText(61001, GetParam().blankLines, GetParam().arg);
    EXPECT_EQ(GetParam().expected, e.GetText());
}

INSTANTIATE_TEST_SUITE_P(Cases, PrefixTextTest,
    ::testing::Values(PrefixCase {"ArgumentAlreadyInText", "Error with x.hvk", 2, "x.hvk",
                          "Cannot open the file. \r\n\r\nError with x.hvk"},
        PrefixCase {
            "ArgumentKept", "Permission denied", 1, "x.hvk", "Cannot open the file x.hvk. \r\nPermission denied"},
        PrefixCase {"NoBlankLines", "Disk full.", 0, "", "Cannot open the file. Disk full."},
        PrefixCase {"AtMostTenLines", "T", 25, "", "Cannot open the file. \r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nT"},
        PrefixCase {"EmptyCurrent", "", 3, "y", "Cannot open the file y."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessErrorTest, FormatInfoOfNoErrorIsEmptyAndTimeAndExtAppear)
{
    CMessError e;
    EXPECT_EQ("", e.FormatInfo(true, true));
    e.SetError("TIMETIMETIMETIM", 3, "t", "detail\r\n");
    const std::string info = e.FormatInfo(false, true);
    EXPECT_EQ(0u, info.find("Point: TIMETIMETIMETIM\r\nCode: 3 (0x3) t\r\nTime: "));
    EXPECT_NE(std::string::npos, info.find(" (GMT"));
    EXPECT_EQ(info.size() - std::string("\r\nExt : detail\r\n").size(), info.find("\r\nExt : detail\r\n"));
}

TEST_F(MessErrorTest, SetFromTakesOverWithoutASecondBlockAndIgnoresSelf)
{
    CMessError inner;
    inner.SetError("INNERSITEINNERS", 2, "inner text");
    const size_t before = m_log.Lines().size();
    CMessError outer;
    outer.SetFrom(inner);
    EXPECT_EQ(before, m_log.Lines().size());
    EXPECT_TRUE(outer.IsSameError(inner));
    outer.AddPoint("OUTERSITEOUTERS");
    EXPECT_EQ("OUTERSITEOUTERS:INNERSITEINNERS", outer.GetPoint());

    outer.SetFrom(outer);
    EXPECT_EQ("OUTERSITEOUTERS:INNERSITEINNERS", outer.GetPoint());
    CMessError empty;
    outer.SetFrom(empty);
    EXPECT_EQ("inner text", outer.GetText());
}

TEST_F(MessErrorTest, SetFromOneErrChainsTheCatchSiteAndDoesNotLogALoggedRecordAgain)
{
    COneErrInfo r(&m_channel);
    // Setting the error sends it to m_channel, which marks the record as logged. SetFromOneErr
    // then adds nothing to that channel, while m_log gets one block with the catch site in front
    // of the throw site.
    r.SetError("THROWSITETHROWS", 2, "cannot read", nullptr);
    ASSERT_TRUE(r.m_logged);
    ASSERT_EQ(1u, m_channel.texts.size());

    CMessError e;
    e.SetFromOneErr("CATCHSITECATCHS", &r);
    EXPECT_EQ("CATCHSITECATCHS:THROWSITETHROWS", e.GetPoint());
    EXPECT_EQ("cannot read", e.GetText());
    EXPECT_EQ(1u, m_channel.texts.size());
    EXPECT_EQ(1u, m_log.CountContaining("Point: CATCHSITECATCHS:THROWSITETHROWS\r\n"));
}

TEST_F(MessErrorTest, CaughtRecordsAreFoldedInAndFreed)
{
    CMessError e;
    try {
        auto* r = new COneErrInfo(nullptr);
        r->SetError("FILECLASSSITE01", 38, "short read", nullptr);
        throw r;
    } catch (...) {
        // SetFromException gets no exception as an argument, so it must be called inside the
        // handler, where the exception in flight can still be reached. The record was thrown as a
        // pointer and passes to this call; the handler does not delete it.
        EXPECT_TRUE(e.SetFromException("CATCHERSITE0001"));
    }
    EXPECT_EQ("CATCHERSITE0001:FILECLASSSITE01", e.GetPoint());
    EXPECT_EQ(38u, e.GetCode());

    CMessError d;
    try {
        ErPr_ThrowErrDescr(ERPR_KIND_SYSTEM, 2, "open", "/x/y.hvk", "src\\Media.cpp", 77);
    } catch (...) {
        EXPECT_TRUE(d.SetFromException("DESCRCATCHSITE1"));
    }
    EXPECT_EQ("No such file or directory\r\n(2 in open(/x/y.hvk), Media.cpp-77)", d.GetText());

    CMessError rare;
    try {
        throw ErPr_RARE_ERR_EXC {"Mem.cpp", 12, 14};
    } catch (...) {
        EXPECT_TRUE(rare.SetFromException("RARECATCHSITE01"));
    }
    EXPECT_EQ(14u, rare.GetCode());

    CMessError other;
    try {
        throw 5;
    } catch (...) {
        EXPECT_FALSE(other.SetFromException("INTCATCHSITE001"));
    }
    EXPECT_FALSE(other.IsError());
}

TEST_F(MessErrorTest, FileErrorCarriesTheExceptionTextsAndDump)
{
    CFileException fe(CFileException::sharingViolation, 32, "/data/a.hvk");
    CMessError e;
    // The given text goes in front of the exception's own, and the detailed dump goes to the
    // extended text. A null exception, as in the second call, changes nothing.
    e.SetFileError("FILEERRSITE0001", &fe, "Cannot save.");
    EXPECT_EQ(32u, e.GetCode());
    EXPECT_EQ("Cannot save.\r\nThe file /data/a.hvk is in use by another program.", e.GetText());
    EXPECT_EQ("FE:cause=11 [The file /data/a.hvk is in use by another program.]\r\n"
              "FE:error=32 [The file is open elsewhere in a way that does not share this access.]\r\n"
              "FE:file=[/data/a.hvk]\r\n",
        e.GetTextExt());
    e.SetFileError("NULLFILEERRSITE", nullptr);
    EXPECT_EQ("FILEERRSITE0001", e.GetPoint());
}

TEST_F(MessErrorTest, ErrTargetUsesTheGivenObjectElseAPrivateOne)
{
    CMessError mine;
    {
        // The error is written through to mine and outlives t. Without an object the target makes
        // a private one and does not fall back to g_MessErr.
        CErrTarget t(&mine);
        t->SetError("GIVENGIVENGIVEN", 2);
        EXPECT_FALSE(t.IsPrivate());
    }
    EXPECT_TRUE(mine.IsError());
    CErrTarget none(nullptr);
    EXPECT_TRUE(none.IsPrivate());
    none->SetError("PRIVATEPRIVATEP", 2);
    EXPECT_NE(&g_MessErr, none.get());
}

TEST_F(MessErrorTest, ClearEmptiesEverything)
{
    CMessError e;
    e.SetError("CLEARCLEARCLEAR", 2, "t", "x", 0x30, "Caption");
    EXPECT_EQ(0x30u, e.GetMsgType());
    EXPECT_EQ("Caption", e.GetCaption());
    e.Clear();
    EXPECT_FALSE(e.IsError());
    EXPECT_EQ(0u, e.GetMsgType());
    EXPECT_EQ("", e.GetCaption());
    EXPECT_EQ("", e.GetText());
}

// ---- the record on its own ---------------------------------------------------------------

TEST(OneErrInfo, AddTextExtSeparatesLines)
{
    COneErrInfo r;
    // The first piece gets a line break in front, and a piece lacking a closing one gets it added.
    // Breaks already in the piece are kept, so the third call leaves a blank line after b; an
    // empty piece adds nothing.
    r.AddTextExt("a");
    EXPECT_EQ("\r\na\r\n", r.m_textExt);
    r.AddTextExt("b");
    EXPECT_EQ("\r\na\r\nb\r\n", r.m_textExt);
    r.AddTextExt("\r\nc\r\n");
    EXPECT_EQ("\r\na\r\nb\r\n\r\nc\r\n", r.m_textExt);
    r.AddTextExt("");
    EXPECT_EQ("\r\na\r\nb\r\n\r\nc\r\n", r.m_textExt);
}

TEST(OneErrInfo, FromDescrBuildsTextsAndSilentSinkDoesNotMarkLogged)
{
    ErPr_ERR_DESCR d;
    ErPr_SetErrDescr(&d, ERPR_KIND_SYSTEM, 5, "CreateFile", "C:\\a.hvk", "C:\\src\\MPfFile.cpp", 42);
    COneErrInfo r(&g_ReleaseModeDebProt);
    r.SetFromDescr("DESCRSITEDESCRS", &d, "Cannot open.", "more");
    EXPECT_EQ("Cannot open.\r\n\r\nPermission denied", r.m_text);
    EXPECT_EQ("5 in CreateFile(C:\\a.hvk), MPfFile.cpp-42\r\nmore", r.m_textExt);
    EXPECT_FALSE(r.m_logged);
    const std::string full = r.GetText();
    EXPECT_EQ(0u,
        full.find("Point: DESCRSITEDESCRS\r\nText: Cannot open.\r\n\r\nPermission denied\r\nCode: 5 (0x5)\r\nTime: "));
}

TEST(OneErrInfo, ThrownRecordCarriesItsChain)
{
    try {
        ErPr_ERR_DESCR d;
        ErPr_SetErrDescr(&d, ERPR_KIND_CRT, 2, "fopen", nullptr, "x.cpp", 1);
        // The record is thrown as a pointer, so a handler that catches it directly owns it and has
        // to delete it.
        COneErrInfo::ThrowFromDescr(nullptr, "THROWNTHROWNTHR", &d, nullptr, nullptr);
    } catch (COneErrInfo* r) {
        EXPECT_EQ("THROWNTHROWNTHR", r->m_point);
        EXPECT_EQ(2u, r->GetCode());
        // For the CRT kind, 2 is an errno value, so its text is compared with that of strerror.
        EXPECT_EQ(std::string(std::strerror(2)), r->m_text);
        delete r;
    }
}

} // namespace
