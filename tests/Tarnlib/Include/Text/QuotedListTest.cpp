/*
 * Splits delimited lists with quoted items, doubles and undoubles quotes, and matches short codes
 * against format masks. SplitQuoted describes each token by start, length, quote state and number,
 * and leaves doubled quotes in place for QuoteUndouble to remove. Most cases are table rows run
 * through parameterised tests; the single tests add length limits, null input, nested lists and
 * the compiled form of a mask.
 */
#include "FormatMask.h"
#include "QuotedList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// state is 0 for an unquoted token, 1 for a quoted one, 2 for a quoted one with doubled quotes
// inside and 3 for misplaced or unclosed quotes.
struct Tok {
    std::string text; // token text, quotes undoubled when quoted
    int state;
    int64_t number; // -1: not a number
};

// result is the number of tokens in the text, even when more than max. "1,2,3" with max 2 returns
// 3 but fills only two tokens.
struct SplitCase {
    const char* text;
    char delim;
    char quote;
    uint32_t max;
    uint32_t result;
    std::vector<Tok> tokens;
};

// A trailing delimiter adds an empty token, so "a,,b," gives 4, yet the empty text gives none. A
// stray quote, as in "a'b,c", hides the delimiter after it. Numbers may be quoted but must fit 32
// bits: 4294967295 counts, 4294967296 does not.
const SplitCase kSplit[] = {
    {"a,b,c", ',', '\'', 10, 3, {{"a", 0, -1}, {"b", 0, -1}, {"c", 0, -1}}},
    {"'a','b,c',''", ',', '\'', 10, 3, {{"a", 1, -1}, {"b,c", 1, -1}, {"", 1, -1}}},
    {"'say ''hi''',x", ',', '\'', 10, 2, {{"say 'hi'", 2, -1}, {"x", 0, -1}}},
    {"12,'34',5a", ',', '\'', 10, 3, {{"12", 0, 12}, {"34", 1, 34}, {"5a", 0, -1}}},
    {"a'b,c", ',', '\'', 10, 1, {{"a'b,c", 3, -1}}},
    {"a,,b,", ',', '\'', 10, 4, {{"a", 0, -1}, {"", 0, -1}, {"b", 0, -1}, {"", 0, -1}}},
    {"1,2,3", ',', '\'', 2, 3, {{"1", 0, 1}, {"2", 0, 2}}},
    {"'x'|'y''z'|''", '|', '\'', 10, 3, {{"x", 1, -1}, {"y'z", 2, -1}, {"", 1, -1}}},
    {"'ab'c,d", ',', '\'', 10, 2, {{"ab'c", 3, -1}, {"d", 0, -1}}},
    {"'open,x", ',', '\'', 10, 1, {{"open,x", 3, -1}}},
    {"4294967295,4294967296", ',', '\'', 10, 2, {{"4294967295", 0, 4294967295}, {"4294967296", 0, -1}}},
    {"\"a,\"\"b\"\"\",\"c\"", ',', '"', 10, 2, {{"a,\"b\"", 2, -1}, {"c", 1, -1}}},
    {"", ',', '\'', 10, 0, {}},
    {"x", ',', '\'', 0, 1, {}},
};

class Split : public ::testing::TestWithParam<SplitCase> { };

