/*
 * Holds a fixed table of two windows, their sections and the text parts of each, and finds the
 * place of a part by searching it. The lookups return pointers into the table, so callers can
 * change the ask flags there; the pointers are valid as long as the object. Stepping from section
 * to section uses the order in the table.
 */
#include "FindAreas.h"

#include "FindPos.h"

#include <algorithm>

namespace {
constexpr unsigned kIdsFileNotes = 60467, kIdsBookmarks = 60305, kIdsSpeaker = 60505, kIdsPrivate = 60506;

bool HasPart(const FindAreaSect& s, int part)
{
    return std::find(s.parts.begin(), s.parts.end(), part) != s.parts.end();
}
} // namespace

CFindAreas::CFindAreas()
{
    m_wnds[0] = {0, 1, {{0, 1, {FP_FILENOTES}, 0}}, kIdsFileNotes};
    FindAreaSect notes {2, 1, {}, 0};
    // Relies on the docket parts being consecutive numbers; a new one outside this range would
    // belong to no window.
    for (int p = FP_DOCKFIELD; p <= FP_DOCKCOMMENT; ++p)
        notes.parts.push_back(p);
    notes.parts.push_back(FP_NOTE);
    m_wnds[1] = {1, 1, {{1, 1, {FP_SPEAKER}, kIdsSpeaker}, notes, {3, 1, {FP_PRIVNOTE}, kIdsPrivate}}, kIdsBookmarks};
}

const FindAreaWnd* CFindAreas::WndOfPart(int part) const
{
    for (const FindAreaWnd& w : m_wnds)
        for (const FindAreaSect& s : w.sects)
            if (HasPart(s, part))
                return &w;
    return nullptr;
}

FindAreaWnd* CFindAreas::WndOf(int part)
{
    return const_cast<FindAreaWnd*>(WndOfPart(part));
}

FindAreaSect* CFindAreas::SectOf(int part)
{
    FindAreaWnd* w = WndOf(part);
    if (!w)
        return nullptr;
    for (FindAreaSect& s : w->sects)
        if (HasPart(s, part))
            return &s;
    return nullptr;
}

int CFindAreas::OtherWndFirstSect(int part) const
{
    const FindAreaWnd* w = WndOfPart(part);
    // A part found in no window also gives 0.
    return w && w->nId == 0 ? 1 : 0;
}

// From the speaker it gives 2 with wrapped false, from the private note 1 with wrapped true. The
// file notes are alone in their window, so they give 0, their own section, as wrapped. An unknown
// part gives 0 and wrapped as well.
int CFindAreas::NextSect(int part, bool* wrapped) const
{
    const FindAreaWnd* w = WndOfPart(part);
    if (wrapped)
        *wrapped = true;
    if (!w)
        return 0;
    for (size_t i = 0; i < w->sects.size(); ++i) {
        if (!HasPart(w->sects[i], part))
            continue;
        if (i + 1 < w->sects.size()) {
            if (wrapped)
                *wrapped = false;
            return w->sects[i + 1].nId;
        }
        break;
    }
    return w->sects.front().nId;
}

int CFindAreas::FirstPart(int sect, bool docket)
{
    switch (sect) {
    case 0: return FP_FILENOTES;
    case 1: return FP_SPEAKER;
    case 2: return docket ? FP_DOCKFIELD : FP_NOTE;
    default: return FP_PRIVNOTE;
    }
}
