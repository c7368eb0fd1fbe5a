/*
 * Connects the bookmark window's list and note pane to the main frame's messages and to the find
 * dialog. Messages add, refresh or scroll list rows, and a failed attachment removes its bookmark
 * again. For searching, GetFindPlace supplies the start position and ShowFindPlace shows a hit,
 * carrying out replacements in docket fields itself. The field shown last is remembered in
 * m_lastFindField, from which FindTextRect gets its rectangle.
 */
#include "AppBookPane.h"

#include "BookFrameHost.h"
#include "BookListPane.h"
#include "BookViewNote.h"
#include "FindReplace.h"
#include "Msg.h"
#include "WorkBook.h"
#include "WorkFile.h"

CAppBookPane::CAppBookPane(
    IBookWndHost& host, IBookFrameHost& frame, QWidget* owner, const QString& appTitle, const CAccelTable* accel)
    : CBookFrame(host, frame, owner, appTitle, accel), m_frameHost(frame)
{ }

// This body runs before the base class destructor, and m_frameHost is a reference, so the frame
// host must outlive the pane.
CAppBookPane::~CAppBookPane()
{
    // Nothing is selected once the list is gone.
    m_frameHost.SelectionChanged({});
}

void CAppBookPane::ReloadBooks()
{
    // The rows must be filled before scrolling, which needs them in place.
    List()->Fill();
    List()->AutoScroll();
}

void CAppBookPane::OnPaneMessage(int msg, intptr_t wParam, intptr_t lParam)
{
    switch (Msg(msg)) {
    case Msg::BookItemNew: List()->AddOrUpdateItem(uint32_t(wParam), lParam != 0); break;
    case Msg::BookScroll: List()->AutoScroll(); break;
    case Msg::BookUpdate:
    case Msg::WebEditBookList: List()->Refresh(false); break;
    // Here wParam is the bookmark's id and a nonzero lParam means the attachment was stored.
    case Msg::BookItemAttach:
        if (lParam) {
            List()->AddOrUpdateItem(uint32_t(wParam), false);
        } else if (CWorkBook* book = GetBook()) {
            // Storing the file failed: the item that was to carry it goes.
            const uint32_t id = uint32_t(wParam);
            // The bookmark leaves the model first; the list refresh then reads the book without
            // it.
            book->DeleteItems(&id, 1);
            List()->Refresh(false);
        }
        break;
    case Msg::ShowSpeaker: Note()->ShowSpeaker(wParam != 0); break;
    default: break;
    }
}

bool CAppBookPane::GetFindPlace(CFindPos* out) const
{
    if (!m_frameHost.WorkFile())
        return false;
    // A position in the note pane takes precedence over the list's start position, and one within
    // the notes is mapped to the docket where it applies.
    if (Note()->GetFindPos(out)) {
        MapNotesPosToDocket(m_frameHost.WorkFile()->book, out);
        return true;
    }
    *out = List()->GetFindStart();
    // An idbm of -1 means that the list has no row to start from.
    return out->idbm != -1;
}

QRect CAppBookPane::FindTextRect() const
{
    return Note()->FieldRect(m_lastFindField);
}

void CAppBookPane::ShowFindPlace(const FindShowPrm& prm)
{
    // If the list can't show the row, nothing else happens: no replacement is made and the last
    // field stays.
    if (!List()->ShowFindRow(prm.pos))
        return;
    m_lastFindField = prm.pos.field;
    // Fields in this range are edited in the note pane, which also does the replacing.
    if (prm.pos.field >= FP_SPEAKER && prm.pos.field <= FP_PRIVNOTE) {
        Note()->SelectFindPos(prm.pos, prm.bReplace, prm.strText);
        return;
    }
    // Docket fields are edited in the docket dialog: a replacement goes into the model.
    CWorkBook* book = GetBook();
    CFindPos shown = prm.pos;
    if (prm.bReplace && book && ReplaceAtFindPos(*book, nullptr, prm.pos, prm.strText)) {
        List()->UpdateNoteColumns(uint32_t(prm.pos.idbm));
        Note()->ShowItem(prm.pos.idbm);
        // The end moves to cover the new text: with pos1 at 4 and a replacement of 6 bytes, pos2
        // becomes 10.
        shown.pos2 = shown.pos1 + int32_t(prm.strText.size());
    }
    // The hit in a docket field is shown where that field stands in the docket's notes.
    if (book) {
        const CFindPos inNotes = DocketHitInNotes(*book, shown);
        if (inNotes.field == FP_NOTE) {
            m_lastFindField = FP_NOTE;
            Note()->SelectFindPos(inNotes, false, {});
        }
    }
}
