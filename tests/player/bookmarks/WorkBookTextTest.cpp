/*
 * Checks the text and XML that CWorkBook derives from its items: notes and first lines, list
 * entries, statistics, the seal map, item details and the elements written for an export. Each
 * test fills a small model, mostly with items from MakeItem, and compares the results with literal
 * strings or clock times. Start and stop events matter beyond their own text, because the clock
 * time of a bookmark is worked out from the recording clock and its position. Output variables are
 * often preset to a wrong value so that a result of zero or an empty string proves a write.
 */
#include <gtest/gtest.h>

#include "BookTestUtil.h"
#include "MessError.h"
#include "XMLBase.h"

TEST(WorkBookText, NotesAndFirstLines)
{
    CWorkBook wb;
    SetRate(wb);
    CBookItem it = MakeItem(0, 1, 0);
    it.PublNote = "\r\n\r\nfirst\r\nsecond";
    it.PrivNote = "private one\r\nmore";
    const uint32_t id = wb.AddItem(it);
    // The first line means the first one with text: the two empty lines at the start are skipped.
    // Asking for the full note returns it unchanged, empty lines included.
    EXPECT_EQ(wb.FormatItemEx(id, true), "first");
    EXPECT_EQ(wb.FormatItemEx(id, false), it.PublNote);
    // FormatItem reads the private note where FormatItemEx reads the public one.
    EXPECT_EQ(wb.FormatItem(id, true), "private one");
    // An unknown id gives an empty string, as does a null item in the static call below.
    EXPECT_EQ(wb.FormatItem(MakeBookId(0, 9), false), "");
    EXPECT_EQ(CWorkBook::PublNoteOf(nullptr, true), "");
}

// The one-line text of each kind, with and without the private-note fallback.
TEST(WorkBookText, ShortTextPerKind)
{
    CWorkBook wb;
    SetRate(wb);
    struct Case {
        uint32_t kind;
        const char* publ;
        const char* priv;
        // The flag of ShortTextOf works the other way round from this name: false allows the
        // private note and true shuts it out.
        const char* withPriv;
        const char* noPriv;
    };
    // A private note steps in only when the public one is empty, and just its first line is used.
    // Attachments and redactions get a fixed label in front of the note, but a note that already
    // equals the label, as in the End Redaction row, is not doubled.
    const Case cases[] = {
        {BK_BOOKMARK, "", "private\r\nmore", "private", ""},
        {BK_BOOKMARK, "public\r\nmore", "private", "public", "public"},
        {BK_ATTACH, "", "", "Attached File", "Attached File"},
        {BK_ATTACH, "contract", "", "Attached File: contract", "Attached File: contract"},
        {BK_REDACT_BEGIN, "names", "", "Begin Redaction: names", "Begin Redaction: names"},
        {BK_REDACT_END, "End Redaction", "", "End Redaction", "End Redaction"},
        {BK_START, "Start Recording", "", "Start Recording", "Start Recording"},
        {BK_SEAL_BEGIN, "Begin Seal Recording", "x", "Begin Seal Recording", "Begin Seal Recording"},
        {BK_UNUSED, "", "p", "p", ""},
    };
    uint32_t n = 1;
    for (const Case& c : cases) {
        // The items are never added to the model; ShortTextOf works from the item it is given.
        CBookItem it = MakeItem(c.kind, n++, 0);
        it.PublNote = c.publ;
        it.PrivNote = c.priv;
        EXPECT_EQ(wb.ShortTextOf(&it, false), c.withPriv) << c.kind << " " << c.publ;
        EXPECT_EQ(wb.ShortTextOf(&it, true), c.noPriv) << c.kind << " " << c.publ;
    }
    EXPECT_EQ(wb.ShortTextOf(nullptr, false), "");
}

TEST(WorkBookText, DocketShowsItsDisplayFormAndListEntryMarksIt)
{
    CWorkBook wb;
    SetRate(wb);
    CBookItem d = MakeItem(BK_DOCKET, 1, 0);
    d.PublNote = "Docket No.: 17\r\n";
    const uint32_t id = wb.AddItem(d);
    CBookListEntry e;
    ASSERT_TRUE(wb.GetListEntry(id, &e));
    // The three dots mark a docket entry in the list. The bookmark further down gets its text
    // without them.
    EXPECT_EQ(e.Text.substr(e.Text.size() - 3), "...");
    EXPECT_NE(e.Text.find("17"), std::string::npos);
    // A null output and an unknown id both fail with false, even though the first names an
    // existing item.
    EXPECT_FALSE(wb.GetListEntry(id, nullptr));
    EXPECT_FALSE(wb.GetListEntry(MakeBookId(0, 5), &e));

    CBookItem b = MakeItem(0, 2, int64_t(kBps * 12.34));
    b.PublNote = "plain";
    const uint32_t bid = wb.AddItem(b);
    ASSERT_TRUE(wb.GetListEntry(bid, &e));
    EXPECT_EQ(e.Text, "plain");
    EXPECT_DOUBLE_EQ(e.Seconds, 12.34);
}

