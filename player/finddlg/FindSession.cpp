/*
 * Runs the find and replace passes as a small state machine over the open recording. Each button
 * action takes the caret's place from the window, runs FindNext from there, and shows the hit
 * through the callbacks. The hits shown are kept as a stack whose last entry is the current one;
 * comparing it with the caret tells whether a pass goes on, what Previous returns to, and whether
 * Replace may act. The values must be set before an action, and a replacement blocks the other
 * actions until ContinueReplace runs.
 */
#include "FindSession.h"

#include "FindReplace.h"
#include "STLHelper.h"
#include "StringTable.h"
#include "WorkBook.h"
#include "WorkFindNext.h"

#include <algorithm>
#include <climits>

namespace {
// Each row holds an id, the English and the French text. Both languages need the same number of
// %s: the two questions about hidden places take the name twice, the "cannot find" message takes
// the search text once.
const StrTableEntry kFindStrings[] = {
    {60305, "Bookmarks", "Signets"},
    {60467, "File Notes", "Notes du fichier"},
    {60501,
        "All unique text entries have been displayed.\r\nPress the \"Find next\" button to restart the search from "
        "the beginning.",
        "Toutes les occurrences ont été affichées.\r\nCliquez sur le bouton \"Suivant\" pour reprendre la recherche "
        "depuis le début."},
    {60502, "Cannot find the string \"%s\".", "Impossible de trouver la chaîne \"%s\"."},
    {60503, "Requested string has been found in a \"%s\" field that is currently hidden.\r\nDisplay \"%s\" field now?",
        "La chaîne recherchée a été trouvée dans un champ \"%s\" actuellement masqué.\r\nAfficher le champ \"%s\" "
        "maintenant ?"},
    {60504,
        "Requested string has been found in a \"%s\" window that is currently hidden.\r\nDisplay \"%s\" window "
        "now?",
        "La chaîne recherchée a été trouvée dans une fenêtre \"%s\" actuellement masquée.\r\nAfficher la fenêtre "
        "\"%s\" maintenant ?"},
    {60505, "Speaker", "Intervenant"},
    {60506, "Private", "Privé"},
};
const bool kRegistered = RegisterStringTable(kFindStrings, std::size(kFindStrings));

// Message box types and answers.
constexpr unsigned kBoxOkInfo = 0x40, kBoxYesNoInfo = 0x44;
constexpr int kIdYes = 6;
} // namespace

// The callbacks are copied, but the dialog is held by reference and must outlive the session.
CFindSession::CFindSession(int form, const FindCallbacks& callbacks, IFindSessionUi& ui)
    : m_nForm(form), m_cb(callbacks), m_ui(ui)
{
    (void)kRegistered;
}

void CFindSession::SetTarget(CWorkBook* book, CWorkInfo* notes)
{
    m_book = book;
    m_notes = notes;
    // A ContinueReplace still to come from the previous recording then returns at once instead of
    // searching the new one.
    m_bReplacePending = false;
    ResetFind();
}

void CFindSession::ResetFind()
{
    m_hits.clear();
    m_start = CFindPos();
    const bool can = m_book && !m_values.strFind.empty();
    // Replace is enabled before there is a hit because OnReplace then searches for one. Previous
    // needs shown hits, and there are none now.
    if (m_nForm == 1)
        m_bReplaceEnabled = can;
    else
        m_bPrevEnabled = false;
    m_bFindEnabled = can;
}

FindNextPrm CFindSession::StepPrm(const CFindPos& from, const CFindPos& to) const
{
    FindNextPrm prm;
    prm.strText = m_values.strFind;
    prm.posFrom = from;
    prm.posTo = to;
    prm.nPhonAlg = StepPhonAlg();
    prm.bMatchCase = m_values.bMatchCase;
    return prm;
}

CFindPos CFindSession::CaretPlace() const
{
    // The file notes' start is filled in beforehand as the place to use when the window has no
    // caret. Callers check getPos first.
    CFindPos p(-1, FP_FILENOTES, -1, -1);
    m_cb.getPos(&p, m_cb.context);
    return p;
}

// The window reports a selection's start plus 1, so a hit at 10 that is still selected gives a
// caret at 11. A bare caret at 10 does not count as being on the hit.
bool CFindSession::IsOnLastHit(const CFindPos& p) const
{
    if (m_hits.empty())
        return false;
    const CFindPos& h = m_hits.back();
    return h.idbm == p.idbm && h.field == p.field && h.pos1 + 1 == p.pos1;
}

void CFindSession::Show(const CFindPos& pos) const
{
    FindShowPrm prm;
    prm.pos = pos;
    m_cb.show(&prm, m_cb.context);
}

int CFindSession::AskHidden(unsigned msgId, unsigned nameId) const
{
    const std::string name = LoadStr(nameId);
    return m_ui.ShowMessage(LoadStr(msgId, name.c_str(), name.c_str()), kBoxYesNoInfo);
}

