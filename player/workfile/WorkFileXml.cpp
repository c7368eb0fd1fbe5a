// XML texts of notes and bookmarks in the change-list form of the recording's version (what
// the recorder and the web access server take), and the text presence of the models.
#include "HvkBook.h"
#include "HvkFNote.h"
#include "KtbFile.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "WorkFile.h"

#include <limits>

namespace {

bool Failed(const char* site, const COneErrInfo& err)
{
    g_MessErr.SetFromOneErr(site, &err);
    return false;
}

} // namespace

// Works on the notes passed in, not on the model, and takes no model lock. A null out gives false
// with no error set.
bool CWorkFile::BuildNotesXml(const WorkNotesData& notes, std::string* out) const
{
    if (!out)
        return false;
    CHvkFNote rec;
    SaveFNoteData(notes, rec);
    structHvkFNote n;
    rec.Get(&n);
    // Set after SaveFNoteData, so the given notes go out as changed whether or not the model's
    // notes were edited.
    n.bChanged = true;
    out->clear();
    COneErrInfo err;
    if (!CHvkBase::BuildBmLst(hvk.GetVersion(), hvk.GetWaveFields(), nullptr, &n, *out, &err))
        return Failed("WF:BNX1", err);
    return true;
}

// Wraps the one bookmark in a set of its own, so the list holds no other bookmark and, with the
// null notes argument, no notes.
bool CWorkFile::BuildBookXml(const CHvkBookMark& item, std::string* out)
{
    if (!out)
        return false;
    CHvkBook set;
    book.WriteBookItem(&item, &set);
    out->clear();
    COneErrInfo err;
    if (!CHvkBase::BuildBmLst(hvk.GetVersion(), hvk.GetWaveFields(), &set, nullptr, *out, &err))
        return Failed("WF:BBX1", err);
    return true;
}

bool CWorkFile::BuildXml(std::string* out)
{
    if (!out)
        return false;
    COneErrInfo err;
    if (!hvk.BuildBmLst(*out, &err))
        return Failed("WF:BXM1", err);
    return true;
}

bool CWorkFile::ImportKtb(
    const std::string& path, bool replaceNotes, bool replaceBookmarks, bool toPrivate, CMessError* err)
{
    // A recording still in progress has no final end yet, so positions are not limited by it.
    const int64_t limit = bOnline ? std::numeric_limits<int64_t>::max() : int64_t(GetEndPos(true));
    return ImportKtbInto(path, info, book, replaceNotes, replaceBookmarks, toPrivate, limit, err) == 1;
}

void CWorkFile::GetTextPresence(BookTextPresence* out, bool selectedOnly)
{
    if (!out)
        return;
    book.GetTextPresence(out, selectedOnly);
    // The value is 1 when the notes are empty and 0 when there is text. Entries that have names
    // but no values count as empty.
    out->NotesWord = info.IsEmpty() ? 1 : 0;
}