TEST_P(Split, GivesTokensWithQuoteStateAndNumber)
{
    const SplitCase& c = GetParam();
    // The extra element keeps data() pointing at real storage when max is 0.
    std::vector<SplitQuotedToken> toks(c.max + 1);
    EXPECT_EQ(SplitQuoted(c.text, c.delim, c.quote, UINT32_MAX, c.max, toks.data()), c.result);
    ASSERT_LE(c.tokens.size(), toks.size());
    for (size_t i = 0; i < c.tokens.size(); ++i) {
        const SplitQuotedToken& t = toks[i];
        const Tok& want = c.tokens[i];
        // Only the doubled state needs this step. For the row 'say ''hi''' it turns the raw token
        // text into say 'hi'.
        const std::string text = t.quoteState == kQuoteDoubled ? QuoteUndouble(t.start, t.length, c.quote)
                                                               : std::string(t.start, t.length);
        EXPECT_EQ(text, want.text) << i;
        EXPECT_EQ(t.quoteState, want.state) << i;
        EXPECT_EQ(t.number ? int64_t(t.value) : int64_t(-1), want.number) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Split, ::testing::ValuesIn(kSplit));

TEST(QuotedList, LengthLimitsTheSplit)
{
    SplitQuotedToken toks[4];
    // Only "ab,c" is seen, so the second token is cut to "c".
    EXPECT_EQ(SplitQuoted("ab,cd", ',', '\'', 4, 4, toks), 2u);
    EXPECT_EQ(std::string(toks[1].start, toks[1].length), "c");
    EXPECT_EQ(SplitQuoted("ab", ',', '\'', 0, 4, toks), 0u);
    EXPECT_EQ(SplitQuoted(nullptr, ',', '\'', UINT32_MAX, 4, toks), 0u);
}

TEST(QuotedList, DoubleAndUndoubleRoundTrip)
{
    EXPECT_EQ(QuoteDouble("it's 'x'", -1, '\''), "it''s ''x''");
    // The length counts source characters: the first two, "a'", become three.
    EXPECT_EQ(QuoteDouble("a'b'c", 2, '\''), "a''");
    EXPECT_EQ(QuoteUndouble("it''s", -1, '\''), "it's");
    EXPECT_EQ(QuoteUndouble("a'b'c", -1, '\''), "ab'c"); // a lone quote goes, the next stays
    // Of the three quotes read, the first goes, the second stays and the third goes, leaving one.
    EXPECT_EQ(QuoteUndouble("''''x", 3, '\''), "'");
    // Nested history form: outer '|' with apostrophes, inner ',' with double quotes.
    const std::string inner = "\"" + QuoteDouble("say \"hi\", 'you'", -1, '"') + "\",\"b\"";
    // The inner list is doubled again as a whole with the other quote character, so the levels
    // must be undone in reverse: split at "|", undouble the apostrophes, and only then split at
    // ",".
    const std::string outer = "'" + QuoteDouble(inner.c_str(), -1, '\'') + "'|'x'";
    SplitQuotedToken o[4];
    ASSERT_EQ(SplitQuoted(outer.c_str(), '|', '\'', UINT32_MAX, 4, o), 2u);
    const std::string back = QuoteUndouble(o[0].start, o[0].length, '\'');
    EXPECT_EQ(back, inner);
    SplitQuotedToken in[4];
    ASSERT_EQ(SplitQuoted(back.c_str(), ',', '"', UINT32_MAX, 4, in), 2u);
    EXPECT_EQ(QuoteUndouble(in[0].start, in[0].length, '"'), "say \"hi\", 'you'");
}

// normal is the text after matching, and is null for rows that must not match.
struct MaskCase {
    const char* text;
    const char* mask;
    bool match;
    const char* normal;
};

// A run of n takes up to that many digits and pads with zeros on the left: "5-123" under "nn-nnnn"
// becomes "05-0123". Lower-case a is any letter and z a letter or digit, both put in upper case.
// Capitals in the mask are literals matched without regard to case. An empty mask matches nothing,
// not even an empty text.
const MaskCase kMask[] = {
    {"5-123", "nn-nnnn", true, "05-0123"},
    {"ab-1", "nn-nnnn", false, nullptr},
    {"12-12345", "nn-nnnn", false, nullptr},
    {"cv-7", "aa-nn", true, "CV-07"},
    {"aa-12", "AA-nn", true, "AA-12"},
    {"AA-1", "AA-nn", true, "AA-01"},
    {"ab-12", "AA-nn", false, nullptr},
    {"x9", "zz", true, "X9"},
    {"x-", "zz", false, nullptr},
    {"NZ", "NZ", true, "NZ"},
    {"", "n", false, nullptr},
    {"1", "", false, nullptr},
    {"", "", false, nullptr},
    {"12", "nnn", true, "012"},
    {"12a", "nnn", false, nullptr},
};

class Mask : public ::testing::TestWithParam<MaskCase> { };

TEST_P(Mask, MatchesAndNormalisesTheText)
{
    const MaskCase& c = GetParam();
    // Starts non-empty, so a match that fails to replace it shows up.
    std::string normal = "stale";
    EXPECT_EQ(MatchFormatMask(c.text, c.mask, &normal), c.match);
    // Without a match c.normal is null and must not be compared with a string.
    if (c.match) {
        EXPECT_EQ(normal, c.normal);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Mask, ::testing::ValuesIn(kMask));

TEST(FormatMask, CompilesRunsAndSingles)
{
    std::vector<FormatMaskElem> el;
    // The two n form one element of length 2 while the other characters stand alone, which makes
    // 5. The capital N is a literal.
    ASSERT_TRUE(CompileFormatMask("nn-azN", el));
    ASSERT_EQ(el.size(), 5u);
    EXPECT_EQ(el[0].kind, FormatMaskKind::Digits);
    EXPECT_EQ(el[0].length, 2u);
    EXPECT_EQ(el[1].kind, FormatMaskKind::Literal);
    EXPECT_EQ(el[2].kind, FormatMaskKind::Letter);
    EXPECT_EQ(el[3].kind, FormatMaskKind::LetterOrDigit);
    EXPECT_EQ(el[4].kind, FormatMaskKind::Literal);
    EXPECT_EQ(*el[4].at, 'N');
    // A failed compile must also clear the elements left by the call before.
    EXPECT_FALSE(CompileFormatMask(nullptr, el));
    EXPECT_TRUE(el.empty());
}

} // namespace
