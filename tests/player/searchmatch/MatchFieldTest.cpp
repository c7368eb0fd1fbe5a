// Search texts taken apart into words and phrases, and texts matched against them: exact and
// whole-word passes, case folding of UTF-8 letters, phonetic matching, accumulated found flags
// and the reported place of the earliest hit.
#include "MatchField.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An empty list of codes means that the codes are not checked. A case that expects a word without
// a code has to give an empty string for it, as "CodesOnlyWithAlgorithm" does.
struct ParseCase {
    const char* name;
    int alg;
    const char* text;
    int matchCase;
    std::vector<std::string> words;
    std::vector<std::string> codes;
};

class MatchFieldParse : public ::testing::TestWithParam<ParseCase> { };

TEST_P(MatchFieldParse, GivesTheWordsInOrder)
{
    const ParseCase& c = GetParam();
    CMatchField f;
    f.Parse(c.alg, c.text, c.matchCase);
    std::vector<std::string> words, codes;
    for (const auto& w : f.Words) {
        words.push_back(w.strText);
        codes.push_back(w.strCode);
        EXPECT_EQ(w.bFound, 0);
    }
    EXPECT_EQ(words, c.words);
    if (!c.codes.empty()) {
        EXPECT_EQ(codes, c.codes);
    }
    // With no words there is nothing left to find, so the field counts as fully found from the
    // start.
    EXPECT_EQ(f.AllFound, c.words.empty() ? 1 : 0);
}