// The place where the other window's texts begin: the first item for a section other than 0, else
// id -1, which stands for the file notes. Dockets are told apart because their first part may
// differ.
CFindPos CFindSession::SkipWindow(int part) const
{
    const int s = m_areas.OtherWndFirstSect(part);
    const int32_t item = s != 0 && m_book->GetCount() > 0 ? int32_t(m_book->GetItemId(0)) : -1;
    const std::optional<CBookItem> it = item != -1 ? m_book->FindItem(uint32_t(item)) : std::nullopt;
    return CFindPos(item, CFindAreas::FirstPart(s, it && it->Kind() == BK_DOCKET), 0, -1);
}

CFindPos CFindSession::SkipSection(const CFindPos& hit) const
{
    bool wrapped = false;
    const int s = m_areas.NextSect(hit.field, &wrapped);
    int32_t item = hit.idbm;
    if (wrapped) {
        // The next item; after the last one the other window. (Every item counts, the last too.)
        const int next = m_book->GetIndex(uint32_t(hit.idbm)) + 1;
        // With five items, the one at index 4 gives next 5 and the search leaves for the other
        // window. A next of 0 or less, from an index that is negative, goes the same way.
        if (next <= 0 || next >= m_book->GetCount())
            return SkipWindow(hit.field);
        item = int32_t(m_book->GetItemId(next));
    }
    const std::optional<CBookItem> it = m_book->FindItem(uint32_t(item));
    return CFindPos(item, CFindAreas::FirstPart(s, it && it->Kind() == BK_DOCKET), 0, -1);
}

// Repeats the search until a hit can be shown, the user declines, or nothing is left. The result
// is kFound, kNotFound or kStop; kStop means a hit exists but stays hidden, and OnFindNext then
// says nothing.
int CFindSession::FindNext(const FindNextPrm& prmIn, CFindPos* out, int mayAsk)
{
    if (!m_book || !out || !HasCallbacks())
        return kNotFound;
    // SkipWindow and SkipSection walk the items by index, so the order must be settled before the
    // loop.
    m_book->SortItems();
    FindNextPrm prm = prmIn;
    // Only the step's copy gets the quotes; messages and history keep the text as typed. A text
    // that already holds a quote is passed on unchanged.
    if (m_nForm == 0 && m_values.bExact && prm.strText.find('"') == std::string::npos)
        prm.strText = "\"" + prm.strText + "\"";
    // Hits passed over without asking; one met again means the step went all the way round
    // over hidden places only.
    std::vector<CFindPos> skipped;
    CFindPos p = prm.posFrom;
    int res = kSearchOn;
    CFindPos hit;
    while (res == kSearchOn) {
        hit = CFindPos();
        FindNextPrm step = prm;
        step.posFrom = p;
        FindNextInFile(m_book, m_notes, &step, &hit);
        // Without the check for a repeated hit, a text found only in hidden places would keep the
        // loop going round forever.
        if (hit.field == FP_NONE || std::find(skipped.begin(), skipped.end(), hit) != skipped.end())
            return kNotFound;
        p = hit;
        FindAreaWnd* wnd = m_areas.WndOf(hit.field);
        FindAreaSect* sect = m_areas.SectOf(hit.field);
        if (!wnd || !sect)
            return kNotFound;
        int wndShown = 0;
        const int fieldShown = m_cb.isShown(hit.field, &wndShown, m_cb.context);
        if (!wndShown) {
            if (wnd->bAsk) {
                const bool yes = AskHidden(kMsgWndHidden, wnd->nameId) == kIdYes;
                // Agreeing turns the questions for both window and field back on, while declining
                // silences the window's question until the window is seen shown again.
                if (yes)
                    sect->bAsk = wnd->bAsk = 1;
                else
                    wnd->bAsk = 0;
                res = yes ? kFound : kStop;
            } else if (!mayAsk) {
                // The question was declined earlier: with mayAsk 0 the step ends here, otherwise
                // the search goes on past the whole window.
                res = kStop;
            } else {
                skipped.push_back(hit);
                p = SkipWindow(hit.field);
            }
            continue;
        }
        // The window is visible, so its question is armed again for the next time it is hidden.
        wnd->bAsk = 1;
        if (fieldShown) {
            sect->bAsk = 1;
            res = kFound;
        } else if (sect->bAsk) {
            const bool yes = AskHidden(kMsgFieldHidden, sect->nameId) == kIdYes;
            sect->bAsk = yes ? 1 : 0;
            res = yes ? kFound : kStop;
        } else if (!mayAsk) {
            res = kStop;
        } else {
            skipped.push_back(hit);
            // Only this section is passed over; other sections of the same item can still give a
            // hit.
            p = SkipSection(hit);
        }
    }
    if (res == kFound)
        *out = hit;
    return res;
}

// The reset waits for the next Find or Replace instead of happening with the end message, so that
// Previous can still go back through the hits.
void CFindSession::TakeRestart()
{
    if (!m_bRestart)
        return;
    ResetFind();
    m_bRestart = false;
}

