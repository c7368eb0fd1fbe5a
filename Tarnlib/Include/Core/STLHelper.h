// Text toolbox: code-page conversion, printf-style formatting, find and replace, case,
// comparison and hex dumps.
//
// Text in memory is UTF-8; code page 0 (the "ANSI" code page) is UTF-8 on this system and
// 1252 is windows-1252 for old stored data. Wide text is UTF-16 (std::u16string).
//
// Two forms of every conversion and format:
//  - the plain forms never fail outwardly: a failure gives a fixed internal-error text in
//    place of the result. Use them for log lines only.
//  - the Try forms return false (with a Win32 code) and leave no marker text behind. Anything
//    that writes a file, an XML chunk, a request or a setting uses these.
// Invalid UTF-8 is not a failure: each bad sequence becomes U+FFFD (or '?' in windows-1252),
// and characters a code page lacks become their best fit (windows-1252: the base letter of
// an accented Latin letter) or '?'.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Code pages understood by the conversions.
constexpr unsigned CP_ACP = 0;
constexpr unsigned CP_UTF8 = 65001;
constexpr unsigned CP_WINDOWS1252 = 1252;

// Texts put in place of a result that could not be produced.
constexpr const char* kConvWideErrFmt = "Internal error 3ILA833CC7DGSC7, code %u";
constexpr const char* kConvNarrowErrFmt = "Internal error X43EU9XYVOH0XM8, code %u";
constexpr const char* kFormatErrText = "<Internal error M336MB3NPEJFFG3>";
constexpr const char* kFormatErrTextW = "<Internal error IYI6NTK0TMC305Q>";

class CSTLHelper {
public:
    CSTLHelper() = delete;

    // Conversions. A null input counts as empty. Unknown code pages fail with 87.
    static std::u16string ToWide(const char* text, unsigned codePage, unsigned flags = 0);
    static std::string ToMultiByte(const char16_t* text, unsigned codePage, unsigned flags = 0);
    static bool TryToWide(std::string_view text, unsigned codePage, std::u16string& out, uint32_t* err = nullptr);
    static bool TryToMultiByte(std::u16string_view text, unsigned codePage, std::string& out, uint32_t* err = nullptr);

    // Formatting with printf rules (use %lld/%llu where old formats had %I64d/%I64u).
    static std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static std::string FormatV(const char* format, va_list args);
    static std::u16string FormatW(const wchar_t* format, ...);
    static std::u16string FormatVW(const wchar_t* format, va_list args);
    // Replaces target with the formatted text; returns a copy of it.
    static std::string FormatTo(std::string& target, const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Appends the formatted text to target; returns a copy of the whole target.
    static std::string AppendFormat(std::string& target, const char* format, ...) __attribute__((format(printf, 2, 3)));
    // False for a null or unusable format or a result that does not fit; out is then empty.
    static bool TryFormatV(std::string& out, const char* format, va_list args);

    // Position of the first occurrence of pattern at or after start, or -1.
    static int Find(const std::string& text, const char* pattern, int start = 0);
    // Replaces occurrences of pattern (inserted text is never searched again).
    static void Replace(std::string& text, const char* pattern, const char* replacement, bool firstOnly = false);
    // Upper-cases 'a'-'z' only.
    static void MakeUpper(std::string& text);

    // Hex dump: lines of 4*groups bytes ("%04X:" offset, groups of 8 hex digits, the bytes as
    // characters, CR LF). Null data gives "<NULL>", size <= 0 "<Size=%lli>".
    static std::string HexDump(const void* data, int64_t size, int groups, int maxBytes);
    // The same text into buf; returns the size of the whole text with its NUL (0 for len 0,
    // buffer untouched). With buf null or capacity 0 only the size is returned; a smaller
    // capacity gets the cut text, NUL-terminated.
    static int HexDumpToBuffer(int groups, const void* data, int len, char* buf, int capacity);
};

// Code-page conversions (plain forms: marker text on failure, for log lines only).
std::u16string MultiByteToWide(const char* text, unsigned codePage, unsigned flags = 0);
std::u16string Utf8ToWide(const char* text);
std::u16string Utf8ToWide(const std::string& text);
std::string WideToMultiByte(const char16_t* text, unsigned codePage, unsigned flags = 0);
std::string WideToMultiByte(std::u16string&& text, unsigned codePage, unsigned flags = 0);
std::string WideToMultiByte(const std::u16string& text, unsigned codePage, unsigned flags = 0);
// Narrow text is already narrow: returned unchanged.
std::string WideToMultiByte(const std::string& text, unsigned codePage, unsigned flags = 0);
std::string WideToUtf8(const char16_t* text);
std::string WideToUtf8(const std::u16string& text);
std::string AnsiToUtf8(const char* text);
std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToAnsi(const char* text);
std::string Utf8ToAnsi(const std::string& text);

// Checked forms for writers: false on failure, out then empty, err (when given) the code.
bool TryUtf8ToWide(std::string_view text, std::u16string& out, uint32_t* err = nullptr);
bool TryWideToUtf8(std::u16string_view text, std::string& out, uint32_t* err = nullptr);
bool TryAnsiToUtf8(std::string_view text, std::string& out, uint32_t* err = nullptr);
bool TryUtf8ToAnsi(std::string_view text, std::string& out, uint32_t* err = nullptr);
// windows-1252 bytes of old stored data to and from our UTF-8 text.
bool TryCp1252ToUtf8(std::string_view bytes, std::string& out, uint32_t* err = nullptr);
bool TryUtf8ToCp1252(std::string_view text, std::string& out, uint32_t* err = nullptr);
// The same for texts of a recording's head region: "" when the text cannot be converted.
std::string Cp1252ToUtf8OrEmpty(std::string_view bytes);
std::string Utf8ToCp1252OrEmpty(std::string_view text);

// printf-style formatting into a new string. A null format throws std::invalid_argument and
// a format the run time rejects std::runtime_error (programming errors, as with CString).
std::string FormatStr(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStrV(const char* format, va_list args);
// Checked form for writers: false (out empty) when the text cannot be produced.
bool TryFormatStr(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The string resource id is the format (see StringTable.h); an id the table lacks gives "".
std::string LoadStr(unsigned id, ...);
std::string LoadStrV(unsigned id, va_list args);

// The text without the white space (space, tab, CR, LF, FF, VT) at its two ends.
std::string TrimSpace(std::string_view text);
// The text without the white space at its end.
std::string TrimSpaceRight(std::string_view text);
// Case-insensitive three-way comparison (ASCII letters); null other counts as empty.
int StrCompareNoCase(const std::string& text, const char* other);
// Whether the two texts are equal, or the text begins with the prefix, ignoring the case of
// ASCII letters.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// Escapes '\\', quotes, CR and LF for a single-quoted script string literal.
std::string EscapeScriptString(const std::string& text);
// Stable case-insensitive ascending sort.
void SortStringArrayNoCase(std::vector<std::string>& items);
