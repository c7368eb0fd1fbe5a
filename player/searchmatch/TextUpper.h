// Upper-casing of UTF-8 text for case-insensitive matching. Only mappings that keep a
// character's byte length are applied, so an offset found in the upper-cased text is the same
// offset in the original. Covers ASCII, Latin-1 (every windows-1252 letter among them), Latin
// Extended-A and the basic Greek and Cyrillic letters; other characters stay as they are.
#pragma once
#include <cstddef>
#include <string>

void UpperUtf8InPlace(char* text, size_t len);
inline void UpperUtf8InPlace(std::string& text)
{
    UpperUtf8InPlace(text.data(), text.size());
}