TEST(WorkBookText, StatisticsAndRecordSpan)
{
    CWorkBook wb;
    SetRate(wb);
    wb.AddItem(MakeItem(BK_START, 1, 0, ClockAt(10, 0, 0)));
    wb.AddItem(MakeItem(BK_PAUSE, 2, kBps, ClockAt(10, 0, 1)));
    wb.AddItem(MakeItem(BK_RESUME, 3, kBps, ClockAt(10, 0, 5)));
    wb.AddItem(MakeItem(BK_STOP, 4, 2 * kBps, ClockAt(10, 0, 6)));
    CBookItem bm = MakeItem(0, 5, 0);
    bm.PublNote = "abc";
    bm.PrivNote = "de";
    wb.AddItem(bm);
    // The total counts all five items, while the resume and stop events have no figure of their
    // own. The notes "abc" and "de" give 3/2, counted in characters.
    EXPECT_EQ(wb.GetStatText(),
        "Total number of items: 5\r\nNumber of start/pause/mdet items: 1/1/0\r\nNumber of seal/mute items: "
        "0/0\r\nNumber of dockets(cases): 0\r\nNumber of manual items: 1\r\nNumber of chars in publ/priv notes: "
        "3/2\r\nNumber of attached files: 0\r\n");
    // Both start at 1, so neither clock time can be left over from before the call.
    BookTime first = 1, last = 1;
    wb.GetRecordSpan(&first, &last);
    EXPECT_EQ(first, ClockAt(10, 0, 0));
    EXPECT_EQ(last, ClockAt(10, 0, 6));

    // Here the stop comes before any start, in position and in time. No span can be formed, and
    // both outputs are set to 0 instead of keeping the values from the model above.
    CWorkBook odd;
    SetRate(odd);
    odd.AddItem(MakeItem(BK_STOP, 1, 0, ClockAt(9, 0, 0)));
    odd.AddItem(MakeItem(BK_START, 2, kBps, ClockAt(10, 0, 0)));
    odd.GetRecordSpan(&first, &last);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 0u);
}

TEST(WorkBookText, MarksXmlPerKind)
{
    CWorkBook wb;
    SetRate(wb);
    wb.AddItem(MakeItem(BK_START, 1, 0, ClockAt(10, 0, 0)));
    // 12.46 s and 12.56 s lie on either side of a rounding step: Pos becomes 12 for one and 13 for
    // the other, so it is rounded to whole seconds and not cut off.
    CBookItem b1 = MakeItem(0, 2, int64_t(kBps * 12.46));
    b1.PublNote = "pub";
    b1.Speaker = "Judge";
    wb.AddItem(b1);
    CBookItem b2 = MakeItem(0, 3, int64_t(kBps * 12.56));
    wb.AddItem(b2);
    CBookItem att = MakeItem(BK_ATTACH, 4, kBps * 20);
    // The star separates the file name from the name of its copy. They come out as ATTACHNAME and
    // ATTACHCOPY, the second only when noCopy is false.
    att.AttachName = "a.pdf*copy.pdf";
    // Larger than 32 bits on purpose: a size cut to 32 bits would come back as 2.
    att.AttachSize = 0x100000002ll;
    wb.AddItem(att);
    CBookItem mute = MakeItem(BK_MUTED, 5, kBps * 30);
    mute.PublNote = "Recording is muted";
    wb.AddItem(mute);

    for (bool noCopy : {false, true}) {
        // A new document for each pass, so elements of the first pass cannot add to the count of
        // five in the second.
        XMLBase xml;
        ASSERT_TRUE(xml.Create("Root"));
        mxml_node_t* mark = xml.AddElement(xml.GetRoot(), "mark");
        BookTime first = 0;
        CMessError err;
        ASSERT_TRUE(wb.WriteMarksXml(xml, mark, &first, &err, noCopy));
        EXPECT_EQ(first, ClockAt(10, 0, 0));
        std::vector<mxml_node_t*> bms;
        for (mxml_node_t* n = XMLBase::GetFirstChild(mark); n; n = XMLBase::GetNextSibling(mark, n))
            bms.push_back(n);
        // One child per item, in position order: start, two bookmarks, attachment, mute. The size
        // is asserted because the indexes below depend on it.
        ASSERT_EQ(bms.size(), 5u);
        int32_t v = 0;
        XMLBase::GetAttrInt(bms[1], "Pos", &v);
        EXPECT_EQ(v, 12); // 12.5 s
        XMLBase::GetAttrInt(bms[2], "Pos", &v);
        EXPECT_EQ(v, 13);
        XMLBase::GetAttrInt(bms[1], "Lcl", &v);
        // The bookmark was made without a time of its own, so this is the start event's 10:00:00
        // plus 12 seconds, stored as seconds since 1970.
        EXPECT_EQ(v, 946720812); // 2000-01-01 10:00:12 as stored
        std::string s;
        EXPECT_TRUE(xml.GetText(bms[1], "SPEAKER", s));
        EXPECT_EQ(s, "Judge");
        EXPECT_TRUE(xml.GetText(bms[1], "Note", s));
        EXPECT_EQ(s, "pub");
        EXPECT_TRUE(xml.GetText(bms[3], "ATTACHNAME", s));
        EXPECT_EQ(s, "a.pdf");
        EXPECT_EQ(xml.GetText(bms[3], "ATTACHCOPY", s), !noCopy);
        int64_t size = 0;
        EXPECT_TRUE(xml.GetInt64(bms[3], "ATTACHSIZE", &size));
        EXPECT_EQ(size, 0x100000002ll);
        XMLBase::GetAttrInt(bms[4], "Ro", &v);
        EXPECT_EQ(v, 1);
        // A read-only item carries its text in Show, while Note is present but empty.
        EXPECT_TRUE(xml.GetText(bms[4], "Show", s));
        EXPECT_EQ(s, "Recording is muted");
        EXPECT_TRUE(xml.GetText(bms[4], "Note", s));
        EXPECT_EQ(s, "");
        XMLBase::GetAttrInt(bms[4], "IDMARK", &v);
        // The mark of this kind has its top bit set, so reading it as a signed 32-bit value gives
        // a negative number.
        EXPECT_LT(v, 0);
    }

    CWorkBook empty;
    XMLBase xml;
    xml.Create("Root");
    BookTime first = 7;
    EXPECT_TRUE(empty.WriteMarksXml(xml, xml.GetRoot(), &first, nullptr, false));
    // With no items the call succeeds, adds no time and leaves the caller's value alone. It also
    // accepts a null error object.
    EXPECT_EQ(first, 7u);
}

