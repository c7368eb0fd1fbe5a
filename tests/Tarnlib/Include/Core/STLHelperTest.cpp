/*
 * Exercises the string helpers: conversions between UTF-8, UTF-16, windows-1252 and the ANSI page,
 * formatting, the string table, find and compare, script escaping and hex dumps. Several tests
 * give the same bad input to a form that reports failure and to a plain one, to show the
 * difference between a false return, an exception and an error text. Language and string table are
 * shared by the whole process, so the order of calls on them matters.
 */
#include "STLHelper.h"
#include "StringTable.h"

#include "DecimalCommaLocale.h"

#include <gtest/gtest.h>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Narrow(const std::u16string& w)
{
    std::string s;
    for (char16_t c : w)
        s.push_back(c < 0x80 ? static_cast<char>(c) : '#');
    return s;
}

// ---- conversions -------------------------------------------------------------------------

struct BadUtf8Case {
    const char* name;
    std::string in;
    std::u16string out;
};

class InvalidUtf8 : public ::testing::TestWithParam<BadUtf8Case> { };

TEST_P(InvalidUtf8, EachBadSequenceBecomesOneReplacementCharacter)
{
    EXPECT_EQ(GetParam().out, Utf8ToWide(GetParam().in));
    std::u16string w;
    // Bad bytes are no failure of the Try form: it returns true, and err keeps its preset 99
    // because nothing is reported.
    uint32_t err = 99;
    EXPECT_TRUE(TryUtf8ToWide(GetParam().in, w, &err));
    EXPECT_EQ(GetParam().out, w);
    EXPECT_EQ(99u, err);
}

