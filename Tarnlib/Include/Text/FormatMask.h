// Format masks of docket fields: 'n' runs are digit runs, 'a' a letter, 'z' a letter or
// digit, anything else (upper-case N, A, Z too) a literal compared without case.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class FormatMaskKind : uint8_t { Digits, Letter, LetterOrDigit, Literal };

struct FormatMaskElem {
    FormatMaskKind kind;
    uint32_t length; // digit runs: the most digits; others 1
    const char* at;  // the mask character
};

// False (elems empty) for a null or empty mask.
bool CompileFormatMask(const char* mask, std::vector<FormatMaskElem>& elems);

// True when the whole text matches; normalised then holds the text in its normal form
// (digit runs padded with leading zeros, upper case). On a mismatch it holds what matched.
bool MatchFormatMask(const char* text, const char* mask, std::string* normalised = nullptr);
