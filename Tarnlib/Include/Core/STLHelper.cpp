/*
 * Converts text between UTF-8, UTF-16 and windows-1252, formats it printf-style, and offers
 * searching, comparing, escaping and hex dumps. Conversions between two narrow encodings go
 * through UTF-16 by way of TryToWide and TryToMultiByte. The Try functions report failure by
 * result and error code, while the plain conversions and Format put an error text into the
 * returned string. The FormatStr and LoadStr functions throw instead. Case handling covers ASCII
 * letters only, so the bytes of multi-byte UTF-8 characters pass unchanged.
 */
#include "STLHelper.h"

#include "CodePage.h"
#include "FormatLocale.h"
#include "StringTable.h"
#include "TracePoint.h"
#include "Win32Error.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <limits>
#include <new>
#include <stdexcept>

using hvk::platform::kErrInvalidParameter;
using hvk::platform::kErrOutOfMemory;

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// CP_ACP counts as UTF-8 here, so converting between "Ansi" and UTF-8 changes nothing but
// ill-formed bytes, which become U+FFFD.
bool IsUtf8CodePage(unsigned cp)
{
    return cp == CP_ACP || cp == CP_UTF8;
}

// Overwrites the characters before clearing, because clear alone only resets the length and leaves
// the rest in the buffer.
template<class S> void Wipe(S& s)
{
    std::fill(s.begin(), s.end(), typename S::value_type {});
    s.clear();
}

// Code points from 0x10000 up need two units: for U+1F600 the remainder 0xF600 splits into 0x3D
// and 0x200, giving D83D DE00.
void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// UTF-8 to UTF-16; every maximal ill-formed subsequence becomes one U+FFFD, as the platform
// conversions of the system do.
void DecodeUtf8Lenient(std::string_view in, std::u16string& out)
{
    // Large enough without growing, since a UTF-8 byte yields at most one UTF-16 unit.
    out.reserve(in.size());
    size_t i = 0;
    const size_t n = in.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(in[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        size_t need;
        // These bounds apply to the first continuation byte only. The narrower ones below shut out
        // overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t cp;
        // C0 and C1 are missing because they could only start overlong forms of ASCII characters.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 1, cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 2, cp = b0 & 0x0F;
            if (b0 == 0xE0)
                lo = 0xA0;
            else if (b0 == 0xED)
                hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 3, cp = b0 & 0x07;
            if (b0 == 0xF0)
                lo = 0x90;
            else if (b0 == 0xF4)
                hi = 0x8F;
        } else {
            // A byte that cannot start a sequence is replaced alone, so decoding resumes with the
            // very next one.
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (size_t k = 0; k < need; ++k, ++j) {
            if (j >= n) {
                ok = false;
                break;
            }
            const auto b = static_cast<unsigned char>(in[j]);
            const unsigned char l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
            if (b < l || b > h) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the
            // euro sign.
            cp = (cp << 6) | (b & 0x3F);
        }
        if (!ok) {
            out.push_back(kReplacement);
            // For E2 82 41 this gives one U+FFFD and then a normal "A". As j is at least i + 1,
            // the loop moves on in each round.
            i = j; // resume at the byte that broke the sequence
            continue;
        }
        AppendUtf16(out, cp);
        i = j;
    }
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
void EncodeUtf8Lenient(std::u16string_view in, std::string& out)
{
    // Only a starting size; characters outside ASCII take more bytes than units, and the string
    // then grows.
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t c = in[i];
        // A high surrogate counts only with a low one directly behind it; the index test comes
        // first so that a high surrogate at the end is not paired with anything.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            // The low half has been used up as well, so it is skipped.
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        hvk::platform::AppendUtf8(out, c);
    }
}

// Best-fit letters for windows-1252 output: Latin Extended-A without its own byte becomes
// its base letter ('.' marks characters windows-1252 has, '?' those without a fit).
constexpr char kBestFitLatinExtA[] = "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??"
                                     "JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo..RrRrRrSsSsSs..TtTtTtUuUuUuUuUuUuWwYy.ZzZz..s";
// 128 letters and the terminator: one entry for each code from U+0100 to U+017F, so the index c -
// 0x100 stays inside the table.
static_assert(sizeof kBestFitLatinExtA == 129);

// U+010D has index 13 and becomes "c". Characters marked '.' or '?' stay as they are and are
// settled by the conversion to windows-1252 that follows.
void BestFitFor1252(std::u16string& text)
{
    for (char16_t& c : text) {
        if (c >= 0x100 && c < 0x180) {
            const char f = kBestFitLatinExtA[c - 0x100];
            if (f != '.' && f != '?')
                c = static_cast<unsigned char>(f);
        }
    }
}

// Formats the code as a narrow text and widens it character by character, which is correct only as
// long as the format text is plain ASCII.
std::u16string WideErrText(uint32_t code)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, kConvWideErrFmt, code);
    std::u16string s;
    for (const char* p = buf; *p; ++p)
        s.push_back(static_cast<unsigned char>(*p));
    return s;
}

