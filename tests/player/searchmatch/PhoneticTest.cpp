// Phonetic codes of words with both algorithms, as the search and the index must compute them
// byte for byte alike.
#include "MatchField.h"
#include "MetaPhone.h"
#include "SoundEx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Sends words through CMatchField::GetPhoneticCode, one case per algorithm number, word and
// expected code. One test body serves three tables: number 2 for SoundEx, number 1 for Metaphone,
// and 0 and 3 as numbers that name no algorithm. The two tests after them use CMetaPhone and
// CSoundEx directly, for what the shared function does not show: the limits of the key length and
// the raw code with its padding.
struct CodeCase {
    unsigned alg;
    const char* word;
    const char* code;
};

class PhoneticCode : public ::testing::TestWithParam<CodeCase> { };

TEST_P(PhoneticCode, OfWord)
{
    const CodeCase& c = GetParam();
    // Text is already in the string, so a case that expects no code cannot pass only because the
    // string was empty before the call.
    std::string out = "stale";
    EXPECT_EQ(CMatchField::GetPhoneticCode(out, c.alg, c.word), c.code) << c.word;
}

// Ashcraft shows how a code fills up: S and C are both 2 and count twice because of the H between
// them, R is 6, and A226 is full before F and T.
INSTANTIATE_TEST_SUITE_P(SoundEx, PhoneticCode,
    ::testing::Values(CodeCase {2, "Robert", "R163"}, CodeCase {2, "Rupert", "R163"}, CodeCase {2, "Tymczak", "T522"},
        CodeCase {2, "Ashcraft", "A226"}, CodeCase {2, "Pfister", "F236"}, CodeCase {2, "Pfeiffer", "F160"},
        CodeCase {2, "Gutierrez", "G362"}, CodeCase {2, "Hoover", "H160"}, CodeCase {2, "Smith", "S530"},
        CodeCase {2, "Knight", "N300"}, CodeCase {2, "Lee", ""}, CodeCase {2, "1234", ""}, CodeCase {2, "+-#", ""},
        CodeCase {2, "ab", ""}));

INSTANTIATE_TEST_SUITE_P(MetaPhone, PhoneticCode,
    ::testing::Values(CodeCase {1, "Smith", "SM0"}, CodeCase {1, "Smyth", "SM0"}, CodeCase {1, "Aaa", ""},
        CodeCase {1, "Rogier", "RJR"}, CodeCase {1, "Hochmeier", "HKMR"}, CodeCase {1, "Schmidt", "XMT"},
        CodeCase {1, "Jose", "HS"}, CodeCase {1, "Caesar", "SSR"}, CodeCase {1, "Gough", "KF"},
        CodeCase {1, "Xavier", "SFR"}, CodeCase {1, "Knight", "NT"}, CodeCase {1, "FRANÇOISE", "FRNSS"},
        CodeCase {1, "SEÑOR", "SNR"}, CodeCase {1, "Jankelowicz", "JNKLTS"}, CodeCase {1, "Filipowicz", "FLPTS"},
        CodeCase {1, "Bacchus", "PKS"}, CodeCase {1, "Gallegos", "KLKS"}, CodeCase {1, "Arnow", "ARN"},
        CodeCase {1, "Edge", "AJ"}, CodeCase {1, "ab", ""}, CodeCase {1, "", ""}));

INSTANTIATE_TEST_SUITE_P(None, PhoneticCode, ::testing::Values(CodeCase {0, "Smith", ""}, CodeCase {3, "Smith", ""}));

TEST(MetaPhone, KeyLengthClampedAndKeyNeverLonger)
{
    EXPECT_EQ(CMetaPhone(3).GetKeyLength(), 5);
    EXPECT_EQ(CMetaPhone(20).GetKeyLength(), 13);
    EXPECT_EQ(CMetaPhone(7).GetKeyLength(), 7);

    const std::string longWord(300, 'B');
    std::string code;
    for (const char* w : {"Schwarzenegger", "Mississippi-Cyclopedia", longWord.c_str()}) {
        CMatchField::GetPhoneticCode(code, 1, w);
        EXPECT_LE(code.size(), 6u) << w;
        EXPECT_GE(code.size(), 2u) << w;
    }
    // A text of two characters added at the limit gives only its first one: X is coded KS.
    CMetaPhone mp(5);
    // Room for the longest key, 13 with its ending zero; the length of 5 used here leaves four
    // characters.
    char key[13];
    mp.Encode("BABABAX", key);
    EXPECT_STREQ(key, "PPPK");
}

TEST(SoundEx, RawCodeKeepsTheZeros)
{
    CSoundEx sx;
    // The length counts the ending zero, so a longer code would overrun the array below; the
    // assertion ends the test before that.
    ASSERT_EQ(sx.GetCodeLength(), 5);
    char code[5];
    sx.Encode("Lee", code);
    EXPECT_STREQ(code, "L000");
    sx.Encode("", code);
    EXPECT_STREQ(code, "");
}

} // namespace
