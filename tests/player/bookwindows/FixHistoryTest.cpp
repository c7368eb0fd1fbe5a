// The file notes' field histories in their one option: the quoting that keeps any text, the
// limits, and the recording of values in the real option store.
#include "BookWndTestHost.h"
#include "FixHistory.h"

#include <gtest/gtest.h>

namespace {

// Tests the single option text that holds nine field histories, first by building and parsing it,
// then by recording values through an option object. Fields are separated by bars and quoted with
// ', entries by commas and quoted with ".
TEST(FixHistory, TextsWithTheSeparatorsComeBackUnchanged)
{
    FixHistories h;
    h[0] = {"a,b", "say \"no\"", "x|y", "it's", "''\"\"", ""};
    h[3] = {"|'|", ","};
    h[8] = {"last"};
    const std::string text = BuildFixHistory(h);
    EXPECT_EQ(ParseFixHistory(text), h) << text;
    EXPECT_EQ(BuildFixHistory({}), "''|''|''|''|''|''|''|''|''");
}

TEST(FixHistory, MissingPartsAndSurplusAreIgnored)
{
    FixHistories h = ParseFixHistory("'\"one\",\"two\"'|'\"three\"'");
    EXPECT_EQ(h[0], (std::vector<std::string> {"one", "two"}));
    EXPECT_EQ(h[1], (std::vector<std::string> {"three"}));
    EXPECT_TRUE(h[2].empty());

    std::string many;
    // Builds twenty entries, "0" to "19", of which the first sixteen are kept.
    for (int i = 0; i < 20; ++i)
        many += std::string(i ? "," : "") + "\"" + std::to_string(i) + "\"";
    std::string text = "'" + many + "'";
    // Adds parts f1 to f11 at places 1 to 11; the last field is 8, so f9 to f11 are dropped.
    for (int i = 0; i < 11; ++i)
        text += "|'\"f" + std::to_string(i + 1) + "\"'";
    h = ParseFixHistory(text);
    EXPECT_EQ(h[0].size(), size_t(kFixHistEntries));
    EXPECT_EQ(h[0].back(), "15");
    EXPECT_EQ(h[8], (std::vector<std::string> {"f8"}));
}

using FixHistoryStore = BookWndTest;

TEST_F(FixHistoryStore, ValuesGoToTheFrontNewestFirst)
{
    CMainOpt& o = host.options;
    // One value per field, in field order; the fields after the last value get nothing.
    SaveFixHistory(o, {"A", "", "x, \"y\" | 'z'"});
    SaveFixHistory(o, {"B"});
    SaveFixHistory(o, {"A"});
    FixHistories h = LoadFixHistory(o);
    EXPECT_EQ(h[0], (std::vector<std::string> {"A", "B"})) << "an equal entry moves to the front";
    EXPECT_TRUE(h[1].empty()) << "an empty value is not recorded";
    EXPECT_EQ(h[2], (std::vector<std::string> {"x, \"y\" | 'z'"}));

    // Records v0 to v19. The sixteen newest stay, v19 down to v4, and push out "A" and "B" as
    // well.
    for (int i = 0; i < 20; ++i)
        SaveFixHistory(o, {"v" + std::to_string(i)});
    h = LoadFixHistory(o);
    ASSERT_EQ(h[0].size(), size_t(kFixHistEntries));
    EXPECT_EQ(h[0].front(), "v19");
    EXPECT_EQ(h[0].back(), "v4");

    // Read back from the store itself.
    ASSERT_TRUE(o.WriteRegOpt(&g_MessErr, true));
    // A second object holds nothing from the first, so equal histories prove that the quoting
    // survives the store.
    CMainOpt again;
    ASSERT_TRUE(again.ReadRegOpt(kProduct, Hkcu()));
    EXPECT_EQ(LoadFixHistory(again), h);
}

} // namespace
