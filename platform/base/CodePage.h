// Text encodings at the boundaries of the system. In memory all text is UTF-8; old stored
// formats hold windows-1252 ("ANSI") bytes, and some formats and protocols hold UTF-16.
// windows-1252 is converted with our own table, so results are exact and independent of the
// machine's locale: the five bytes windows-1252 leaves undefined map to the C1 controls of the
// same value (so they come back unchanged), and characters that windows-1252 lacks become a
// default byte.
#pragma once
#include <string>
#include <string_view>

namespace hvk::platform {

// Code page numbers as the stored formats name them. Ansi is the UTF-8 of the running system.
enum CodePage : unsigned {
    kCpAnsi = 0,
    kCpWindows1252 = 1252,
    kCpUtf16Le = 1200,
    kCpUtf8 = 65001,
};

// windows-1252 bytes to UTF-8. Never fails: every byte has a character.
std::string Cp1252ToUtf8(std::string_view in);

// UTF-8 to windows-1252. Characters without a windows-1252 byte become defaultChar, and
// usedDefault (when given) tells whether that happened. Returns false for malformed UTF-8
// (out then holds the text converted up to the fault).
bool Utf8ToCp1252(std::string_view in, std::string& out, char defaultChar = '?', bool* usedDefault = nullptr);

// UTF-8 to UTF-16 and back. Malformed input (bad UTF-8 sequences, lone surrogates) returns
// false; out then holds the text converted up to the fault.
bool Utf8ToUtf16(std::string_view in, std::u16string& out);
bool Utf16ToUtf8(std::u16string_view in, std::string& out);
// UTF-8 to UTF-16 that never fails: each malformed sequence becomes one U+FFFD.
std::u16string Utf8ToUtf16Lossy(std::string_view in);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view in);

// Appends the UTF-8 bytes of one code point (the caller passes a valid scalar value).
void AppendUtf8(std::string& out, char32_t cp);

} // namespace hvk::platform
