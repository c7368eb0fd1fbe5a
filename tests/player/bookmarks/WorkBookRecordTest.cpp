/*
 * Checks the way between the library's book records and the model's items, in both directions.
 * Most tests load the same sample set with ReadBook, change or unlock the model where needed, and
 * look at what WriteBook or WriteBookItem puts into another set. The masks and flags decide which
 * kinds and which texts pass, and changedIds names the written items that were edited. The last
 * test reuses one model for several books and compares it with a fresh one.
 */
#include <gtest/gtest.h>

#include "BookTestUtil.h"
#include "HvkBook.h"

namespace {

// The id packs kind and number into one value, which the record stores as signed. The speaker is
// the same in each record, so tests can check that it survives without setting it.
CHvkBookMark Rec(uint32_t kind, uint32_t num, int64_t pos, const char* publ = "", const char* priv = "")
{
    CHvkBookMark r;
    r.nId = static_cast<int32_t>(MakeBookId(kind, num));
    r.nPos = pos;
    r.strPublNote = publ;
    r.strPrivNote = priv;
    r.strSpeaker = "Clerk";
    return r;
}

// One record of each of six kinds, with the fields special to that kind filled in. The numbers are
// out of order on purpose of the counter checks: the highest, 12, belongs to the third record and
// not to the last.
CHvkBook SampleSet()
{
    CHvkBook set;
    set.marks.push_back(Rec(BK_BOOKMARK, 3, 100, "pub", "priv"));
    set.marks.push_back(Rec(BK_START, 9, 0, "Start Recording"));
    CHvkBookMark seal = Rec(BK_SEAL_BEGIN, 12, 50, "Begin Seal Recording");
    seal.nDataPos = 777;
    set.marks.push_back(seal);
    CHvkBookMark att = Rec(BK_ATTACH, 4, 200, "file");
    att.dwFlags = 2;
    att.dwAttachFlags = 0;
    att.strAttachName = "a.pdf";
    att.nAttachSize = 99;
    set.marks.push_back(att);
    CHvkBookMark red = Rec(BK_REDACT_BEGIN, 5, 300, "names");
    red.nPlayMode = 4;
    red.cut.dwAudioMask = 3;
    red.cut.entries[2].bUse = true;
    red.cut.entries[2].nAreaMode = 1;
    red.cut.entries[2].intervals.push_back({-1.0, 2.5, 2, 1, {HvkDCutRect(500, 1, 2, 3, 4)}});
    set.marks.push_back(red);
    CHvkBookMark d = Rec(BK_DOCKET, 6, 0, "Docket No.: 1\r\n");
    d.nDockType = 1;
    set.marks.push_back(d);
    return set;
}

bool HasKind(const CHvkBook& set, uint32_t kind)
{
    for (const CHvkBookMark& m : set.marks)
        if (m.Kind() == kind)
            return true;
    return false;
}

} // namespace

TEST(WorkBookRecord, ReadWithAMaskKeepsTheNumbersOfWhatWasLoaded)
{
    CWorkBook wb;
    SetRate(wb);
    // The mask has a bit for each kind, and bit 0 lets only the bookmark through. The counter then
    // holds 3, the highest number loaded, and not one above it.
    wb.ReadBook(SampleSet(), 0x1);
    ASSERT_EQ(wb.GetCount(), 1);
    EXPECT_EQ(wb.NextNum, 3);
    EXPECT_EQ(wb.HasEvents, 0);

    // The second read replaces the contents: the bookmark is loaded again, yet the count is 6 and
    // not 7.
    wb.ReadBook(SampleSet(), 0xFFFFFFFFu);
    EXPECT_EQ(wb.GetCount(), 6);
    EXPECT_EQ(wb.NextNum, 12);
    EXPECT_EQ(wb.HasEvents, 1);
    EXPECT_EQ(wb.HasSealMarks, 1);
    EXPECT_EQ(wb.HasSealedAttach, 1);
    EXPECT_EQ(wb.GetSealMarksCopy().size(), 1u);
    CBookItem att;
    // The attachment is flagged as sealed, and a locked model holds back the contents of sealed
    // items, so it is unlocked before the name is read.
    wb.SetUnlocked(true);
    ASSERT_TRUE(wb.GetItem(MakeBookId(BK_ATTACH, 4), &att));
    EXPECT_EQ(att.AttachName, "a.pdf");
    EXPECT_EQ(att.AttachFlags, 0u);
    CBookItem bm;
    // The docket type and attachment name belong to other records of the set. Empty values here
    // show that nothing leaked from one item into another.
    wb.GetItem(MakeBookId(BK_BOOKMARK, 3), &bm);
    EXPECT_EQ(bm.DockType, 0);
    EXPECT_EQ(bm.AttachName, "");
}