std::string NarrowErrText(uint32_t code)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, kConvNarrowErrFmt, code);
    return buf;
}

// Length of the text without counting past a NUL (the platform counted up to the terminator).
std::string_view NarrowView(const char* text)
{
    return text ? std::string_view(text) : std::string_view();
}

std::u16string_view WideView(const char16_t* text)
{
    return text ? std::u16string_view(text) : std::u16string_view();
}

// Returns false in each case, so that a conversion can set the code and leave in one statement.
// err may be null, and it is written on failure only.
bool Fail(uint32_t* err, uint32_t code)
{
    if (err)
        *err = code;
    return false;
}

// Runs a conversion into out; running out of memory wipes out and reports kErrOutOfMemory.
template<class Out, class Convert> bool Guarded(Out& out, uint32_t* err, Convert&& convert)
{
    try {
        return convert();
    } catch (const std::bad_alloc&) {
        // Removes the half-converted text, so a failed call leaves out empty. A length error,
        // raised when a string would exceed its maximum size, is reported as the same shortage.
        Wipe(out);
        return Fail(err, kErrOutOfMemory);
    } catch (const std::length_error&) {
        Wipe(out);
        return Fail(err, kErrOutOfMemory);
    }
}

// Counts, then formats once; n < 0 for a format the run time rejects.
int CountV(const char* format, va_list args)
{
    CFormatLocaleScope loc;
    va_list copy;
    // vsnprintf uses up the list it is given. Working on a copy lets the caller pass the same args
    // to the writing pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    return n;
}

// Measures first and then writes into a string of exactly that size. out is cleared before the
// arguments are read, so none of them may point into it.
bool FormatInto(std::string& out, const char* format, va_list args)
{
    out.clear();
    if (!format)
        return false;
    // Kept open over both passes, so that counting and writing run under the same locale.
    CFormatLocaleScope loc;
    const int n = CountV(format, args);
    if (n < 0)
        return false;
    if (n == 0)
        return true;
    out.resize(static_cast<size_t>(n));
    va_list copy;
    va_copy(copy, args);
    // C++17 strings are contiguous and writable up to size() with the terminator after it.
    const int m = std::vsnprintf(out.data(), static_cast<size_t>(n) + 1, format, copy);
    va_end(copy);
    // The two passes can differ if an argument's text changes in between; the result is then
    // discarded rather than returned cut or with stray characters.
    if (m != n) {
        out.clear();
        return false;
    }
    return true;
}

} // namespace

// ---- conversions -------------------------------------------------------------------------

