/*
 * Checks the static option table and the list of history option names, without a registry or a
 * settings object. The tests compare the history list with a full copy of the expected names, look
 * options up by name, and walk the whole table for rules that every entry must keep. Since lookup
 * ignores case while the history list does not, the two are tested separately. A last group pins
 * the kinds and defaults that the export code depends on.
 */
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
    // The cast to unsigned char is needed because tolower is undefined for negative char values.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Gives the ten names of a family, such as "DocketHist00" to "DocketHist09".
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
    // Guards the expected list itself: 20 single names and three families of ten make 50.
    ASSERT_EQ(expected.size(), 50u);

    std::vector<std::string> actual = HistOptNames();
    // Both lists are sorted so that order does not matter, while a missing, extra or doubled name
    // still fails.
    std::sort(actual.begin(), actual.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(actual, expected);
}

TEST(OptTable, HistoryNamesCompareCaseSensitively)
{
    EXPECT_TRUE(IsNameInList("IFileOpenList", HistOptNames()));
    // The exact case decides whether a value counts as history and may go to the user tree.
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
            // insert reports false for a name already seen. Names are lowered first because lookup
            // ignores case, so two names differing only in case would collide.
            EXPECT_TRUE(seen.insert(Lowered(n)).second) << n;
        }
    EXPECT_EQ(seen.size(), total);
    // Keeps the test from passing on an empty or badly shortened table.
    EXPECT_GT(total, 340u);
}

TEST(OptTable, LookupIgnoresCaseAndKnowsNumberedFamilies)
{
    ASSERT_NE(FindOptDef("playlevel"), nullptr);
    EXPECT_STREQ(FindOptDef("PLAYLEVEL")->name, "PlayLevel");
    ASSERT_NE(FindOptDef("DocketHist09"), nullptr);
    // A numbered name finds the one entry of its family, whose name has no digits.
    EXPECT_STREQ(FindOptDef("dockethist00")->name, "DocketHist");
    // The family ends at 09, and its bare name is not an option either.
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
        // Both kinds need ordered limits. ZeroOrRange is left out of the default check below, as
        // its 0 may lie outside lo to hi.
        if (d.check == OptCheck::Range || d.check == OptCheck::ZeroOrRange) {
            EXPECT_LE(d.lo, d.hi) << d.name;
        }
        // "PlayChnls" defaults to -1, which stands for all channels and is never stored.
        const bool plainNumber = (d.type == OptType::Int || d.type == OptType::Double) && d.def == OptDefault::Plain;
        // Only a plain number has a default in num that can be compared with the limits.
        if (d.check == OptCheck::Range && plainNumber && std::string(d.name) != "PlayChnls") {
            EXPECT_TRUE(d.num >= d.lo && d.num <= d.hi) << d.name << " default outside its range";
        }
    }
}

// The options the export engine reads, each with the kind and default it relies on; the
// rest of the engine's options must at least be in the table.
TEST(OptTable, ExportOptionsHaveTheDefaultsTheEngineRelies)
{
    // Yes/no defaults are written as 0 or 1, because the table keeps them in the same numeric
    // field.
    struct Case {
        const char* name;
        OptType type;
        double def;
    };
    const Case cases[] = {
        {"ExpMp4VidQuality", OptType::Int, 70},
        {"ExpMp4AudBitrate", OptType::Int, 96000},
        {"ExpMp4PrepforInet", OptType::Bool, 1},
        {"ExpMp4UseElemSrc", OptType::Bool, 1},
        {"ExpVideoReEnc", OptType::Bool, 0},
        {"ExpReaderFictCadrCnt", OptType::Int, 300},
        {"ExpReaderDecQueue", OptType::Int, 40},
        {"VideoPlayTextSize", OptType::Int, 2},
        {"ExpMP4Video", OptType::Bool, 1},
        {"ExpDeltaPos", OptType::Int, 2000},
        {"ExpCDDABurnUse", OptType::Bool, 1},
        {"ExpCDDAZeroMin", OptType::Int, 5},
        {"ExpCDDAZeroBord", OptType::Int, 60},
        {"CopyCDEject", OptType::Bool, 1},
        {"CopyTxtSpeakInNote", OptType::Bool, 0},
    };
    for (const Case& c : cases) {
        const OptDef* d = FindOptDef(c.name);
        // Stops here on a missing option, since the lines below use the pointer.
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(d->type, c.type) << c.name;
        EXPECT_EQ(d->num, c.def) << c.name;
        EXPECT_EQ(d->def, OptDefault::Plain) << c.name;
    }
    // "PlayMethMix" is 0 simple or 1 with the limiter, and nothing else.
    const OptDef* mix = FindOptDef("PlayMethMix");
    ASSERT_NE(mix, nullptr);
    EXPECT_EQ(mix->check, OptCheck::Range);
    EXPECT_EQ(mix->lo, 0);
    EXPECT_EQ(mix->hi, 1);
    // For these the test asks only that the name is known, so their kinds and defaults may change
    // without failing here.
    for (const char* name :
        {"ExpCadrNoExistTime", "VideoDSDecoder", "VidDecReusFileLen", "ExpVCMKeyInSec", "VidDSDecH264toRgb",
            "LmtrCUseGate", "LmtrCTypeGate", "LmtrCTreshLmtr", "LmtrCTreshGate", "LmtrCAttack", "LmtrCRelease",
            "ExpWavFType", "ExpWavFNote", "ExpWavBM", "ExpWavAddCont", "ExpWavFoldCont", "ExpCDDABurnDrive",
            "CopyTxtFNote", "CopyTxtBM", "CopyTxtSelMark", "ExpPdfFNote", "ExpPdfBM", "ExpPdfAttach", "ExpPdfFont",
            "ExpPdfWmvPrefix", "ExpPdfWmvSeparate", "ExpPdfAddCont", "ExpPdfFoldCont", "FoldTempType", "FoldTempThis"})
        EXPECT_NE(FindOptDef(name), nullptr) << name;
    EXPECT_EQ(FindOptDef("ExpCDDABurnDrive")->type, OptType::Text);
}

} // namespace
