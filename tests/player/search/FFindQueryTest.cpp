// The system-index query text of a scope (the text the search log shows) and the conversion
// of the index's answers into paths.
#include "FFindProc.h"

#include "SearchRun.h"

#include <gtest/gtest.h>

namespace {

using searchtest::Day;

// Pins the exact string CFFindProc::BuildQuery returns, so spaces, quoting and the order of
// clauses count. Prm supplies a subfolder search for *.hvk with the given words and phonetic
// choice; a case table adds the clauses it expects after kHead, and the loop reports a mismatch
// under the case's name. The last test covers the way back, where ConvertFoundPaths rewrites its
// vector in place.
FFindPrm Prm(const char* text, uint32_t phon = 0)
{
    FFindPrm p;
    p.strPattern = "*.hvk";
    p.bSubFolders = 1;
    p.strText = text;
    p.nPhonAlg = phon;
    return p;
}

// The apostrophe of the folder is doubled so that it does not end the SQL literal, and * of the
// pattern becomes %. The trailing space matters, since a clause is appended directly after it.
const std::string kHead = "SELECT PATH FROM SystemIndex WHERE SCOPE='file:/data/o''brien' AND FILENAME LIKE '%.hvk' ";

TEST(FFindBuildQuery, WordsPhrasesAndApostrophes)
{
    // Without a phonetic choice, phrase and words share one CONTAINS. With one, a term gets its
    // own clause, so that its code can be joined by OR: "smith" becomes SM0 for 1 and S530 for 2.
    struct Case {
        const char* name;
        FFindPrm prm;
        std::string tail;
    } cases[] = {
        {"nothing asked lists the scope", Prm(""), ""},
        {"words joined by AND, phrase first, apostrophe doubled", Prm("judge \"o'neil court\""),
            "AND CONTAINS(System.Search.Contents,'\"*O''NEIL COURT*\" AND \"*JUDGE*\"') "},
        {"phonetic MetaPhone: each word with its code", Prm("smith", 1),
            "AND (CONTAINS(System.Search.Contents,'\"*SMITH*\"')OR "
            "CONTAINS(Varnel.HVK.mpContents,'\"*SM0*\"')) "},
        {"phonetic SoundEx names the se list", Prm("smith", 2),
            "AND (CONTAINS(System.Search.Contents,'\"*SMITH*\"')OR "
            "CONTAINS(Varnel.HVK.seContents,'\"*S530*\"')) "},
        {"a phrase and a short word have no code", Prm("\"a b\" ox", 1),
            "AND (CONTAINS(System.Search.Contents,'\"*A B*\"')) AND (CONTAINS(System.Search.Contents,'\"*OX*\"')) "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFFindProc::BuildQuery(&c.prm, "/data/o'brien"), kHead + c.tail) << c.name;
}

// Without subfolders the scope is DIRECTORY instead of SCOPE, and ? of the pattern becomes _.
TEST(FFindBuildQuery, DocketFieldsAndFolderOnly)
{
    FFindPrm p = Prm("");
    p.bSubFolders = 0;
    p.strPattern = "case?*.hvk";
    p.nDockCnt = 2;
    // Index 1 is the second docket field, hence Prop02. Field 0 stays empty and adds no clause
    // although the count is 2.
    p.strDockFld[1] = "smith";
    EXPECT_EQ(CFFindProc::BuildQuery(&p, "/srv/rec"),
        "SELECT PATH FROM SystemIndex WHERE DIRECTORY='file:/srv/rec' AND FILENAME LIKE 'case_%.hvk' "
        "AND CONTAINS(Varnel.HVK.Prop02,'\"*SMITH*\"') ");
    EXPECT_EQ(CFFindProc::BuildQuery(nullptr, "/srv/rec"), "");
}

// Dates are matched as yyyymmdd words, so a shortened word with * takes in a month or a year.
// January 15 to March 15, 2020 is 60 days apart and gives three month prefixes, which also match
// days outside the range, such as 20200101.
TEST(FFindBuildQuery, DateSpans)
{
    struct Case {
        const char* name;
        uint32_t mode;
        hvk::platform::SYSTEMTIME a, b;
        std::string tail;
    } cases[] = {
        {"one day", 1, Day(2020, 3, 7), {}, "AND CONTAINS(Varnel.HVK.RecDate,'\"20200307\"')"},
        {"four days over the new year are daily", 2, Day(2019, 12, 30), Day(2020, 1, 2),
            "AND CONTAINS(Varnel.HVK.RecDate,'\"20191230\" OR \"20191231\" OR \"20200101\" OR \"20200102\"')"},
        {"up to 120 days are monthly", 2, Day(2020, 1, 15), Day(2020, 3, 15),
            "AND CONTAINS(Varnel.HVK.RecDate,'\"202001*\" OR \"202002*\" OR \"202003*\"')"},
        {"longer spans are yearly", 2, Day(2018, 11, 1), Day(2020, 2, 1),
            "AND CONTAINS(Varnel.HVK.RecDate,'\"2018*\" OR \"2019*\" OR \"2020*\"')"},
        {"a range backwards has no date clause", 2, Day(2020, 3, 2), Day(2020, 3, 1), ""},
    };
    for (const Case& c : cases) {
        FFindPrm p = Prm("");
        p.nDateMode = c.mode;
        p.stDate1 = c.a;
        p.stDate2 = c.b;
        EXPECT_EQ(CFFindProc::BuildQuery(&p, "/data/o'brien"), kHead + c.tail) << c.name;
    }
}

TEST(FFindConvertFoundPaths, PrefixAndSlashesAfterTheDrive)
{
    // Slashes are turned only in the path that starts with a drive letter. The prefix goes in
    // either case, and the share path keeps its form.
    std::vector<std::string> v = {"file:C:/Cases/2019/a.hvk", "FILE:/srv/a.hvk", "//server/share/b.hvk"};
    ConvertFoundPaths(v);
    EXPECT_EQ(v, (std::vector<std::string> {"C:\\Cases\\2019\\a.hvk", "/srv/a.hvk", "//server/share/b.hvk"}));
}

} // namespace
