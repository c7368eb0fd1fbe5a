// The find dialog's step over the open recording's notes model.
#pragma once
#include "FindNextInFile.h"
#include "WorkInfo.h"

#include <string>

// FindNextInFile with the file notes taken from the notes model (null: no file notes).
inline void FindNextInFile(CWorkBook* book, const CWorkInfo* notes, const FindNextPrm* prm, CFindPos* out)
{
    const std::string text = notes ? notes->GetNotesText() : std::string();
    FindNextInFile(book, notes ? &text : nullptr, prm, out);
}
