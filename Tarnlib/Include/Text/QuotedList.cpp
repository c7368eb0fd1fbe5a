/*
 * Doubles quote characters, halves them again, and cuts delimited text into tokens. SplitQuoted
 * copies no text: each token points into the caller's buffer, which must outlive it. A quoted
 * token keeps its doubled quotes in start and length, so its text still has to go through
 * QuoteUndouble with that length, while a simple one can be used as it stands.
 */
#include "QuotedList.h"

std::string QuoteDouble(const char* text, int64_t maxLength, char quote)
{
    std::string out;
    if (!text)
        return out;
    // The limit counts source characters, not output, and is tested before text[i] is read, so a
    // buffer without a NUL is fine when maxLength is given.
    for (int64_t i = 0; (maxLength < 0 || i < maxLength) && text[i]; ++i) {
        out += text[i];
        if (text[i] == quote)
            out += quote;
    }
    return out;
}

std::string QuoteUndouble(const char* text, int64_t length, char quote)
{
    std::string out;
    if (!text)
        return out;
    bool dropped = false;
    // With a length given, a NUL does not stop the loop and is copied like other characters.
    for (int64_t i = 0; length < 0 ? text[i] != '\0' : i < length; ++i) {
        const char c = text[i];
        if (c == quote) {
            if (!dropped) {
                dropped = true;
                continue;
            }
            dropped = false;
        }
        out += c;
    }
    return out;
}

uint32_t SplitQuoted(
    const char* text, char delim, char quote, uint32_t length, uint32_t maxCount, SplitQuotedToken* tokens)
{
    if (!text || length == 0 || text[0] == '\0')
        return 0;
    uint32_t count = 0;
    SplitQuotedToken* tok = nullptr;
    auto startToken = [&](const char* at) {
        // The count never passes maxCount; a null token array counts as full, so the caller gets
        // maxCount + 1.
        if (count >= maxCount || !tokens)
            return false;
        tok = &tokens[count++];
        *tok = SplitQuotedToken {};
        tok->start = at;
        return true;
    };
    if (!startToken(text))
        return maxCount + 1;

    bool inside = false;
    uint32_t i = 0;
    for (; i < length && text[i] != '\0'; ++i) {
        const char c = text[i];
        if (c == delim && !inside) {
            // A delimiter opens the next token at once, so "a," gives two tokens, the second
            // empty.
            if (!startToken(text + i + 1))
                return maxCount + 1;
            continue;
        }
        if (c == quote) {
            inside = !inside;
            if (tok->length == 0 && tok->quoteState == kQuoteNone) {
                tok->start = text + i + 1; // the opening quote
                tok->quoteState = kQuoteSimple;
                continue;
            }
            if (tok->length > 0 && tok->quoteState == kQuoteNone)
                tok->quoteState = kQuoteMalformed;
            // A quote closes the token only before a delimiter or the end; otherwise it counts as
            // content. In 'b''c' the second quote is followed by a third, both are counted, and
            // the length becomes 4 (b''c).
            const bool atEnd = i + 1 >= length || text[i + 1] == '\0' || text[i + 1] == delim;
            if (!inside && tok->quoteState != kQuoteMalformed && atEnd)
                continue; // the closing quote
            ++tok->length;
            tok->number = 0;
            if (tok->quoteState == kQuoteSimple)
                tok->quoteState = kQuoteDoubled;
            continue;
        }
        if (tok->quoteState >= kQuoteSimple && !inside)
            tok->quoteState = kQuoteMalformed; // text after the closing quote
        // The first character makes the token a number provisionally; a non-digit, a quote or an
        // overflow such as 4294967296 withdraws that for good.
        if (tok->length == 0)
            tok->number = 1;
        ++tok->length;
        if (c < '0' || c > '9') {
            tok->number = 0;
        } else if (tok->number) {
            const uint64_t v = uint64_t(tok->value) * 10 + uint64_t(c - '0');
            if (v > UINT32_MAX)
                tok->number = 0;
            else
                tok->value = static_cast<uint32_t>(v);
        }
    }
    if (inside)
        tok->quoteState = kQuoteMalformed;
    return count;
}
