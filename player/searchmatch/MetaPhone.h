// Double Metaphone primary key of one word (Lawrence Philips' rules of 2000), with a key of up
// to key length - 1 characters. The word is a windows-1252 byte string; besides A-Z only the
// bytes 0xC7 (C cedilla) and 0xD1 (N tilde) code. Built on the stack for one word.
#pragma once
#include <cstddef>

class CMetaPhone {
public:
    // The key length is the size of the key buffer with its terminator: 5 to 13.
    explicit CMetaPhone(int keyLength);

    int GetKeyLength() const { return m_nKeyLength; }
    // Writes the zero-terminated key into `key` (GetKeyLength() bytes).
    void Encode(const char* word, char* key);
    void Encode(const char* word, size_t len, char* key);

private:
    void Add(const char* text);
    bool Full() const { return m_nKeyLen >= m_nKeyLength - 1; }

    char m_key[128];
    int m_nKeyLen = 0;
    int m_nKeyLength;
};