bool CSTLHelper::TryToWide(std::string_view text, unsigned codePage, std::u16string& out, uint32_t* err)
{
    HVK_TRACE();
    out.clear();
    // Empty input succeeds before the code page is looked at, so even an unsupported one is not
    // reported then.
    if (text.empty())
        return true;
    return Guarded(out, err, [&] {
        if (IsUtf8CodePage(codePage)) {
            DecodeUtf8Lenient(text, out);
            return true;
        }
        if (codePage == CP_WINDOWS1252) {
            // Takes the way through UTF-8, so both kinds of input end in the same decoder.
            std::string utf8 = hvk::platform::Cp1252ToUtf8(text);
            DecodeUtf8Lenient(utf8, out);
            Wipe(utf8);
            return true;
        }
        // Other code pages are refused, and out stays empty.
        return Fail(err, kErrInvalidParameter);
    });
}

bool CSTLHelper::TryToMultiByte(std::u16string_view text, unsigned codePage, std::string& out, uint32_t* err)
{
    HVK_TRACE();
    out.clear();
    if (text.empty())
        return true;
    return Guarded(out, err, [&] {
        if (IsUtf8CodePage(codePage)) {
            EncodeUtf8Lenient(text, out);
            return true;
        }
        if (codePage == CP_WINDOWS1252) {
            // Works on a copy because the input is only a view. The best fit has to run before the
            // conversion below, which would turn a letter such as U+010D into '?' instead of "c".
            std::u16string fitted(text);
            BestFitFor1252(fitted);
            std::string utf8;
            EncodeUtf8Lenient(fitted, utf8);
            Wipe(fitted);
            // The UTF-8 made here is well-formed, so only unmapped characters become '?'.
            hvk::platform::Utf8ToCp1252(utf8, out, '?');
            Wipe(utf8);
            return true;
        }
        return Fail(err, kErrInvalidParameter);
    });
}

// A failure comes back as an error text in place of the result, so a caller that must tell the two
// apart needs TryToWide. The text ends at its first NUL, null counts as empty, and the flags are
// ignored.
std::u16string CSTLHelper::ToWide(const char* text, unsigned codePage, unsigned)
{
    std::u16string out;
    uint32_t err = 0;
    if (!TryToWide(NarrowView(text), codePage, out, &err))
        return WideErrText(err);
    return out;
}

// The counterpart of ToWide with the same rules: error text as result, null as empty, flags
// ignored.
std::string CSTLHelper::ToMultiByte(const char16_t* text, unsigned codePage, unsigned)
{
    std::string out;
    uint32_t err = 0;
    if (!TryToMultiByte(WideView(text), codePage, out, &err))
        return NarrowErrText(err);
    return out;
}

std::u16string MultiByteToWide(const char* text, unsigned codePage, unsigned flags)
{
    return CSTLHelper::ToWide(text, codePage, flags);
}

std::u16string Utf8ToWide(const char* text)
{
    return MultiByteToWide(text, CP_UTF8, 0);
}

// Converts the full length of the string, embedded NULs included, whereas the pointer version
// stops at the first NUL.
std::u16string Utf8ToWide(const std::string& text)
{
    std::u16string out;
    uint32_t err = 0;
    if (!CSTLHelper::TryToWide(text, CP_UTF8, out, &err))
        return WideErrText(err);
    return out;
}

std::string WideToMultiByte(const char16_t* text, unsigned codePage, unsigned flags)
{
    return CSTLHelper::ToMultiByte(text, codePage, flags);
}

std::string WideToMultiByte(const std::u16string& text, unsigned codePage, unsigned)
{
    std::string out;
    uint32_t err = 0;
    if (!CSTLHelper::TryToMultiByte(text, codePage, out, &err))
        return NarrowErrText(err);
    return out;
}

// Moves the text into a local string, converts it and overwrites that local before returning. The
// cast selects the const overload, so the call does not come back here.
std::string WideToMultiByte(std::u16string&& text, unsigned codePage, unsigned flags)
{
    std::u16string consumed = std::move(text);
    std::string out = WideToMultiByte(static_cast<const std::u16string&>(consumed), codePage, flags);
    Wipe(consumed);
    return out;
}

