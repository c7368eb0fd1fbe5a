// The words every hit of a search needs, as they stand in the bytes of a recording: the plain
// words of the search text (ASCII letters and digits, at least one letter) when the search is
// not phonetic. Texts are kept as they are typed (character data inside the notes and bookmark
// chunks), and a match folds only case, so a recording whose two chunks hold one of these words
// nowhere, in any case, holds no hit: the search passes it over without parsing it. Where the
// bytes may not show a text as the reader gives it (play-list tags the reader cuts out, also
// escaped, character references, control characters it drops, the windows-1252 form) the gate
// lets the recording through. The bytes are read in place, never copied.
#pragma once
#include "FFindPrm.h"

#include <string>
#include <string_view>
#include <vector>

class CTextGate {
public:
    CTextGate() = default;
    explicit CTextGate(const FFindPrm& prm);

    // Some word of the search can decide.
    bool IsActive() const { return !m_words.empty(); }
    // False only when a word is in neither body.
    bool MayHold(std::string_view notes, std::string_view marks) const;

private:
    std::vector<std::string> m_words; // lower case
};
