#include "HistOptNames.h"
#include "OptTable.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

std::string Lowered(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> Numbered(const std::string& base)
{
    std::vector<std::string> v;
    for (int i = 0; i < 10; ++i)
        v.push_back(base + (i < 10 ? "0" : "") + std::to_string(i));
    return v;
}

TEST(OptTable, HistoryOptionsAreExactlyTheFiftyNames)
{
    std::vector<std::string> expected = {"FWebHistText", "FFindHistText", "FFindHistFile", "FFindHistFold",
        "FFindLastTab", "FindItems", "ReplaceItems", "InsSymbHistory", "InsSymbLast", "JumpTimeItemData",
        "JumpTimeLastDate", "ViewOptLastPage", "FoldLastBook", "FoldLastAttach", "FoldLastKtb", "FoldLastExp",
        "IFileOpenList", "ExpWavWFmtList", "FNoteFixHist", "PlayLastPosLst"};
    for (const char* family : {"DocketHist", "FWebHistDock", "FFindHistDock"})
        for (std::string& n : Numbered(family))
            expected.push_back(std::move(n));
    ASSERT_EQ(expected.size(), 50u);

    std::vector<std::string> actual = HistOptNames();
    std::sort(actual.begin(), actual.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(actual, expected);
}

TEST(OptTable, HistoryNamesCompareCaseSensitively)
{
    EXPECT_TRUE(IsNameInList("IFileOpenList", HistOptNames()));
    EXPECT_FALSE(IsNameInList("ifileopenlist", HistOptNames()));
    EXPECT_FALSE(IsNameInList("", HistOptNames()));
    EXPECT_FALSE(IsNameInList("IFileOpenList", {}));
}

TEST(OptTable, NamesAreUniqueIgnoringCase)
{
    std::set<std::string> seen;
    size_t total = 0;
    for (const OptDef& d : AllOptDefs())
        for (const std::string& n : OptDefNames(d)) {
            ++total;
            EXPECT_TRUE(seen.insert(Lowered(n)).second) << n;
        }
    EXPECT_EQ(seen.size(), total);
    EXPECT_GT(total, 340u);
}

TEST(OptTable, LookupIgnoresCaseAndKnowsNumberedFamilies)
{
    ASSERT_NE(FindOptDef("playlevel"), nullptr);
    EXPECT_STREQ(FindOptDef("PLAYLEVEL")->name, "PlayLevel");
    ASSERT_NE(FindOptDef("DocketHist09"), nullptr);
    EXPECT_STREQ(FindOptDef("dockethist00")->name, "DocketHist");
    EXPECT_EQ(FindOptDef("DocketHist10"), nullptr);
    EXPECT_EQ(FindOptDef("DocketHist"), nullptr);
    EXPECT_EQ(FindOptDef(""), nullptr);
    EXPECT_EQ(FindOptDef("NoSuchOption"), nullptr);
}

TEST(OptTable, SavedPasswordsAreSecret)
{
    EXPECT_TRUE(IsSecretOptName("SecurPassRec"));
    EXPECT_TRUE(IsSecretOptName("fwebpassword"));
    EXPECT_FALSE(IsSecretOptName("FWebAccountName"));
    EXPECT_FALSE(IsSecretOptName("PlayLevel"));
}

TEST(OptTable, EveryRangeIsOrderedAndHoldsItsDefault)
{
    for (const OptDef& d : AllOptDefs()) {
        if (d.check == OptCheck::Range || d.check == OptCheck::ZeroOrRange) {
            EXPECT_LE(d.lo, d.hi) << d.name;
        }
        // "PlayChnls" defaults to -1, which stands for all channels and is never stored.
        const bool plainNumber = (d.type == OptType::Int || d.type == OptType::Double) && d.def == OptDefault::Plain;
        if (d.check == OptCheck::Range && plainNumber && std::string(d.name) != "PlayChnls") {
            EXPECT_TRUE(d.num >= d.lo && d.num <= d.hi) << d.name << " default outside its range";
        }
    }
}

} // namespace