// The text is narrow already and is returned as it is: no code page is applied and ill-formed
// bytes are not replaced.
std::string WideToMultiByte(const std::string& text, unsigned, unsigned)
{
    return text;
}

std::string WideToUtf8(const char16_t* text)
{
    return WideToMultiByte(text, CP_UTF8, 0);
}

std::string WideToUtf8(const std::u16string& text)
{
    return WideToMultiByte(text, CP_UTF8, 0);
}

// Two conversions in a row: should the first fail, its error text is converted like ordinary text
// and returned.
std::string AnsiToUtf8(const char* text)
{
    return WideToUtf8(MultiByteToWide(text, CP_ACP, 0));
}

std::string AnsiToUtf8(const std::string& text)
{
    std::string out;
    uint32_t err = 0;
    if (!TryAnsiToUtf8(text, out, &err))
        return NarrowErrText(err);
    return out;
}

std::string Utf8ToAnsi(const char* text)
{
    return WideToMultiByte(Utf8ToWide(text), CP_ACP, 0);
}

std::string Utf8ToAnsi(const std::string& text)
{
    std::string out;
    uint32_t err = 0;
    if (!TryUtf8ToAnsi(text, out, &err))
        return NarrowErrText(err);
    return out;
}

bool TryUtf8ToWide(std::string_view text, std::u16string& out, uint32_t* err)
{
    return CSTLHelper::TryToWide(text, CP_UTF8, out, err);
}

bool TryWideToUtf8(std::u16string_view text, std::string& out, uint32_t* err)
{
    return CSTLHelper::TryToMultiByte(text, CP_UTF8, out, err);
}

// out is cleared before text is read, so text must not be a view of out. If the first step fails,
// the second is not run and out stays empty.
static bool Via16(std::string_view text, unsigned from, unsigned to, std::string& out, uint32_t* err)
{
    out.clear();
    std::u16string wide;
    if (!CSTLHelper::TryToWide(text, from, wide, err))
        return false;
    const bool ok = CSTLHelper::TryToMultiByte(wide, to, out, err);
    // The intermediate copy is overwritten whether or not the second step succeeded.
    Wipe(wide);
    return ok;
}

bool TryAnsiToUtf8(std::string_view text, std::string& out, uint32_t* err)
{
    return Via16(text, CP_ACP, CP_UTF8, out, err);
}

bool TryUtf8ToAnsi(std::string_view text, std::string& out, uint32_t* err)
{
    return Via16(text, CP_UTF8, CP_ACP, out, err);
}

bool TryCp1252ToUtf8(std::string_view bytes, std::string& out, uint32_t* err)
{
    return Via16(bytes, CP_WINDOWS1252, CP_UTF8, out, err);
}

bool TryUtf8ToCp1252(std::string_view text, std::string& out, uint32_t* err)
{
    return Via16(text, CP_UTF8, CP_WINDOWS1252, out, err);
}

// An empty result can mean empty input or a failed conversion; use TryCp1252ToUtf8 where that
// matters.
std::string Cp1252ToUtf8OrEmpty(std::string_view bytes)
{
    std::string out;
    return TryCp1252ToUtf8(bytes, out) ? out : std::string();
}

std::string Utf8ToCp1252OrEmpty(std::string_view text)
{
    std::string out;
    return TryUtf8ToCp1252(text, out) ? out : std::string();
}

// ---- formatting --------------------------------------------------------------------------

std::string CSTLHelper::FormatV(const char* format, va_list args)
{
    HVK_TRACE();
    std::string out;
    if (!format)
        return out;
    try {
        // A rejected format or lack of memory gives the fixed error text, so a caller that only
        // logs needs no error handling. A null format gives an empty string instead.
        if (CountV(format, args) < 0 || !FormatInto(out, format, args))
            return kFormatErrText;
    } catch (const std::bad_alloc&) {
        return kFormatErrText;
    }
    return out;
}