TEST(WorkBookRecord, WriteFlagsSelectItemsAndTexts)
{
    CWorkBook wb;
    SetRate(wb);
    wb.ReadBook(SampleSet(), 0xFFFFFFFFu);
    wb.SetUnlocked(true);
    wb.SetItemNote(MakeBookId(BK_BOOKMARK, 3), "edited", false);

    CHvkBook none = SampleSet();
    CWorkBook noMarks;
    SetRate(noMarks);
    noMarks.AddItem(MakeItem(0, 1, 0));
    // With no flags the target must stay as it was. An implementation that clears the set before
    // it selects items would lose the six records already in it.
    noMarks.WriteBook(&none, 0);
    EXPECT_EQ(none.marks.size(), SampleSet().marks.size());

    CHvkBook sys;
    wb.WriteBook(&sys, CWorkBook::WB_SYSTEM);
    EXPECT_TRUE(HasKind(sys, BK_START));
    EXPECT_TRUE(HasKind(sys, BK_SEAL_BEGIN));
    EXPECT_TRUE(HasKind(sys, BK_REDACT_BEGIN));
    EXPECT_FALSE(HasKind(sys, BK_BOOKMARK) || HasKind(sys, BK_DOCKET) || HasKind(sys, BK_ATTACH));
    // The edited bookmark is not among the system items, so its id must not be reported either:
    // changedIds covers what was written, not what was changed in the model.
    EXPECT_TRUE(sys.changedIds.empty());

    CHvkBook pub;
    wb.WriteBook(&pub, CWorkBook::WB_USER_PUBL);
    ASSERT_TRUE(HasKind(pub, BK_BOOKMARK));
    // The public pass carries the edited note and the speaker but leaves the private note empty,
    // so private text does not reach a set meant for public notes.
    for (const CHvkBookMark& m : pub.marks)
        if (m.Kind() == BK_BOOKMARK) {
            EXPECT_EQ(m.strPublNote, "edited");
            EXPECT_EQ(m.strPrivNote, "");
            EXPECT_EQ(m.strSpeaker, "Clerk");
        }
    ASSERT_EQ(pub.changedIds.size(), 1u);
    EXPECT_EQ(pub.changedIds[0], MakeBookId(BK_BOOKMARK, 3));

    CHvkBook priv;
    // The private pass is the counterpart: the same bookmark is written with its public note
    // empty.
    wb.WriteBook(&priv, CWorkBook::WB_USER_PRIV);
    for (const CHvkBookMark& m : priv.marks)
        if (m.Kind() == BK_BOOKMARK) {
            EXPECT_EQ(m.strPublNote, "");
            EXPECT_EQ(m.strPrivNote, "priv");
        }
    EXPECT_FALSE(HasKind(priv, BK_START));
    EXPECT_TRUE(HasKind(priv, BK_SEAL_BEGIN)); // marks in step with the sealed data always go
}

TEST(WorkBookRecord, ReadWriteRoundTripKeepsEveryField)
{
    CWorkBook wb;
    SetRate(wb);
    const CHvkBook src = SampleSet();
    wb.ReadBook(src, 0xFFFFFFFFu);
    CHvkBook out;
    wb.WriteBook(&out, 0xFF);
    ASSERT_EQ(out.marks.size(), src.marks.size());
    for (const CHvkBookMark& s : src.marks) {
        // Records are matched by id, so the test does not depend on the order in which they are
        // written.
        const CHvkBookMark* o = nullptr;
        for (const CHvkBookMark& m : out.marks)
            if (m.nId == s.nId)
                o = &m;
        ASSERT_NE(o, nullptr) << s.nId;
        EXPECT_EQ(o->strPublNote, s.strPublNote);
        EXPECT_EQ(o->nPos, s.nPos);
        EXPECT_EQ(o->nDataPos, s.nDataPos);
        if (s.Kind() == BK_REDACT_BEGIN) {
            EXPECT_EQ(o->nPlayMode, 4);
            EXPECT_TRUE(o->cut == s.cut);
        }
        if (s.Kind() == BK_ATTACH) {
            // The flags read from dwFlags come back in dwAttachFlags. The sample has 2 in the
            // first and 0 in the second, which tells the two fields apart.
            EXPECT_EQ(o->dwAttachFlags, s.dwFlags);
        }
    }
}

