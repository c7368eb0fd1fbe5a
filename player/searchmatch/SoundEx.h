// The Soundex-type code of one word: its first letter and three digits, after the letter
// groups that are written but not heard (DG, GH, KN, GN, MB, PH, TCH, MP before S/T/Z, a
// leading P before S or F) are simplified. The word is a windows-1252 byte string; only A-Z
// count. Built on the stack for one word.
#pragma once
#include <cstddef>

class CSoundEx {
public:
    CSoundEx() = default;

    // Size of the code buffer with its terminator.
    int GetCodeLength() const { return m_nCodeLength; }
    // Writes the zero-terminated code (empty when the word has no letter A-Z).
    void Encode(const char* word, char* code) const;
    void Encode(const char* word, size_t len, char* code) const;

private:
    int m_nCodeLength = 5;
};