void CFindSession::OnFindNext(const CFindPos* from)
{
    if (!m_cb.getPos || !m_cb.show || m_bReplacePending)
        return;
    // Must come before the start and the hits are read, or the finished pass would be continued.
    TakeRestart();
    const CFindPos p = from ? *from : CaretPlace();
    // A pass is new when none has started or the user has moved the caret off the last hit. Its
    // first step starts and ends at the caret, which takes it once round everything.
    const bool newPass = m_start.field == FP_NONE || (!m_hits.empty() && !IsOnLastHit(p));
    if (newPass)
        m_start = p;
    CFindPos hit;
    int res = FindNext(StepPrm(p, m_start), &hit, 1);
    // Example: the only hit is at 10 to 15 and the caret at 12. The second search covers the same
    // text from 0 to its end and finds it.
    if (newPass && res == kNotFound) {
        // The caret may sit inside the only hit: look through the whole text it is in.
        res = FindNext(
            StepPrm(CFindPos(m_start.idbm, m_start.field, 0, -1), CFindPos(m_start.idbm, m_start.field, INT_MAX, -1)),
            &hit, 1);
    }
    if (res == kNotFound) {
        // Earlier hits mean the pass is complete, not that the text is missing. The find form then
        // selects the last hit again.
        if (!m_hits.empty()) {
            m_bRestart = true;
            m_ui.ShowMessage(LoadStr(kMsgPassEnd), kBoxOkInfo);
            if (m_nForm == 0)
                Show(m_hits.back());
        } else {
            m_ui.ShowMessage(LoadStr(kMsgNotFound, m_values.strFind.c_str()), kBoxOkInfo);
        }
        return;
    }
    if (res == kFound)
        FoundHit(hit, newPass);
}

void CFindSession::FoundHit(const CFindPos& hit, bool newPass)
{
    // The pass is now bounded by its first hit rather than by the caret, so later steps end when
    // they come round to it.
    if (newPass)
        m_start = hit;
    m_ui.AddHistory(false, m_values.strFind);
    if (!m_values.strReplace.empty())
        m_ui.AddHistory(true, m_values.strReplace);
    const bool same = !m_hits.empty() && m_hits.back().idbm == hit.idbm && m_hits.back().field == hit.field
        && m_hits.back().pos1 == hit.pos1;
    // Pushing the same place twice would enable Previous with nothing different to go back to.
    if (!same)
        m_hits.push_back(hit);
    if (m_nForm == 0)
        m_bPrevEnabled = m_hits.size() > 1;
    else
        m_bReplaceEnabled = MayReplaceItem(*m_book, hit.idbm);
    // The book is not null here, because FindNext gives kFound only with a book.
    Show(hit);
}

// Goes back through the stack: the current hit is dropped if the caret is still on it, otherwise
// the last hit itself is shown again.
void CFindSession::OnPrevious()
{
    if (!m_cb.getPos || !m_cb.show || m_bReplacePending)
        return;
    const CFindPos p = CaretPlace();
    if (IsOnLastHit(p))
        m_hits.pop_back();
    CFindPos found;
    while (!m_hits.empty()) {
        const CFindPos h = m_hits.back();
        // Each earlier hit is searched for again at its old place, as the text may have changed
        // since. The range covers the longer of hit and search text: a hit at 10 to 13 with a
        // five-byte text is searched from 10 to 15. Hits that no longer turn up are dropped.
        const int len = std::max(h.pos2 - h.pos1, int(m_values.strFind.size()));
        found = CFindPos();
        if (FindNext(StepPrm(h, CFindPos(h.idbm, h.field, h.pos1 + len, -1)), &found, 0) == kFound)
            break;
        m_hits.pop_back();
    }
    if (m_hits.empty()) {
        m_bPrevEnabled = false;
        return;
    }
    // Going back cancels the restart, so the next Find goes on from the hit shown here.
    m_bRestart = false;
    Show(found);
    m_bPrevEnabled = m_hits.size() > 1;
}

void CFindSession::OnReplace()
{
    if (!m_book || !HasCallbacks() || m_bReplacePending)
        return;
    m_book->SortItems();
    TakeRestart();
    const CFindPos p = CaretPlace();
    // IsOnLastHit is false without hits, which makes the back() calls after it valid. When any
    // condition fails, the button only finds the next hit.
    if (m_start.field != FP_NONE && IsOnLastHit(p) && m_hits.back().field != FP_NONE
        && MayReplaceItem(*m_book, m_hits.back().idbm)) {
        FindShowPrm prm;
        prm.pos = m_hits.back();
        prm.strText = m_values.strReplace;
        prm.bReplace = 1;
        m_cb.show(&prm, m_cb.context);
        // The next step follows the pause, after the window has shown the new text.
        m_replaceFrom = p;
        // Find, Previous and Replace do nothing while this is set. The replaced hit stays last in
        // m_hits and the saved place is still one past its start, so the step after the pause
        // continues the pass instead of starting a new one.
        m_bReplacePending = true;
        m_ui.ScheduleContinue(m_values.nReplaceDelay);
        return;
    }
    OnFindNext(&p);
}

void CFindSession::ContinueReplace()
{
    if (!m_bReplacePending)
        return;
    // Cleared before the search, since OnFindNext returns at once while it is set.
    m_bReplacePending = false;
    const CFindPos p = m_replaceFrom;
    OnFindNext(&p);
}