TEST(WorkBookText, SealMapDump)
{
    CWorkBook wb;
    BookArea a;
    // The three arguments land in three separate columns: 10 - 40 is the plain range, 20 - 50 the
    // APos range and 30 - 60 the milliseconds.
    a.SetBegin(10, 20, 30);
    a.SetEnd(40, 50, 60);
    a.State = SAS_SEALED;
    BookArea b;
    // A state without a name must still give a line, with unkn_S_x in place of the word.
    b.State = 5;
    // No areas and a null pointer give just the title line.
    EXPECT_EQ(wb.SealMapText("strm2", nullptr, 0), "strm2:\r\n");
    const BookArea areas[] = {a, b};
    EXPECT_EQ(wb.SealMapText("t", areas, 2),
        "t:\r\n0. 10 - 40, seal  [APos 20 - 50][ms 30 - 60]\r\n1. 0 - 0, unkn_S_x  [APos 0 - 0][ms 0 - 0]\r\n");
}

TEST(WorkBookText, ItemInfoAndTextPresence)
{
    CWorkBook wb;
    SetRate(wb);
    BookTextPresence tp;
    wb.GetTextPresence(&tp, false);
    // These fields are negative: 1 means that something is absent, 0 that it was found.
    EXPECT_EQ(tp.NoItems, 1);

    wb.AddItem(MakeItem(BK_START, 1, 0, ClockAt(10, 0, 0)));
    wb.AddItem(MakeItem(BK_STOP, 2, 60 * kBps, ClockAt(10, 1, 0)));
    CBookItem b = MakeItem(0, 3, 30 * kBps);
    // Blanks only, so the presence check below treats the public note as missing, while
    // GetItemInfo still returns the two blanks as they are.
    b.PublNote = "  ";
    b.PrivNote = "private\r\nsecond";
    b.Speaker = "Judge";
    const uint32_t id = wb.AddItem(b);
    CBookItem r = MakeItem(0, 4, 0);
    r.Flags = BOOKF_RESTRICTION;
    const uint32_t rid = wb.AddItem(r);

    wb.GetTextPresence(&tp, false);
    EXPECT_EQ(tp.NoItems, 0);
    EXPECT_EQ(tp.NoEventsLoaded, 0);
    EXPECT_EQ(tp.NoRecEvents, 0);
    EXPECT_EQ(tp.NoSpeaker, 0);
    EXPECT_EQ(tp.NoPublNote, 1); // blanks only
    EXPECT_EQ(tp.NoPrivNote, 0);

    BookItemInfo info;
    ASSERT_TRUE(wb.GetItemInfo(id, &info, false, 0));
    EXPECT_EQ(info.Text, "  ");
    EXPECT_EQ(info.Text2, "private");
    EXPECT_EQ(info.Speaker, "Judge");
    EXPECT_FALSE(info.ClockText.empty());
    ASSERT_TRUE(wb.GetItemInfo(rid, &info, false, 0));
    // A restriction shows this word in place of a clock time.
    EXPECT_EQ(info.ClockText, "Restriction");
    EXPECT_FALSE(wb.GetItemInfo(MakeBookId(0, 77), &info, false, 0));
}

