// The sound-alike word lists of a text, as find in files codes words: for each phonetic kind
// (1 MetaPhone, 2 SoundEx) the codes of the text's words in text order, each code once,
// joined by single blanks. Words of two characters or fewer and words without a usable code
// add nothing.
#pragma once
#include <string>

// Fills lists[0..count-1] with the lists of kinds[0..count-1]. Null arrays or count <= 0 do
// nothing; an empty text leaves the lists as they are.
void PhoneticWordList(const std::string& text, const unsigned* kinds, std::string* lists, int count);
