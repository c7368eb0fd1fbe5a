// Quoted lists: texts joined by a delimiter, each wrapped in a quote character with that
// character doubled inside it ('a','b''c'). The history of fixed notes is stored this way.
#pragma once
#include <cstdint>
#include <string>

// One token of SplitQuoted.
struct SplitQuotedToken {
    const char* start = nullptr; // past the opening quote of a quoted token
    uint32_t length = 0;         // the closing quote is not counted
    uint8_t number = 0;          // 1: all digits and the value fits 32 bits
    uint8_t quoteState = 0;      // see below
    uint32_t value = 0;          // the decimal value when number is 1
};

// Quote states of a token.
constexpr uint8_t kQuoteNone = 0;
constexpr uint8_t kQuoteSimple = 1;    // quoted, no quote character inside
constexpr uint8_t kQuoteDoubled = 2;   // quoted, doubled quotes inside
constexpr uint8_t kQuoteMalformed = 3; // stray quote, text after the closing quote, or open

// The text up to maxLength characters (-1: up to the NUL) with every quote character doubled.
std::string QuoteDouble(const char* text, int64_t maxLength, char quote);
// Doubled quote characters reduced to one; a lone one is dropped. length -1: up to the NUL.
std::string QuoteUndouble(const char* text, int64_t length, char quote);

// Cuts the text (length characters, or up to the NUL; pass UINT32_MAX for "up to the NUL")
// into at most maxCount tokens. Returns the number of tokens, or maxCount + 1 when there are
// more. Never fails: bad quoting shows only in the quote state.
uint32_t SplitQuoted(
    const char* text, char delim, char quote, uint32_t length, uint32_t maxCount, SplitQuotedToken* tokens);