// Reports failure by its result and leaves out empty then. As in FormatInto, the arguments must
// not point into out.
bool CSTLHelper::TryFormatV(std::string& out, const char* format, va_list args)
{
    try {
        return FormatInto(out, format, args);
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
}

std::string CSTLHelper::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string s = FormatV(format, args);
    va_end(args);
    return s;
}

std::u16string CSTLHelper::FormatVW(const wchar_t* format, va_list args)
{
    HVK_TRACE();
    if (!format)
        return {};
    CFormatLocaleScope loc;
    // swprintf has no counting mode: grow until the text fits, within a sane bound.
    std::wstring buf;
    // Doubles from 256 up to 2^24 characters: a text of 300 fails at 256 and fits at 512.
    // vswprintf returns a negative value both for a full buffer and for a bad format, so a bad
    // format runs through all 17 sizes before the error text is returned.
    for (size_t cap = 256; cap <= (size_t(1) << 24); cap *= 2) {
        try {
            buf.assign(cap, L'\0');
        } catch (const std::bad_alloc&) {
            break;
        }
        va_list copy;
        // Each attempt reads the arguments from the start, so each needs a fresh copy of the list.
        va_copy(copy, args);
        const int n = std::vswprintf(buf.data(), cap, format, copy);
        va_end(copy);
        if (n >= 0 && static_cast<size_t>(n) < cap) {
            std::u16string out;
            // Each wchar_t is taken as a whole code point, so one above 0xFFFF becomes a surrogate
            // pair.
            for (int i = 0; i < n; ++i)
                AppendUtf16(out, static_cast<char32_t>(buf[static_cast<size_t>(i)]));
            return out;
        }
    }
    std::u16string out;
    for (const char* p = kFormatErrTextW; *p; ++p)
        out.push_back(static_cast<unsigned char>(*p));
    return out;
}

std::u16string CSTLHelper::FormatW(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string s = FormatVW(format, args);
    va_end(args);
    return s;
}

std::string CSTLHelper::FormatTo(std::string& target, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The text is finished in a temporary before target changes, so an argument may point into
    // target itself.
    target = FormatV(format, args);
    va_end(args);
    return target;
}

std::string CSTLHelper::AppendFormat(std::string& target, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // On a format error the error text is appended, and the earlier content of target stays.
    target += FormatV(format, args);
    va_end(args);
    return target;
}

// Throws invalid_argument for a null format and runtime_error for a rejected one, unlike FormatV,
// which returns a string in both cases.
std::string FormatStrV(const char* format, va_list args)
{
    if (!format)
        throw std::invalid_argument("FormatStr: null format");
    std::string out;
    if (!FormatInto(out, format, args))
        throw std::runtime_error("FormatStr: format rejected");
    return out;
}

