// A recording's models for the find dialog's tests (notes, bookmarks, a docket) and fakes of
// the window that shows the texts and of the dialog's message boxes.
#pragma once
#include "FindReplace.h"
#include "FindSession.h"
#include "HvkDockVal.h"
#include "WorkBook.h"
#include "WorkInfo.h"
#include "player/bookmarks/BookTestUtil.h"

#include <deque>
#include <string>
#include <vector>

// Supplies the find tests with models in memory and with fakes that record what the code under
// test asks for. FindModels places item num at num times kBps and returns the id of the new item,
// which ItemText takes to read a text back. FakeNoteView is reached through static functions with
// the view as their context, and it replaces text in its models, so these must be set before a
// replacement. FakeFindUi only notes the delays it is given, so a test has to carry the search on
// itself.
struct FindModels {
    CWorkBook wb;
    CWorkInfo notes;

    FindModels() { SetRate(wb); }
    uint32_t Bookmark(uint32_t num, const char* speaker, const char* note, const char* priv, uint32_t flags = 0)
    {
        CBookItem it = MakeItem(BK_BOOKMARK, num, int64_t(num) * kBps);
        it.Speaker = speaker;
        it.PublNote = note;
        it.PrivNote = priv;
        it.Flags = flags;
        return wb.AddItem(it);
    }
    uint32_t Item(uint32_t kind, uint32_t num, const char* note)
    {
        CBookItem it = MakeItem(kind, num, int64_t(num) * kBps);
        it.PublNote = note;
        return wb.AddItem(it);
    }
    uint32_t Docket(uint32_t num, const char* field0, const char* comment)
    {
        CHvkDockVal v(0);
        v.SetText(0, field0);
        v.m_str[kHvkDockNotes] = comment;
        CBookItem it = MakeItem(BK_DOCKET, num, int64_t(num) * kBps);
        // The whole docket becomes one text in the public note, laid out by the book's own
        // definition; ItemText parses it again to get at a field.
        it.PublNote = v.FormatText(&wb.DocketDef, false);
        return wb.AddItem(it);
    }
    std::string ItemText(uint32_t id, int part)
    {
        // The id must belong to an item of the book, because the result is dereferenced at once.
        const CBookItem it = *wb.FindItem(id);
        if (part == FP_SPEAKER)
            return it.Speaker;
        if (part == FP_PRIVNOTE)
            return it.PrivNote;
        // FP_DOCKFIELD + 1 reads m_str[1]; the comment is not counted that way and has its own
        // slot.
        if (part >= FP_DOCKFIELD) {
            CHvkDockVal v(0);
            v.ParseText(it.PublNote, 0);
            return v.m_str[part == FP_DOCKCOMMENT ? kHvkDockNotes : part - FP_DOCKFIELD];
        }
        return it.PublNote;
    }
};

// The window side: where the caret is, what is visible, and what was shown. A shown place is
// selected, so the caret reports its begin plus one; a replacement changes the models.
struct FakeNoteView {
    FindModels* models = nullptr;
    CFindPos caret {-1, FP_FILENOTES, -1, -1};
    int notesWnd = 1, bookWnd = 1, speakerShown = 1, privShown = 1;
    std::vector<FindShowPrm> shown;

    static void GetPos(CFindPos* out, void* ctx) { *out = static_cast<FakeNoteView*>(ctx)->caret; }
    // Gives two answers: wndShown is about the window that holds the part, the return value about
    // the part itself, and only the speaker and the private note can be hidden alone.
    static int IsShown(int part, int* wndShown, void* ctx)
    {
        auto* v = static_cast<FakeNoteView*>(ctx);
        *wndShown = part == FP_FILENOTES ? v->notesWnd : v->bookWnd;
        return part == FP_SPEAKER ? v->speakerShown : part == FP_PRIVNOTE ? v->privShown : 1;
    }
    static void Show(const FindShowPrm* prm, void* ctx)
    {
        auto* v = static_cast<FakeNoteView*>(ctx);
        v->shown.push_back(*prm);
        if (prm->bReplace)
            ReplaceAtFindPos(v->models->wb, &v->models->notes, prm->pos, prm->strText);
        // Depends on where the hit begins and not on the length of the new text: a hit at 8 leaves
        // the caret at 9.
        v->caret = CFindPos(prm->pos.idbm, prm->pos.field, prm->pos.pos1 + 1, -1);
    }
    FindCallbacks Callbacks() { return {&GetPos, &IsShown, &Show, this}; }
    CFindPos LastShown() const { return shown.empty() ? CFindPos() : shown.back().pos; }
};

struct FakeFindUi : IFindSessionUi {
    std::vector<std::string> messages;
    std::deque<int> answers; // button ids for the questions; empty: No
    std::vector<std::string> findHistory, replaceHistory;
    std::vector<int> delays;

    int ShowMessage(const std::string& text, unsigned) override
    {
        messages.push_back(text);
        // Each message uses up an answer while there are any, plain notices included, so a test
        // that queues answers must count them too.
        if (answers.empty())
            return 7;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    void AddHistory(bool replace, const std::string& text) override
    {
        (replace ? replaceHistory : findHistory).push_back(text);
    }
    void ScheduleContinue(int delayMs) override { delays.push_back(delayMs); }
};
