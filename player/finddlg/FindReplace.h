// What may be replaced at a found place, and the replacement itself in the models: the text
// part of a bookmark item, a docket field or comment, or the file notes.
#pragma once
#include "FindPos.h"

#include <string>

class CWorkBook;
class CWorkInfo;

// Whether a hit in the item may be replaced: the file notes (an id the model does not know),
// a bookmark that is neither a restriction indication nor sealed, a docket or an attachment
// that is not sealed.
bool MayReplaceItem(CWorkBook& book, int32_t itemId);
// Replaces the bytes [pos.pos1, pos.pos2) of the place's text by the text. False when the
// place is not one MayReplaceItem allows, its offsets do not lie in the text, or it lies in a
// docket date field (its hit is in the date's digits, not in the stored text).
bool ReplaceAtFindPos(CWorkBook& book, CWorkInfo* notes, const CFindPos& pos, const std::string& with);
