// The item search of one recording: the speaker, note and private note of its bookmarks and
// the fields and comment of its dockets, matched against one general criterion and one
// criterion per docket field, optionally only for items of one day or a range of days.
#pragma once
#include <vector>

#include "BookItem.h"
#include "FFindRes.h"
#include "FindPos.h"
#include "MatchField.h"
#include "WinTime.h"

class CWorkBook;

constexpr int kBookFindFields = 12;

// The criteria and range of one search: criterion 0 is the free text, 1 + i the text of
// docket field i (0-9), 11 a spare criterion that never gets words.
struct BookFindPrm {
    CMatchField Fields[kBookFindFields];
    int nDateMode = 0; // 0 none, 1 the day of date 1, 2 from the day of date 1 to that of date 2
    hvk::platform::SYSTEMTIME stDate1 {};
    hvk::platform::SYSTEMTIME stDate2 {};
    CFindPos posFrom;
    CFindPos posTo;

    // 1 when every criterion has all its words found.
    int AllFound() const;
    // 1 when criteria 1 to 11 (the docket fields) have all their words found.
    int FieldsFound() const;
    void ResetFound();
};

// Searches the items from posFrom to posTo. -1 when the model or criteria are missing or the
// range is invalid (or no item passed the date window), 0 when nothing matched, 1 when a text
// matched or the criteria were satisfied from the start; the result gets the time of the range
// start's item and the first hit's place. The criteria's found flags tell whether everything
// was found. admitCheck: only items the model admits; stopFirst: stop at the first hit.
int FindInBook(CWorkBook* book, BookFindPrm* prm, int admitCheck, int stopFirst, int wholeWords, CFFindRes* res);
// The same over a copy of the model's items taken once (CWorkBook::GetItemsCopy), for callers
// that search one model several times.
int FindInBookItems(CWorkBook& book, const std::vector<CBookItem>& items, BookFindPrm& prm, int admitCheck,
    int stopFirst, int wholeWords, CFFindRes* res);
// The bookmark search as the light reader calls it.
inline int FFindSearchBook(
    CWorkBook* book, BookFindPrm* prm, int admitCheck, int stopFirst, int wholeWords, CFFindRes* res)
{
    return FindInBook(book, prm, admitCheck, stopFirst, wholeWords, res);
}

// Order of two places, -1, 0 or 1 (0 when either is missing): a place in the file notes
// (part 4) against an item place by their parts, two item places by item index, part and
// begin, two file-notes places by begin.
int CompareFindPos(CWorkBook* book, const CFindPos* a, const CFindPos* b);
// 1 for the kinds that are searched: bookmarks, dockets, attachments and redaction begins.
int IsSearchedItemKind(uint32_t id);
