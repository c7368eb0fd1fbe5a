/*
 * Reduces a word to a letter and three digits, so that similar consonants compare as equal. Encode
 * keeps the letters A-Z, marks silent letters as dropped and closes the gaps, then turns the rest
 * into digits. Equal neighbours are merged before the zeros are removed, and this order matters: a
 * vowel between two equal digits keeps both.
 */
#include "SoundEx.h"

#include <cstring>

namespace {

constexpr size_t kSoundExMaxCopy = 127;
// Cannot clash with a kept letter, since s receives only A-Z.
constexpr char kDropped = '\0';

char DigitOf(char c)
{
    switch (c) {
    case 'B':
    case 'F':
    case 'P':
    case 'V': return '1';
    case 'C':
    case 'G':
    case 'J':
    case 'K':
    case 'Q':
    case 'S':
    case 'X':
    case 'Z': return '2';
    case 'D':
    case 'T': return '3';
    case 'L': return '4';
    case 'M':
    case 'N': return '5';
    case 'R': return '6';
    default: return '0'; // vowels, H, W and Y
    }
}

} // namespace

void CSoundEx::Encode(const char* word, char* code) const
{
    Encode(word, word ? std::strlen(word) : 0, code);
}

void CSoundEx::Encode(const char* word, size_t len, char* code) const
{
    if (!code)
        return;
    // Cleared first, so the early returns below leave an empty code.
    code[0] = '\0';
    if (!word)
        return;
    if (len > kSoundExMaxCopy)
        len = kSoundExMaxCopy;
    char s[kSoundExMaxCopy + 1];
    int n = 0;
    for (size_t i = 0; i < len; ++i) {
        char c = word[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c >= 'A' && c <= 'Z')
            s[n++] = c;
    }
    if (n == 0)
        return;
    auto at = [&](int i) { return i < n ? s[i] : kDropped; };
    if (s[0] == 'P' && (at(1) == 'S' || at(1) == 'F'))
        s[0] = kDropped;
    // Letters are only marked here, and each step passes the whole group. KNIGHT and NIGHT both
    // end as N300.
    for (int i = 0; i < n;) {
        const char c = s[i], c1 = at(i + 1), c2 = at(i + 2);
        if (c == 'D' && c1 == 'G') {
            s[i] = kDropped, i += 2;
        } else if (c == 'G' && c1 == 'H') {
            s[i] = kDropped, i += 2;
        } else if (c == 'K' && c1 == 'N') {
            s[i] = kDropped, i += 2;
        } else if (c == 'G' && c1 == 'N') {
            s[i] = kDropped, i += 2;
        } else if (c == 'M' && c1 == 'B') {
            s[i + 1] = kDropped, i += 2;
        } else if (c == 'P' && c1 == 'H') {
            s[i] = 'F', s[i + 1] = kDropped, i += 2;
        } else if (c == 'T' && c1 == 'C' && c2 == 'H') {
            s[i] = kDropped, i += 3;
        } else if (c == 'M' && c1 == 'P' && (c2 == 'S' || c2 == 'T' || c2 == 'Z')) {
            s[i + 1] = kDropped, i += 2;
        } else {
            i += 1;
        }
    }
    int m = 0;
    for (int i = 0; i < n; ++i)
        if (s[i] != kDropped)
            s[m++] = s[i];
    n = m;
    if (n == 0)
        return;
    // Taken after the simplification, so PHILIP starts with F and gives F410.
    const char first = s[0];
    char d[kSoundExMaxCopy + 1];
    for (int i = 0; i < n; ++i)
        d[i] = DigitOf(s[i]);
    // A leading H or W keeps its letter but never merges with the digit after it.
    if (first == 'H' || first == 'W')
        d[0] = '-';
    // The first letter's digit takes part: SCOTT becomes 2, 0, 3 and gives S300, while SUSAN gives
    // S250.
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (k == 0 || d[k - 1] != d[i])
            d[k++] = d[i];
    int out = 1;
    for (int i = 1; i < k; ++i)
        if (d[i] != '0')
            d[out++] = d[i];
    // Four characters: missing digits become 0, surplus ones are cut.
    const int width = m_nCodeLength - 1;
    code[0] = first;
    for (int i = 1; i < width; ++i)
        code[i] = i < out ? d[i] : '0';
    code[width] = '\0';
}
