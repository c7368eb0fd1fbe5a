// The find dialog's step: the next place where a text occurs in the open recording, which is
// searched as one cyclic document, the file notes first and the bookmark items after them.
#pragma once
#include "FindPos.h"

#include <string>

class CWorkBook;

// The parameters of one step: the text, the place after which to look and the place before
// which to stop, the phonetic algorithm (0-2) and whether case counts.
struct FindNextPrm {
    std::string strText;
    CFindPos posFrom;
    CFindPos posTo;
    int nPhonAlg = 0;
    int bMatchCase = 0;
};

// Looks for the text from prm->posFrom to prm->posTo, going round the end of the items to the
// file notes where the places ask for it. notes: the file notes as one text (null: none). The
// caller sets *out to (-1, 0, -1, -1) first; its part stays 0 when nothing was found.
void FindNextInFile(CWorkBook* book, const std::string* notes, const FindNextPrm* prm, CFindPos* out);
