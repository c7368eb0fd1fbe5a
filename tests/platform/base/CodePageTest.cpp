/*
 * Checks the text conversions between UTF-8, Windows-1252 and UTF-16, then the mapping from errno
 * to Win32 codes. The strict converters return false on malformed input, while the lossy one puts
 * in U+FFFD and carries on. The tests share no state, so their order does not matter.
 */
#include "CodePage.h"
#include "Win32Error.h"

#include <cerrno>
#include <gtest/gtest.h>

using namespace hvk::platform;

TEST(CodePage, Cp1252RoundTripsEveryByte)
{
    std::string all;
    // Starts at 1, so NUL is not covered; the range still takes in the five bytes Windows-1252
    // leaves unassigned, such as 0x81.
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const std::string utf8 = Cp1252ToUtf8(all);
    EXPECT_TRUE(IsValidUtf8(utf8));
    std::string back;
    // Starts true so the later check proves the call clears it.
    bool usedDefault = true;
    ASSERT_TRUE(Utf8ToCp1252(utf8, back, '?', &usedDefault));
    EXPECT_EQ(back, all);
    EXPECT_FALSE(usedDefault);
}

TEST(CodePage, Cp1252KnownCharacters)
{
    EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC"); // euro sign
    // The literal is split because \xDFe would be read as one hex escape.
    EXPECT_EQ(Cp1252ToUtf8("Stra\xDF"
                           "e"),
        "Stra\xC3\x9F"
        "e");
    std::string out;
    bool usedDefault = false;
    ASSERT_TRUE(Utf8ToCp1252("\xE2\x82\xAC \xE4\xB8\xAD", out, '?', &usedDefault)); // euro, CJK
    EXPECT_EQ(out, "\x80 ?");
    EXPECT_TRUE(usedDefault);
}

TEST(CodePage, MalformedUtf8IsRefused)
{
    std::string out;
    std::u16string wide;
    // In order: a cut-off sequence, an overlong NUL, an encoded surrogate, a five-byte form and a
    // stray continuation byte.
    for (const char* bad : {"\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF8\x88\x80\x80\x80", "a\x80"}) {
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
        EXPECT_FALSE(Utf8ToCp1252(bad, out)) << bad;
        EXPECT_FALSE(Utf8ToUtf16(bad, wide)) << bad;
    }
}

// The lossy form keeps the good text around each fault and marks the fault once.
TEST(CodePage, LossyUtf16ReplacesEachFaultOnce)
{
    struct Case {
        const char* in;
        std::u16string out;
    };
    const Case cases[] = {
        {"ok", u"ok"},
        {"a\xC3", u"a\uFFFD"},
        {"a\xC0\x80z", u"a\uFFFDz"},
        {"\xED\xA0\x80x", u"\uFFFDx"},
        {"\x80\x80 \xC3\xA9", u"\uFFFD \u00E9"},
        {"\xF0\x9F\x8E\xB5\xFF", u"\U0001F3B5\uFFFD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8ToUtf16Lossy(c.in), c.out) << c.in;
}

TEST(CodePage, Utf16SurrogatePairs)
{
    std::u16string wide;
    ASSERT_TRUE(Utf8ToUtf16("a\xF0\x9F\x8E\xB5", wide)); // U+1F3B5
    EXPECT_EQ(wide, (std::u16string {u'a', 0xD83C, 0xDFB5}));
    std::string back;
    ASSERT_TRUE(Utf16ToUtf8(wide, back));
    EXPECT_EQ(back, "a\xF0\x9F\x8E\xB5");
    // A high half alone, or a low half with no high before it, has no code point.
    EXPECT_FALSE(Utf16ToUtf8(std::u16string {0xD83C}, back));
    EXPECT_FALSE(Utf16ToUtf8(std::u16string {0xDFB5, u'a'}, back));
}

TEST(Win32Error, ErrnoMapping)
{
    EXPECT_EQ(Win32FromErrno(ENOENT), kErrFileNotFound);
    EXPECT_EQ(Win32FromErrno(EACCES), kErrAccessDenied);
    EXPECT_EQ(Win32FromErrno(ENOSPC), kErrDiskFull);
    EXPECT_EQ(Win32FromErrno(EEXIST), kErrFileExists);
    EXPECT_EQ(Win32FromErrno(12345), kErrGenFailure);
}