// Without matchCase the words are kept in upper case, and repeats are dropped after that folding:
// "red Red red" leaves RED alone, but red and Red when case counts. A phrase stays one entry
// without a code, trimmed of separators at its ends, and an unclosed quote runs to the end of the
// text. A tab does not separate words.
INSTANTIATE_TEST_SUITE_P(Cases, MatchFieldParse,
    ::testing::Values(ParseCase {"Empty", 0, "", 0, {}, {}}, ParseCase {"OnlySeparators", 0, " ,;- ", 0, {}, {}},
        ParseCase {"PhraseThenWord", 1, "\"red car\" red", 0, {"RED CAR", "RED"}, {"", "RT"}},
        ParseCase {"UnclosedQuote", 0, "\"abc", 0, {"ABC"}, {}},
        ParseCase {"PhraseOfSeparators", 0, "\" , \"", 0, {}, {}},
        ParseCase {"PhraseTrimmed", 0, "\" (a b). \"x", 0, {"A B", "X"}, {}},
        ParseCase {"RepeatedWord", 0, "red Red red", 0, {"RED"}, {}},
        ParseCase {"RepeatedWordMatchCase", 0, "red Red red", 1, {"red", "Red"}, {}},
        ParseCase {"RepeatedPhrase", 0, "\"x y\" \"X Y\"", 0, {"X Y"}, {}},
        ParseCase {"TabInsideWord", 0, "a\tb", 0, {"A\tB"}, {}},
        ParseCase {"AccentsUpperCased", 0, "café señor žluťoučký", 0, {"CAFÉ", "SEÑOR", "ŽLUŤOUČKÝ"}, {}},
        ParseCase {"GreekAndCyrillic", 0, "σοφός суд", 0, {"ΣΟΦΌΣ", "СУД"}, {}},
        ParseCase {"SharpSKeepsItsBytes", 0, "straße", 0, {"STRAßE"}, {}},
        ParseCase {"CodesOnlyWithAlgorithm", 0, "Smith", 0, {"SMITH"}, {""}},
        ParseCase {"ShortWordsNoCode", 1, "al Smith", 0, {"AL", "SMITH"}, {"", "SM0"}},
        ParseCase {"SoundExCodes", 2, "Robert Lee", 0, {"ROBERT", "LEE"}, {"R163", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// A start or end of -1 leaves that side of the text open. Offsets count bytes, and the end is
// exclusive.
struct MatchCase {
    const char* name;
    const char* words;
    int alg;
    int matchCase;
    int whole;
    const char* text;
    int start, end;
    int result;
    int allFound;
    int hitBegin, hitEnd;
};

class MatchFieldMatch : public ::testing::TestWithParam<MatchCase> { };

TEST_P(MatchFieldMatch, FindsWordsAndReportsTheEarliestHit)
{
    const MatchCase& c = GetParam();
    CMatchField f;
    f.Parse(c.alg, c.words, c.matchCase);
    // 77 is a value that no case reports as a hit, so it shows whether Match wrote to the outputs
    // at all. A search without a hit sets both to -1; an empty text or a start behind the end
    // leaves them as they were.
    int hb = 77, he = 77;
    EXPECT_EQ(f.Match(c.text, c.start, c.end, c.whole, &hb, &he), c.result);
    EXPECT_EQ(f.AllFound, c.allFound);
    EXPECT_EQ(hb, c.hitBegin);
    EXPECT_EQ(he, c.hitEnd);
}

// "émile" is found at 5 to 11, six bytes for five letters, because É takes two bytes in UTF-8. For
// "Smith" in "Smyth then Smith" the exact hit is at 11, but the phonetic one at 0 lies earlier and
// is reported. When "ab" and "abc" both begin at 0, the word that stands first in the search text
// gives the end, here 2. A whole-word search goes on after a partial hit: "cat" in "catalog cat"
// is found at 8.
INSTANTIATE_TEST_SUITE_P(Cases, MatchFieldMatch,
    ::testing::Values(MatchCase {"Substring", "cat", 0, 0, 0, "catalog", -1, -1, 1, 1, 0, 3},
        MatchCase {"WholeWordNotInsideWord", "cat", 0, 0, 1, "catalog", -1, -1, 0, 0, -1, -1},
        MatchCase {"WholeWordBeforeFullStop", "cat", 0, 0, 1, "the cat.", -1, -1, 1, 1, 4, 7},
        MatchCase {"WholeWordAtTextEnd", "cat", 0, 0, 1, "a cat", -1, -1, 1, 1, 2, 5},
        MatchCase {"WholeWordAfterPartialOne", "cat", 0, 0, 1, "catalog cat", -1, -1, 1, 1, 8, 11},
        MatchCase {"CaseFolded", "Cat", 0, 0, 0, "A CAT", -1, -1, 1, 1, 2, 5},
        MatchCase {"CaseKept", "Cat", 0, 1, 0, "a cat", -1, -1, 0, 0, -1, -1},
        MatchCase {"AccentFolded", "émile", 0, 0, 1, "Dear ÉMILE,", -1, -1, 1, 1, 5, 11},
        MatchCase {"StartOffset", "b", 0, 0, 0, "abcabc", 2, -1, 1, 1, 4, 5},
        MatchCase {"EndOffset", "c", 0, 0, 0, "abcabc", 0, 2, 0, 0, -1, -1},
        MatchCase {"EndBeyondTextIsTextEnd", "c", 0, 0, 0, "abcabc", 3, 99, 1, 1, 5, 6},
        MatchCase {"StartAfterEndUntouched", "a", 0, 0, 0, "abcabc", 5, 2, 0, 0, 77, 77},
        MatchCase {"EmptyTextUntouched", "a", 0, 0, 0, "", -1, -1, 0, 0, 77, 77},
        MatchCase {"TwoWordsSmallerBegin", "dog cat", 0, 0, 0, "cat and dog", -1, -1, 1, 1, 0, 3},
        MatchCase {"TieEarlierWordWins", "ab abc", 0, 0, 0, "abc", -1, -1, 1, 1, 0, 2},
        MatchCase {"OneOfTwoWords", "dog cat", 0, 0, 0, "a cat", -1, -1, 1, 0, 2, 5},
        MatchCase {"MetaPhoneFindsSpellingVariant", "Smith", 1, 0, 1, "Mr Smyth said", -1, -1, 1, 1, 3, 8},
        MatchCase {"NoAlgorithmNoVariant", "Smith", 0, 0, 1, "Mr Smyth said", -1, -1, 0, 0, -1, -1},
        MatchCase {"PhoneticHitMovesPlaceForward", "Smith", 1, 0, 0, "Smyth then Smith", -1, -1, 1, 1, 0, 5},
        MatchCase {"PhoneticWithinPartOnly", "Smith", 1, 0, 0, "Smyth then", 1, -1, 0, 0, -1, -1},
        MatchCase {"SoundExFindsVariant", "Robert", 2, 0, 0, "for Rupert", -1, -1, 1, 1, 4, 10},
        MatchCase {"CedillaCodesAsS", "Françoise", 1, 0, 0, "Fransoise", -1, -1, 1, 1, 0, 9},
        MatchCase {"ShortWordsOnlyExact", "al", 1, 0, 0, "el", -1, -1, 0, 0, -1, -1},
        MatchCase {"PhraseOnlyExact", "\"red car\"", 1, 0, 0, "red kar", -1, -1, 0, 0, -1, -1},
        MatchCase {"PhraseFound", "\"red car\"", 0, 0, 0, "a red car", -1, -1, 1, 1, 2, 9}),
    [](const auto& info) { return std::string(info.param.name); });

// Found flags last from one Match to the next, which lets the words of one search be spread over
// several texts. The result is 1 only if a word is found that was still open.
TEST(MatchField, FoundWordsAccumulateUntilReset)
{
    CMatchField f;
    f.Parse(0, "judge witness", 0);
    EXPECT_EQ(f.Match("the judge", -1, -1, 0, nullptr, nullptr), 1);
    EXPECT_EQ(f.AllFound, 0);
    // A text with only words found before gives nothing new.
    int hb = 5, he = 5;
    // "judge" is already marked, so this text brings nothing new: the result is 0 and the place is
    // cleared to -1, although the word stands in it.
    EXPECT_EQ(f.Match("judge again", -1, -1, 0, &hb, &he), 0);
    EXPECT_EQ(hb, -1);
    EXPECT_EQ(f.Match("a witness", -1, -1, 0, nullptr, nullptr), 1);
    EXPECT_EQ(f.AllFound, 1);
    f.ResetFound();
    EXPECT_EQ(f.AllFound, 0);
    EXPECT_EQ(f.Match("the judge", -1, -1, 0, nullptr, nullptr), 1);

    CMatchField empty;
    empty.Parse(1, "", 0);
    // A reset sets a field without words back to found, not to open. Match still returns 0 for it,
    // so an empty criterion can be recognised as met only by AllFound.
    empty.ResetFound();
    EXPECT_EQ(empty.AllFound, 1);
    EXPECT_EQ(empty.Match("anything", -1, -1, 0, nullptr, nullptr), 0);
}

TEST(MatchField, SplitWordsGivesPlacesOfCodedWordsOnly)
{
    std::vector<CMatchField::CVarWordPos> out;
    // The second "smith" is dropped as a repeat and the place of the first, 0 to 5, is kept. "al"
    // is too short for a code and gets -1 for both offsets. "Jones" begins at byte 17 of the whole
    // text.
    CMatchField::SplitWords("Smith, al; smith Jones", 1, &out, 0);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].strText, "SMITH");
    EXPECT_EQ(out[0].strCode, "SM0");
    EXPECT_EQ(out[0].nBegin, 0);
    EXPECT_EQ(out[0].nEnd, 5);
    EXPECT_EQ(out[1].strText, "AL");
    EXPECT_EQ(out[1].nBegin, -1);
    EXPECT_EQ(out[1].nEnd, -1);
    EXPECT_EQ(out[2].strText, "JONES");
    EXPECT_EQ(out[2].nBegin, 17);
    EXPECT_EQ(out[2].nEnd, 22);
    CMatchField::SplitWords("x", 0, nullptr, 0); // no output: nothing happens

    CMatchField f;
    // GetWords hands out phrases and words alike, in the order of the search text; the phrase is
    // known by its inner space and its empty code.
    f.Parse(1, "\"red car\" Smith", 0);
    std::vector<CMatchField::VarWord> words;
    f.GetWords(&words);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].strText, "RED CAR");
    EXPECT_EQ(words[0].strCode, "");
    EXPECT_EQ(words[1].strCode, "SM0");
}

} // namespace