TEST(WorkBookRecord, CutSetThroughTheLibraryFormAndBack)
{
    CBookItem a;
    a.Cuts.AudioMask = 5;
    a.Cuts.AudioFlag = 1;
    a.Cuts.ExtFlag = 1;
    a.Cuts.Entries[7].Use = true;
    a.Cuts.Entries[7].AreaMode = 0;
    a.Cuts.Entries[7].Width = 640;
    CBookInterval iv;
    iv.Val2 = 3.5;
    iv.AreaKind = 3;
    // Two rectangles with different numbers in each member would reveal a swapped member, a
    // changed order or a lost second entry.
    iv.Rects.push_back({123, 1, 2, 3, 4});
    iv.Rects.push_back({456, 5, 6, 7, 8});
    a.Cuts.Entries[7].Intervals.push_back(iv);
    CHvkDCutBase lib;
    a.CutsToRecord(lib);
    // The second item starts out fresh, so whatever matches the first one's settings must have
    // come through the library form.
    CBookItem b;
    b.CutsFromRecord(lib);
    EXPECT_TRUE(CBookItem::CutsEqual(a.Cuts, b.Cuts));
}

TEST(WorkBookRecord, OneRecordWithItsNewNote)
{
    CWorkBook wb;
    SetRate(wb);
    wb.ReadBook(SampleSet(), 0xFFFFFFFFu);
    CHvkBookMark r = Rec(BK_BOOKMARK, 3, 0, "from the web");
    CHvkBook set;
    // The record supplies the new public note, while the private note is filled in from the
    // model's item with the same id. The record's own private note is empty and must not erase
    // "priv".
    wb.WriteBookItem(&r, &set);
    ASSERT_EQ(set.marks.size(), 1u);
    EXPECT_EQ(set.marks[0].strPublNote, "from the web");
    EXPECT_EQ(set.marks[0].strPrivNote, "priv");
    ASSERT_EQ(set.changedIds.size(), 1u);

    CHvkBookMark d = Rec(BK_DOCKET, 40, 0, "Docket No.: 2\r\n");
    // No item with number 40 exists in the model, so the record is written as it is. The set still
    // holds the previous result, and a count of 1 shows that it is replaced and not extended.
    wb.WriteBookItem(&d, &set);
    ASSERT_EQ(set.marks.size(), 1u);
    EXPECT_EQ(set.marks[0].nId, d.nId);

    // The item keeps the id of the record instead of getting a new number, and it counts as
    // unchanged because it was not edited here.
    const uint32_t id = wb.AddRecordItem(&d);
    EXPECT_EQ(id, static_cast<uint32_t>(d.nId));
    CBookItem it;
    wb.GetItem(id, &it);
    EXPECT_EQ(it.Changed, 0);
}

// A model that reads book after book (as the search's one reader does) holds after each the
// items a fresh model reading that book holds: every member of every item, whatever item its
// place held before, the seal marks and the item counter.
TEST(WorkBookRecord, ABookReadAfterAnotherReadsAsInAFreshModel)
{
    CHvkBook plain;
    plain.marks = {Rec(BK_BOOKMARK, 1, 10, "first"), Rec(BK_DOCKET, 2, 20, "Docket No.: 2\r\n"),
        Rec(BK_BOOKMARK, 3, 30, "", "aside")};
    CHvkBook rich = SampleSet();
    rich.marks.push_back(Rec(BK_STOP, 10, 400, "Stop Recording"));
    const CHvkBook none;
    struct Case {
        const char* what;
        const CHvkBook* before;
        const CHvkBook* book;
    };
    // The pairs cover a list that shrinks from seven items to three, one that grows from three to
    // seven, one that empties, and one that is read again at the same size.
    const Case cases[] = {
        {"plain after rich", &rich, &plain},
        {"rich after plain", &plain, &rich},
        {"nothing after rich", &rich, &none},
        {"rich after rich", &rich, &rich},
    };
    for (const Case& c : cases) {
        CWorkBook reused, fresh;
        SetRate(reused);
        SetRate(fresh);
        reused.ReadBook(*c.before, 0xFFFFFFFFu);
        reused.ReadBook(*c.book, 0xFFFFFFFFu);
        fresh.ReadBook(*c.book, 0xFFFFFFFFu);
        const std::vector<CBookItem> got = reused.GetItemsCopy(), want = fresh.GetItemsCopy();
        ASSERT_EQ(got.size(), want.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            const CBookItem &g = got[i], &w = want[i];
            EXPECT_TRUE(g.IsEqual(&w)) << c.what << " item " << i;
            // These members are compared in addition to IsEqual, so the test does not depend on
            // which members that method looks at.
            EXPECT_EQ(g.Id, w.Id) << c.what << " item " << i;
            EXPECT_EQ(g.Color, w.Color) << c.what << " item " << i;
            EXPECT_EQ(g.AttachFlags, w.AttachFlags) << c.what << " item " << i;
            EXPECT_EQ(g.Cuts.Entries.IsMade(), w.Cuts.Entries.IsMade()) << c.what << " item " << i;
        }
        EXPECT_EQ(reused.GetSealMarksCopy().size(), fresh.GetSealMarksCopy().size()) << c.what;
        EXPECT_EQ(reused.GetItemCounter(), fresh.GetItemCounter()) << c.what;
    }
}