// The number of U+FFFD follows how far a sequence was valid. E2 82 is a good start cut short and
// gives one; ED A0 80 gives three, because after ED the next byte may only be 80 to 9F, so each of
// the bytes is bad on its own.
INSTANTIATE_TEST_SUITE_P(Cases, InvalidUtf8,
    ::testing::Values(BadUtf8Case {"LoneContinuation", "a\x80z", u"a\uFFFDz"},
        BadUtf8Case {"TruncatedAtEnd", "a\xE2\x82", u"a\uFFFD"},
        BadUtf8Case {"TruncatedThenAscii", "\xE2\x82z", u"\uFFFDz"},
        BadUtf8Case {"Overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
        BadUtf8Case {"Surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        BadUtf8Case {"AboveUnicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        BadUtf8Case {"Windows1252Byte", "caf\xE9", u"caf\uFFFD"},
        BadUtf8Case {"GoodFourByte", "\xF0\x9F\x8E\xB5", u"\U0001F3B5"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Conversion, NullAndEmptyGiveEmpty)
{
    EXPECT_TRUE(CSTLHelper::ToWide(nullptr, CP_UTF8).empty());
    EXPECT_TRUE(CSTLHelper::ToWide("", CP_ACP).empty());
    EXPECT_TRUE(CSTLHelper::ToMultiByte(nullptr, CP_UTF8).empty());
    // The cast picks the pointer overload; a bare nullptr would not say which form is meant.
    EXPECT_TRUE(AnsiToUtf8(static_cast<const char*>(nullptr)).empty());
}

TEST(Conversion, LoneSurrogateBecomesReplacementInUtf8)
{
    const std::u16string w = {u'a', char16_t(0xD800), u'b'};
    // EF BF BD is U+FFFD in UTF-8. The literal is split so that b is not read as a further hex
    // digit of \xBD.
    EXPECT_EQ("a\xEF\xBF\xBD"
              "b",
        WideToUtf8(w));
}

TEST(Conversion, AnsiRoundTripKeepsText)
{
    // The last character lies outside windows-1252, so the round trip works only with an ANSI page
    // that can hold it.
    const std::string text = "Proc\xC3\xA8s-verbal \xE2\x82\xAC 12 \xF0\x9F\x8E\xB5";
    EXPECT_EQ(text, Utf8ToAnsi(AnsiToUtf8(text)));
    EXPECT_EQ(text, WideToUtf8(Utf8ToWide(text)));
}

TEST(Conversion, Windows1252BoundaryMapsAndDefaults)
{
    std::string bytes;
    ASSERT_TRUE(TryUtf8ToCp1252("caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD", bytes));
    // The CJK character has no windows-1252 byte: one '?' in its place, one per character.
    EXPECT_EQ("caf\xE9 \x80 ?", bytes);
    std::string back;
    ASSERT_TRUE(TryCp1252ToUtf8(bytes, back));
    EXPECT_EQ("caf\xC3\xA9 \xE2\x82\xAC ?", back);
    EXPECT_EQ(u"caf\u00E9", MultiByteToWide("caf\xE9", CP_WINDOWS1252));
}

TEST(Conversion, Windows1252TakesBestFitLetters)
{
    // "Łódź Ĳ": the Polish letters fall back to their base letters, the ligature has no fit.
    std::string bytes;
    // Ł and ź become L and z, while ó and Œ have bytes of their own, F3 and 8C.
    ASSERT_TRUE(TryUtf8ToCp1252("\xC5\x81\xC3\xB3"
                                "d\xC5\xBA \xC4\xB2 \xC5\x92",
        bytes));
    EXPECT_EQ("L\xF3"
              "dz ? \x8C",
        bytes);
}

TEST(Conversion, FailureIsReportedByTryFormsAndMarkedOnlyInPlainForms)
{
    // An unknown code page is the failure the conversions can meet here.
    std::u16string w;
    uint32_t err = 0;
    // On failure the Try form returns false, sets the code and leaves the target empty. The plain
    // form has no such way to report, so its result is a text with the code in it.
    EXPECT_FALSE(CSTLHelper::TryToWide("abc", 936, w, &err));
    EXPECT_EQ(87u, err);
    EXPECT_TRUE(w.empty());
    std::string n;
    EXPECT_FALSE(CSTLHelper::TryToMultiByte(u"abc", 936, n, &err));
    EXPECT_TRUE(n.empty());

    EXPECT_EQ("Internal error 3ILA833CC7DGSC7, code 87", Narrow(CSTLHelper::ToWide("abc", 936)));
    EXPECT_EQ("Internal error X43EU9XYVOH0XM8, code 87", CSTLHelper::ToMultiByte(u"abc", 936));
}

TEST(Conversion, NarrowTextThroughWideToMultiByteIsUnchanged)
{
    EXPECT_EQ("\xE9t\xE9", WideToMultiByte(std::string("\xE9t\xE9"), CP_UTF8));
}

// ---- formatting --------------------------------------------------------------------------

TEST(Format, EmptyResultIsNotAnError)
{
    EXPECT_EQ("", CSTLHelper::Format("%s", ""));
    EXPECT_EQ("7-x-2a", CSTLHelper::Format("%d-%s-%x", 7, "x", 42));
    EXPECT_EQ("12345678901", CSTLHelper::Format("%lld", 12345678901LL));
}

TEST(Format, ToAndAppendReturnTheTarget)
{
    std::string t = "old";
    EXPECT_EQ("n=1", CSTLHelper::FormatTo(t, "n=%d", 1));
    EXPECT_EQ("n=1", t);
    EXPECT_EQ("n=1,2", CSTLHelper::AppendFormat(t, ",%d", 2));
    EXPECT_EQ("n=1,2", t);
}

TEST(Format, WideFormat)
{
    EXPECT_EQ(u"a=5 \u00E9", CSTLHelper::FormatW(L"a=%d %ls", 5, L"\u00E9"));
}

TEST(Format, FormatStrRejectsNullFormatAndTryFormReports)
{
    EXPECT_EQ("3 of 4", FormatStr("%d of %d", 3, 4));
    const char* nullFormat = nullptr;
    std::string out = "stale";
    // A null format is what this case hands over; clang warns about any format that is not a
    // literal.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
    EXPECT_THROW(FormatStr(nullFormat), std::invalid_argument);
    EXPECT_FALSE(TryFormatStr(out, nullFormat));
#pragma GCC diagnostic pop
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(TryFormatStr(out, "%s!", "ok"));
    EXPECT_EQ("ok!", out);
}

TEST(Format, WideArgumentThatCannotBeConvertedIsReportedNotWritten)
{
    // A lone surrogate cannot be written as multibyte text: the run time rejects the format.
    const wchar_t bad[] = {static_cast<wchar_t>(0xD800), 0};
    std::string out;
    // One rejected format, three results: false with an empty target, the fixed error text, and a
    // thrown runtime_error.
    EXPECT_FALSE(TryFormatStr(out, "%ls", bad));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(kFormatErrText, CSTLHelper::Format("%ls", bad));
    EXPECT_THROW(FormatStr("%ls", bad), std::runtime_error);
}

TEST(Format, WideArgumentsAreWrittenAsUtf8WhateverTheLocale)
{
    // In plain printf the bytes for %ls depend on the character set of the locale; here they must
    // be UTF-8 regardless.
    EXPECT_EQ("caf\xC3\xA9", CSTLHelper::Format("%ls", L"caf\u00E9"));
    EXPECT_EQ("caf\xC3\xA9", FormatStr("%ls", L"caf\u00E9"));
}

TEST(Format, NumbersIgnoreTheUserLocale)
{
    std::string a, b;
    {
        CDecimalCommaLocale french(LC_NUMERIC);
        ASSERT_TRUE(french.IsSet()) << "no locale with a decimal comma, and localedef could not build one";
        // Without a comma really in force the results would be 1.50 anyway and the test would
        // prove nothing.
        ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
        a = CSTLHelper::Format("%.2f", 1.5);
        b = FormatStr("%.2f", 1.5);
    }
    EXPECT_EQ("1.50", a);
    EXPECT_EQ("1.50", b);
}

TEST(LoadStr, FormatsTheTableTextAndMissingIdGivesEmpty)
{
    // Each entry holds id, English and French text. A null French text falls back to English, as
    // 60002 shows.
    static const StrTableEntry kTest[] = {
        {60001, "Found %d items in %s.", "%d \xC3\xA9l\xC3\xA9ments trouv\xC3\xA9s dans %s."},
        {60002, "English only", nullptr},
    };
    RegisterStringTable(kTest, 2);
    SetStrLanguage(StrLanguage::English);
    EXPECT_EQ("Found 3 items in x.", LoadStr(60001, 3, "x"));
    SetStrLanguage(StrLanguage::French);
    EXPECT_EQ("3 \xC3\xA9l\xC3\xA9ments trouv\xC3\xA9s dans x.", LoadStr(60001, 3, "x"));
    EXPECT_EQ("English only", LoadStr(60002));
    EXPECT_EQ("Erreur inconnue.", LoadStr(IDS_UNKNOWN_ERROR));
    // The language is shared by the whole process, so it is set back for the tests that follow.
    SetStrLanguage(StrLanguage::English);
    EXPECT_EQ("", LoadStr(59999));
}

TEST(StringTable, AnIdTakenAgainWithAnotherTextIsAConflictAndKeepsItsFirstText)
{
    static const StrTableEntry kFirst[] = {{59990, "First text", nullptr}, {59991, "Same text", nullptr}};
    static const StrTableEntry kSecond[] = {{59990, "Second text", nullptr}, {59991, "Same text", nullptr}};
    // The conflict list keeps entries from earlier registrations, so only what was appended after
    // this snapshot is compared.
    const std::vector<unsigned> before = StrTableConflicts();
    RegisterStringTable(kFirst, 2);
    RegisterStringTable(kSecond, 2);
    std::vector<unsigned> added = StrTableConflicts();
    added.erase(added.begin(), added.begin() + std::ptrdiff_t(before.size()));
    EXPECT_EQ(added, std::vector<unsigned> {59990}); // the same text twice is no conflict
    EXPECT_EQ("First text", LoadStr(59990));
}

// ---- find, replace, compare --------------------------------------------------------------

TEST(FindReplace, FindEdges)
{
    EXPECT_EQ(-1, CSTLHelper::Find("", "a"));
    EXPECT_EQ(-1, CSTLHelper::Find("abc", nullptr));
    // An empty search text is not found, unlike in std::string::find, which would return 0. The
    // optional last argument is the start: from 1 the match at 0 is skipped and 3 is returned.
    EXPECT_EQ(-1, CSTLHelper::Find("abc", ""));
    EXPECT_EQ(-1, CSTLHelper::Find("abc", "a", 10));
    EXPECT_EQ(3, CSTLHelper::Find("abcabc", "a", 1));
}

TEST(FindReplace, InsertedTextIsNotSearchedAgain)
{
    std::string t = "aaa";
    // Each of the three letters becomes two, so six result; searching the inserted text again
    // would never end. With true only the first match is replaced, giving four.
    CSTLHelper::Replace(t, "a", "aa");
    EXPECT_EQ("aaaaaa", t);
    t = "aaa";
    CSTLHelper::Replace(t, "a", "aa", true);
    EXPECT_EQ("aaaa", t);
    t = "a-b-c";
    CSTLHelper::Replace(t, "-", nullptr);
    EXPECT_EQ("abc", t);
}

TEST(Trim, WhiteSpaceAtBothEndsGoes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {" \t\r\n\f\v", ""},
        {"abc", "abc"},
        {"  a b  ", "a b"},
        {"\r\nline\r\n", "line"},
        {"\tx\ty\t", "x\ty"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TrimSpace(in), out) << '[' << in << ']';
}

TEST(Trim, RightTrimKeepsTheLeadingWhiteSpace)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {" \t\r\n\f\v", ""},
        {"  a b  ", "  a b"},
        {"status: 3\r\n", "status: 3"},
        {"\tx\ty\t", "\tx\ty"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TrimSpaceRight(in), out) << '[' << in << ']';
}

TEST(Compare, NoCaseThreeWay)
{
    EXPECT_LT(StrCompareNoCase("abc", "ABD"), 0);
    EXPECT_EQ(0, StrCompareNoCase("ABC", "abc"));
    EXPECT_GT(StrCompareNoCase("abcd", "ABC"), 0);
    EXPECT_GT(StrCompareNoCase("a", nullptr), 0);
    // Letters fold to upper case: the signs between them and the lower letters sort after them.
    EXPECT_GT(StrCompareNoCase("_", "a"), 0);
    EXPECT_LT(StrCompareNoCase("[", "{"), 0);
    // Other bytes compare as unsigned, unchanged.
    EXPECT_GT(StrCompareNoCase("\xC3\xA9", "z"), 0);
    EXPECT_LT(StrCompareNoCase("\xC3\x89", "\xC3\xA9"), 0);
}

TEST(Compare, NoCaseEqualityAndPrefix)
{
    struct Case {
        const char *a, *b;
        bool equal, startsWith;
    };
    const Case cases[] = {
        {"", "", true, true}, {"HvkHttp://x", "hvkhttp://", false, true},
        {"hvk", "hvkhttp", false, false}, // a prefix longer than the text
        {".HVK", ".hvk", true, true},
        {"a[", "A{", false, false},               // only letters fold: '[' and '{' differ by the case bit
        {"\xc9t\xe9", "\xe9t\xc9", false, false}, // bytes above ASCII are compared as they are
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(StartsWithNoCase(c.a, c.b), c.startsWith) << c.a << " / " << c.b;
    }
}

TEST(Compare, SortIsStableAndIgnoresCase)
{
    // Alpha stays before alpha and beta before BETA, as in the input, because names equal without
    // case keep their order.
    std::vector<std::string> v = {"beta", "Alpha", "alpha", "BETA", "gamma"};
    SortStringArrayNoCase(v);
    EXPECT_EQ((std::vector<std::string> {"Alpha", "alpha", "beta", "BETA", "gamma"}), v);
}

TEST(ScriptString, EscapesQuotesLineEndsAndScriptBreakers)
{
    EXPECT_EQ("It\\'s\\r\\n", EscapeScriptString("It's\r\n"));
    EXPECT_EQ("say \\\"hi\\\" \\\\", EscapeScriptString("say \"hi\" \\"));
    // The < is written as \x3C so that the text cannot close the script element it stands in.
    // U+2028, E2 80 A8 in UTF-8, is escaped in the next check because JavaScript counts it as a
    // line terminator.
    EXPECT_EQ("\\x3C/script>", EscapeScriptString("</script>"));
    EXPECT_EQ("a\\x09b\\u2028", EscapeScriptString("a\tb\xE2\x80\xA8"));
    EXPECT_EQ("caf\xC3\xA9", EscapeScriptString("caf\xC3\xA9"));
}

// ---- hex dumps ---------------------------------------------------------------------------

TEST(HexDump, ExampleLines)
{
    const unsigned char abc[] = {0x41, 0x42, 0x43, 0x44};
    // The third argument is the number of four-byte groups in a line. A short group is padded with
    // spaces, so the text column starts at the same place for 3 and 4 bytes.
    EXPECT_EQ("0000: 414243   ABC\r\n", CSTLHelper::HexDump(abc, 3, 1, 65536));
    EXPECT_EQ("0000: 41424344 ABCD\r\n", CSTLHelper::HexDump(abc, 4, 1, 65536));
    EXPECT_EQ("<NULL>", CSTLHelper::HexDump(nullptr, 4, 5, 65536));
    EXPECT_EQ("<Size=0>", CSTLHelper::HexDump(abc, 0, 5, 65536));
    EXPECT_EQ("<Size=-5>", CSTLHelper::HexDump(abc, -5, 5, 65536));
}

TEST(HexDump, FullLinesAndTheMaximum)
{
    std::vector<unsigned char> data(70000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7);
    const std::string cut = CSTLHelper::HexDump(data.data(), 70000, 5, 65536);
    // 65536 bytes make 3276 full lines of 20 and one of 16. A full line takes 9*5 for hex, 6 for
    // the offset, 20 for the text and 2 for the line end, 73 in all; the last is 4 shorter since
    // only its text column shrinks.
    EXPECT_EQ(3277u * 73 - (73 - (9 * 5 + 6 + 16 + 2)), cut.size());
    const std::string all = CSTLHelper::HexDump(data.data(), 70000, 5, 100000);
    EXPECT_EQ(3500u * 73, all.size());
    // This line starts at byte 65540, hex 10004; the offset shows just its last four digits.
    EXPECT_EQ("0004:", all.substr((65540 / 20) * 73, 5));
    // Non-printable bytes show as '.'.
    const unsigned char mixed[] = {0x00, 0x7F, 0x20, 0x7E};
    EXPECT_EQ("0000: 007F207E .. ~\r\n", CSTLHelper::HexDump(mixed, 4, 1, 16));
}

TEST(HexDump, ToBufferSizeThenTextMatchesHexDump)
{
    const char data[] = "The quick brown fox jumps over the lazy dog";
    const int len = static_cast<int>(sizeof data - 1);
    EXPECT_EQ(0, CSTLHelper::HexDumpToBuffer(5, data, 0, nullptr, 0));
    // With a null buffer the call returns the size needed, counting the closing NUL; the second
    // call gets a buffer of that size and returns the same number.
    const int size = CSTLHelper::HexDumpToBuffer(5, data, len, nullptr, 0);
    std::vector<char> buf(static_cast<size_t>(size), 'x');
    EXPECT_EQ(size, CSTLHelper::HexDumpToBuffer(5, data, len, buf.data(), size));
    EXPECT_EQ(CSTLHelper::HexDump(data, len, 5, 65536), std::string(buf.data()));
    EXPECT_EQ(static_cast<size_t>(size - 1), std::strlen(buf.data()));

    char small[10];
    // A buffer too small still returns the full size. The text is cut to 9 characters and the NUL
    // takes the tenth byte.
    EXPECT_EQ(size, CSTLHelper::HexDumpToBuffer(5, data, len, small, sizeof small));
    EXPECT_STREQ("0000: 546", small);
}

} // namespace