std::string FormatStr(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string s;
    // va_end has to run before the function is left, so an exception is caught, the list closed
    // and the exception passed on.
    try {
        s = FormatStrV(format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return s;
}

bool TryFormatStr(std::string& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool ok = CSTLHelper::TryFormatV(out, format, args);
    va_end(args);
    return ok;
}

// An unknown id gives an empty string without an exception. The arguments must fit the
// placeholders of the stored text, which the compiler cannot check because the format is found at
// run time.
std::string LoadStrV(unsigned id, va_list args)
{
    const char* format = FindStr(id);
    if (!format)
        return {};
    return FormatStrV(format, args);
}

std::string LoadStr(unsigned id, ...)
{
    va_list args;
    va_start(args, id);
    std::string s;
    try {
        s = LoadStrV(id, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return s;
}

// ---- find, replace, case -----------------------------------------------------------------

int CSTLHelper::Find(const std::string& text, const char* pattern, int start)
{
    // Returns a byte offset or -1. An empty text or pattern is never found, and a negative start
    // counts as 0.
    HVK_TRACE();
    if (text.empty() || !pattern || !*pattern)
        return -1;
    if (start < 0)
        start = 0;
    if (static_cast<size_t>(start) >= text.size())
        return -1;
    const size_t pos = text.find(pattern, static_cast<size_t>(start));
    // The result is an int, so a match beyond its range is reported as not found rather than as a
    // wrapped number.
    if (pos == std::string::npos || pos > static_cast<size_t>(std::numeric_limits<int>::max()))
        return -1;
    return static_cast<int>(pos);
}

void CSTLHelper::Replace(std::string& text, const char* pattern, const char* replacement, bool firstOnly)
{
    HVK_TRACE();
    if (text.empty() || !pattern || !*pattern)
        return;
    const std::string_view pat(pattern);
    const std::string_view rep = replacement ? std::string_view(replacement) : std::string_view();
    // Changes are made in a copy, so pattern and replacement may point into text itself.
    std::string copy = text;
    size_t pos = 0;
    while ((pos = copy.find(pat, pos)) != std::string::npos) {
        copy.replace(pos, pat.size(), rep);
        if (firstOnly)
            break;
        // Steps over the inserted text, so replacing "a" by "aa" in "aba" ends with "aabaa"
        // instead of running forever. Text that only joins up through a removal is not matched
        // again: taking "ab" out of "aabb" leaves "ab".
        pos += rep.size();
    }
    text = std::move(copy);
}

void CSTLHelper::MakeUpper(std::string& text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

namespace {
constexpr const char* kWhiteSpace = " \t\r\n\f\v";
}

std::string TrimSpace(std::string_view text)
{
    const size_t b = text.find_first_not_of(kWhiteSpace);
    if (b == std::string_view::npos)
        return std::string();
    // A first non-blank character exists here, so the backward search finds one too. For "  ab "
    // the positions are 2 and 3, and the length is 2.
    return std::string(text.substr(b, text.find_last_not_of(kWhiteSpace) - b + 1));
}

std::string TrimSpaceRight(std::string_view text)
{
    const size_t e = text.find_last_not_of(kWhiteSpace);
    return e == std::string_view::npos ? std::string() : std::string(text.substr(0, e + 1));
}

int StrCompareNoCase(const std::string& text, const char* other)
{
    // Byte by byte with ASCII letters upper-cased on the way: no copy of either text (a sort of
    // many paths compares each many times).
    const std::string_view a = text;
    const std::string_view b = other ? std::string_view(other) : std::string_view();
    // Returns unsigned values, so bytes from 0x80 up sort after ASCII. Folding to upper case also
    // decides where '_' goes: behind the letters.
    auto upper = [](char c) { return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); };
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue; // the paths of one folder share a long beginning
        const unsigned char x = upper(a[i]), y = upper(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // Equal over the common length, so the shorter text comes first: "ab" before "ABC".
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

namespace {
char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

// With equal sizes, a matching prefix is the whole text.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

// The size test keeps the index inside text; an empty prefix matches any text.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (AsciiLower(text[i]) != AsciiLower(prefix[i]))
            return false;
    return true;
}

// Prepares text for use inside a quoted script string, with either kind of quote. Other UTF-8
// bytes are copied unchanged.
std::string EscapeScriptString(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because a negative char would pass the test for control characters below and
        // index the hex table wrongly.
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\\':
        case '\'':
        case '"':
            out += '\\';
            out += static_cast<char>(c);
            break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '<':
            // Keeps "</script>" in a note from ending an inline script.
            out += "\\x3C";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                // Two digits are written even for small values, as the \x escape needs exactly
                // two: byte 1 becomes \x01.
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80
                && (static_cast<unsigned char>(text[i + 2]) == 0xA8
                    || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                // U+2028 and U+2029 end a line inside older script engines' string literals.
                out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                // Skips the two remaining bytes of the character; the loop itself steps over the
                // first.
                i += 2;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

void SortStringArrayNoCase(std::vector<std::string>& items)
{
    if (items.size() < 2)
        return;
    // The stable sort keeps texts that differ only in case in their original order.
    std::stable_sort(items.begin(), items.end(),
        [](const std::string& a, const std::string& b) { return StrCompareNoCase(a, b.c_str()) < 0; });
}

// ---- hex dumps ---------------------------------------------------------------------------

std::string CSTLHelper::HexDump(const void* data, int64_t size, int groups, int maxBytes)
{
    HVK_TRACE();
    if (!data)
        return "<NULL>";
    if (size <= 0) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "<Size=%lli>", static_cast<long long>(size));
        return buf;
    }
    // A limit of zero or less gives an empty string, while a size of zero or less was answered
    // above with a note.
    const int64_t n64 = std::min<int64_t>(size, maxBytes);
    if (n64 <= 0)
        return {};
    const size_t n = static_cast<size_t>(n64);
    // At least one group, since perLine is a divisor below.
    const size_t g = static_cast<size_t>(std::clamp(groups, 1, 1024));
    const size_t perLine = 4 * g;
    // A line holds 5 characters of offset, 9 for each group (a blank and 8 digits), a blank, 4
    // characters for each group and CR LF. Four groups show 16 bytes in 60 characters.
    const size_t lineLen = 13 * g + 8;
    // Rounded up: 20 bytes at 16 a line need 2 lines.
    const size_t lines = (n + perLine - 1) / perLine;
    static const char kHex[] = "0123456789ABCDEF";
    const auto* bytes = static_cast<const unsigned char*>(data);

    // Filled with blanks, so the gaps between groups and the unused part of a short last line need
    // no writing.
    std::string out(lines * lineLen, ' ');
    size_t end = 0;
    for (size_t l = 0; l < lines; ++l) {
        char* line = out.data() + l * lineLen;
        const size_t ofs = l * perLine;
        char head[16];
        std::snprintf(head, sizeof head, "%08X", static_cast<unsigned>(ofs));
        // Only the low four digits are shown, so the offset starts again after FFFF: 0x12340
        // appears as 2340.
        std::memcpy(line, head + 4, 4);
        line[4] = ':';
        const size_t count = std::min(perLine, n - ofs);
        for (size_t i = 0; i < count; ++i) {
            const unsigned char b = bytes[ofs + i];
            // With four groups, byte 5 is the second byte of the second group and lands at 5 + 9 +
            // 1 + 2 = 17.
            char* hex = line + 5 + (i / 4) * 9 + 1 + (i % 4) * 2;
            hex[0] = kHex[b >> 4];
            hex[1] = kHex[b & 15];
            line[9 * g + 6 + i] = (b >= 0x20 && b <= 0x7E) ? static_cast<char>(b) : '.';
        }
        // The text column starts at the same place in each line, but the line end follows the last
        // character directly. The final resize cuts off the rest: 20 bytes in four groups use 108
        // of 120 characters.
        const size_t crlf = 9 * g + 6 + count;
        line[crlf] = '\r';
        line[crlf + 1] = '\n';
        end = l * lineLen + crlf + 2;
    }
    out.resize(end);
    return out;
}

// Returns the size needed including the terminator, even when buf is null or too small, so a first
// call with null tells how much to allocate. Without data the result is 0 and buf is left
// untouched.
int CSTLHelper::HexDumpToBuffer(int groups, const void* data, int len, char* buf, int capacity)
{
    HVK_TRACE();
    if (len <= 0 || !data)
        return 0;
    const std::string text = HexDump(data, len, groups, len);
    // Leaves room for the terminator, so the size plus one still fits an int.
    if (text.size() >= static_cast<size_t>(std::numeric_limits<int>::max()))
        return 0;
    const int size = static_cast<int>(text.size()) + 1;
    if (buf && capacity > 0) {
        const int n = std::min(capacity, size);
        std::memcpy(buf, text.c_str(), static_cast<size_t>(n));
        // A copy cut short by capacity is still terminated, at the cost of its last character.
        buf[n - 1] = '\0';
    }
    return size;
}