// What an export asks of the model: the items it adds at the ends of an exported piece, the
// file time of each kind of item and the "bm" writer's failure on an element it cannot make.
TEST(WorkBookText, ExportItemsTimesAndXmlFailure)
{
    CWorkBook wb;
    SetRate(wb);
    wb.AddItem(MakeItem(BK_START, 1, 0, ClockAt(10, 0, 0)));
    // The stamp is deliberately out of step with the position: 60 s after the start would be
    // 10:01, but the event says 11:00. This lets the checks below tell a stored stamp from a
    // computed time.
    wb.AddItem(MakeItem(BK_STOP, 2, 60 * kBps, ClockAt(11, 0, 0)));
    const BookTime stamp = ClockAt(9, 30, 0);
    const uint32_t start = wb.AddEventItem(5 * kBps, &stamp, 4, "start of piece");
    const uint32_t stop = wb.AddEventItem(9 * kBps, nullptr, 8, "end of piece");
    EXPECT_EQ(BookKindOf(start), uint32_t(BK_BOOKMARK));
    // The two added items take consecutive numbers, both as bookmarks.
    EXPECT_EQ(BookNumOf(stop), BookNumOf(start) + 1);
    // FindItem returns an optional, which is asserted before it is used because reading an empty
    // one is undefined.
    const std::optional<CBookItem> s = wb.FindItem(start);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Flags, 4u);
    EXPECT_EQ(s->PublNote, "start of piece");
    EXPECT_EQ(s->CrTimeUtc, stamp);
    EXPECT_EQ(wb.FindItem(stop)->Flags, 8u);

    // An event keeps its own stamp; a bookmark takes the clock time at its place, not the
    // time it was made.
    const CBookItem stopEvent = *wb.FindItem(MakeBookId(BK_STOP, 2));
    EXPECT_EQ(wb.GetItemTime(&stopEvent), ClockAt(11, 0, 0));
    // Position 5 s after the 10:00:00 start gives 10:00:05; the 9:30 creation stamp stays in
    // CrTimeUtc and plays no part.
    EXPECT_EQ(wb.GetItemTime(&*s), ClockAt(10, 0, 5));
    EXPECT_EQ(wb.GetItemTime(nullptr), 0u);
    BookTime recStart = 0, recEnd = 0;
    wb.GetRecTimes(&recStart, &recEnd);
    EXPECT_EQ(recStart, ClockAt(10, 0, 0));
    EXPECT_EQ(recEnd, ClockAt(11, 0, 0));

    XMLBase xml;
    ASSERT_TRUE(xml.Create("Root"));
    CMessError err;
    // With no parent element the writer cannot make its own, so it returns false and fills in the
    // error with a code and the point of failure.
    EXPECT_FALSE(wb.GetExpXml(xml, nullptr, &recStart, &err, false));
    EXPECT_EQ(err.GetCode(), 9u);
    EXPECT_NE(err.GetPoint().find("XP9IT8CWNB4PV5C"), std::string::npos) << err.GetPoint();
    // With a real parent the same model is written, and both the time output and the error object
    // may be null.
    EXPECT_TRUE(wb.GetExpXml(xml, xml.GetRoot(), nullptr, nullptr, true));

    // An item of the unused kind is written read-only with an empty note, its private note
    // left out of what it shows.
    CWorkBook spare;
    SetRate(spare);
    CBookItem unused = MakeItem(BK_UNUSED, 1, 0);
    unused.PrivNote = "private";
    spare.AddItem(unused);
    XMLBase one;
    ASSERT_TRUE(one.Create("Root"));
    ASSERT_TRUE(spare.GetExpXml(one, one.GetRoot(), nullptr, &err, false));
    mxml_node_t* bm = XMLBase::GetFirstChild(one.GetRoot());
    ASSERT_NE(bm, nullptr);
    int32_t ro = 0;
    XMLBase::GetAttrInt(bm, "Ro", &ro);
    EXPECT_EQ(ro, 1);
    // Preset so that an empty result shows that the Note element exists and was read.
    std::string note = "x";
    EXPECT_TRUE(one.GetText(bm, "Note", note));
    EXPECT_EQ(note, "");
    EXPECT_FALSE(one.GetText(bm, "Show", note)) << note;
}
