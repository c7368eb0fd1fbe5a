// Upper-casing of search texts in place: ASCII letters and the two-byte letters the matcher
// folds change, every other byte stays, wherever in the text a character falls (the text is
// taken eight ASCII bytes at a time where it can be).
#include "TextUpper.h"

#include <gtest/gtest.h>

#include <string>

TEST(TextUpper, EachCharacterAtEveryPlaceOfTheText)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a", "A"},
        {"z", "Z"},
        {"A", "A"},
        {"Z", "Z"},
        {"`", "`"},
        {"{", "{"},
        {"@", "@"},
        {"[", "["},
        {"\x7F", "\x7F"},
        {"\t", "\t"},
        {"0", "0"},
        {"\xC3\xA9", "\xC3\x89"},
        {"\xC3\xBF", "\xC5\xB8"},
        {"\xD0\xB6", "\xD0\x96"},
        {"\xC3\xB7", "\xC3\xB7"},
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"\x80", "\x80"},
    };
    for (const auto& c : cases)
        for (size_t at = 0; at < 17; ++at) {
            std::string text = std::string(at, 'm') + c.in + std::string(16, 'q');
            UpperUtf8InPlace(text);
            EXPECT_EQ(text, std::string(at, 'M') + c.out + std::string(16, 'Q')) << c.in << " at " << at;
        }
}
