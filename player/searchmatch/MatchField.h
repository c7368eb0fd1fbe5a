// The words of one search criterion, matched against the texts of a recording: exactly (as a
// substring, optionally only as a whole word) or, with a phonetic algorithm, by equal codes of
// whole words. Found flags accumulate over the Match calls until ResetFound, so a criterion is
// satisfied when each of its words was found in any of the texts compared.
//
// Texts are UTF-8; offsets are byte offsets. Case-insensitive work upper-cases both sides
// (the words once in Parse, each compared part once per Match). Used by one thread at a time.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CMatchField {
public:
    // Phonetic algorithms.
    static constexpr int kPhonNone = 0;
    static constexpr int kPhonMetaPhone = 1;
    static constexpr int kPhonSoundEx = 2;

    struct MatchWord {
        std::string strText; // upper-cased unless the criterion matches case
        std::string strCode; // empty for phrases and words without a code
        int bFound = 0;
    };
    // A search word as handed to the index query.
    struct VarWord {
        std::string strText;
        std::string strCode;
    };
    // One word of a searched text; begin and end (exclusive) are -1 when it has no code.
    struct CVarWordPos {
        std::string strText;
        std::string strCode;
        int nBegin = -1;
        int nEnd = -1;
    };

    CMatchField() = default;

    // Replaces the words by those of the search text: quoted phrases first, then the other
    // words; repeated entries are dropped. All found flags are cleared.
    void Parse(int phonAlg, const char* text, int matchCase);
    // Looks for the words not found yet in [start, end) of the text (start < 0: 0; end used only
    // when 0 <= end < length). 1 when a word not found before matched. When both hit pointers
    // are given they receive the earliest hit (offsets in the whole text), or -1.
    int Match(std::string_view text, int start, int end, int wholeWords, int* hitBegin, int* hitEnd);
    int Match(const char* text, int start, int end, int wholeWords, int* hitBegin, int* hitEnd)
    {
        return Match(text ? std::string_view(text) : std::string_view(), start, end, wholeWords, hitBegin, hitEnd);
    }
    void ResetFound();
    void GetWords(std::vector<VarWord>* out) const;
    int GetCount() const { return static_cast<int>(Words.size()); }

    // Appends the words of the text with their codes and places; repeated words are dropped
    // (the first place is kept). A null output does nothing.
    static void SplitWords(const char* text, int phonAlg, std::vector<CVarWordPos>* out, int matchCase);
    // The phonetic code of a UTF-8 word, or an empty text: none for words of two bytes or fewer,
    // for an algorithm other than 1 and 2, and for words whose code says nothing.
    static std::string& GetPhoneticCode(std::string& out, unsigned phonAlg, const char* word);
    // The same into a buffer of at least kCodeBuf bytes; returns the code's length.
    static constexpr size_t kCodeBuf = 16;
    static size_t PhoneticCode(unsigned phonAlg, std::string_view word, char* out);

    static bool IsSeparator(unsigned char c);

    std::vector<MatchWord> Words;
    int AllFound = 1;
    int MatchCase = 0;
    int PhonAlg = 0;

private:
    std::string m_part;                // upper-cased copy of the compared part, reused
    std::vector<unsigned char> m_hit;  // per word: matched by the exact pass of this call
    std::vector<unsigned char> m_wait; // per word: still waiting for a phonetic match
};
