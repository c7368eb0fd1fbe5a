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
// place is not one MayReplaceItem allows or its offsets do not lie in the text. A docket date
// field is searched as its digits "YYYYMMDD"; a replacement there that does not leave a date of
// the calendar is refused and the docket stays as it was.
bool ReplaceAtFindPos(CWorkBook& book, CWorkInfo* notes, const CFindPos& pos, const std::string& with);

// A place in a docket field or its comment as a place in the docket's notes text (field
// FP_NOTE, the offsets shifted by where the field stands there); the field -1 when the place
// is not in a docket's field or the field is not in the text.
CFindPos DocketHitInNotes(CWorkBook& book, const CFindPos& pos);
// The reverse for a search's start: a place in a docket's notes becomes the docket field it
// lies in and the offset there. Other places stay as they are.
void MapNotesPosToDocket(CWorkBook& book, CFindPos* pos);
