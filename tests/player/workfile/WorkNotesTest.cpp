// The notes and metadata models: record round trips, text forms, readers during loads.
#include "HvkFNote.h"
#include "HvkMeta.h"
#include "WorkInfo.h"
#include "WorkMeta.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// Names and values are paired by index, so both lists must have the same length.
WorkNotesData Notes(std::string text, std::vector<std::string> names, std::vector<std::string> values)
{
    return {std::move(text), std::move(names), std::move(values)};
}

// An entry without a value is left out, and one without a name shows its value alone. The "Notes:"
// heading stands before the free text only when entries precede it.
TEST(WorkInfo, NotesTextCases)
{
    struct Case {
        WorkNotesData d;
        const char* text;
    } cases[] = {
        {Notes("free", {}, {}), "free"},
        {Notes("", {"Judge", "Room"}, {"Smith", ""}), "Judge: Smith"},
        {Notes("", {"", "Room"}, {"alone", "4"}), "alone\r\nRoom: 4"},
        {Notes("n", {"A"}, {"1"}), "A: 1\r\nNotes:\r\nn"},
        {Notes("", {"A"}, {""}), ""},
    };
    for (const auto& c : cases) {
        CWorkInfo info;
        info.SetData(c.d);
        EXPECT_EQ(info.GetNotesText(), c.text) << c.text;
    }
}

// A place of the joined notes text is replaced in the entry or the free text that holds it.
TEST(WorkInfo, ReplaceInNotesTextCases)
{
    // The range is half-open and counts bytes of the joined text, line breaks included. In "Judge:
    // Smith\r\nRoom: 4" the label takes 0-6, so Smith is 7 to 12; the break takes 12 and 13, Room
    // starts at 14 and its value is 20 to 21.
    struct Case {
        WorkNotesData d;
        int begin, end;
        const char* with;
        bool done;
        const char* text;
    } cases[] = {
        {Notes("a b c", {}, {}), 2, 3, "xy", true, "a xy c"},
        {Notes("", {"Judge", "Room"}, {"Smith", "4"}), 7, 12, "Jones", true, "Judge: Jones\r\nRoom: 4"},
        // an entry whose value is removed leaves the text
        {Notes("", {"Judge", "Room"}, {"Smith", "4"}), 20, 21, "", true, "Judge: Smith"},
        {Notes("", {"", "Room"}, {"alone", "4"}), 0, 5, "together", true, "together\r\nRoom: 4"},
        {Notes("free", {"A"}, {"1"}), 14, 18, "FREE", true, "A: 1\r\nNotes:\r\nFREE"},
        // an empty value is not in the text: the next entry starts right after the first
        {Notes("", {"A", "B", "C"}, {"1", "", "3"}), 9, 10, "9", true, "A: 1\r\nC: 9"},
        // across a label or past the end: nothing changes
        {Notes("", {"Judge"}, {"Smith"}), 5, 9, "x", false, "Judge: Smith"},
        {Notes("free", {}, {}), 2, 9, "x", false, "free"},
    };
    for (const auto& c : cases) {
        CWorkInfo info;
        info.SetData(c.d);
        // Clears whatever loading the data left in the flag, so that the flag checked below tells
        // only about the replacement.
        info.ClearChanged();
        EXPECT_EQ(info.ReplaceInNotesText(c.begin, c.end, c.with), c.done) << c.text;
        EXPECT_EQ(info.GetNotesText(), c.text);
        EXPECT_EQ(info.IsChanged(), c.done);
    }
}

TEST(WorkInfo, ChangedOnlyOnRealChangeAndCopyText)
{
    CWorkInfo info;
    EXPECT_EQ(info.GetCopyText(), "");
    info.SetText("");
    EXPECT_FALSE(info.IsChanged());
    info.SetText("  x \r\n");
    EXPECT_TRUE(info.IsChanged());
    // The copy form trims the white space around the text, then adds a line break and one space;
    // empty notes give an empty string without that ending.
    EXPECT_EQ(info.GetCopyText(), "x\r\n ");
    info.ClearChanged();
    info.SetText("  x \r\n");
    EXPECT_FALSE(info.IsChanged());

    CWorkInfo other, empty;
    other.SetText("B");
    // With false the other text is appended after a blank line, or taken as it is when there is
    // nothing yet; with true it replaces what was there.
    empty.AddTextFrom(other, false);
    EXPECT_EQ(empty.GetText(), "B");
    empty.AddTextFrom(other, false);
    EXPECT_EQ(empty.GetText(), "B\r\n\r\nB");
    empty.AddTextFrom(other, true);
    EXPECT_EQ(empty.GetText(), "B");
}

TEST(WorkInfo, RecordRoundTripKeepsEntriesAndPassesChangedFlag)
{
    CHvkFNote rec;
    structHvkFNote in;
    in.strNote = "note";
    // The second entry has no value and would be missing from the joined text, but the record must
    // keep it, as it must keep the entry without a name.
    in.items = {{"a", "1"}, {"b", ""}, {"", "3"}};
    rec.Set(in);
    CWorkInfo info;
    info.LoadFNote(rec);
    EXPECT_FALSE(info.IsChanged());
    EXPECT_FALSE(info.IsEmpty());
    EXPECT_TRUE(info.HasEntries());

    CHvkFNote out;
    info.SaveFNote(&out);
    structHvkFNote got;
    out.GetWithFlag(&got);
    EXPECT_TRUE(got.IsEqual(in));
    EXPECT_FALSE(got.bChanged);

    // Loading left the flag clear and the first save passed that on; an edit must reach the saved
    // record as changed.
    info.SetText("other");
    info.SaveFNote(&out);
    out.GetWithFlag(&got);
    EXPECT_EQ(got.strNote, "other");
    EXPECT_TRUE(got.bChanged);
    info.SaveFNote(nullptr);
}

// The 26 bytes are 12 for LIST, its size and INFO, 8 for ICMT and its size, 5 for "abcd" with its
// terminating zero, and 1 to pad to an even length. The LIST size leaves out its own 8-byte head,
// giving 18, and the ICMT size leaves out the padding, giving 5.
TEST(WorkInfo, WavInfoChunkLayout)
{
    CWorkInfo info;
    // A null buffer asks just for the size; empty notes need no chunk at all.
    EXPECT_EQ(info.MakeWavInfoChunk(nullptr), 0u);
    info.SetText("abcd");
    ASSERT_EQ(info.MakeWavInfoChunk(nullptr), 26u);
    uint8_t buf[26];
    // Filled with a non-zero value so that the zeros expected at 24 and 25 must have been written
    // by the call.
    std::memset(buf, 0xEE, sizeof buf);
    ASSERT_EQ(info.MakeWavInfoChunk(buf), 26u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "LIST");
    EXPECT_EQ(buf[4], 18);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf + 8), 8), "INFOICMT");
    EXPECT_EQ(buf[16], 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf + 20), 4), "abcd");
    EXPECT_EQ(buf[24], 0);
    EXPECT_EQ(buf[25], 0);
}

TEST(WorkInfo, ReadersNeverSeeHalfReplacedNotes)
{
    // Declared before the notes object that is given its address, so it is destroyed after it.
    CWorkInfo::Lock models;
    CWorkInfo info;
    info.SetLock(&models);
    info.SetReadLock();
    std::atomic<bool> stop {false};
    std::thread writer([&] {
        CHvkFNote a, b;
        // The two records differ in both text and number of entries, so a mix of them, such as "y"
        // with two names, fails the check in the reading loop.
        SaveFNoteData(Notes("x", {"n1", "n2"}, {"v", "v"}), a);
        SaveFNoteData(Notes("y", {}, {}), b);
        for (int i = 0; i < 2000; ++i)
            info.LoadFNote(i & 1 ? a : b);
        stop = true;
    });
    while (!stop) {
        WorkNotesData d;
        info.GetData(d);
        ASSERT_EQ(d.names.size(), d.values.size());
        // Empty text is accepted too, since the reader may get in before the first load.
        ASSERT_TRUE(
            (d.strText == "x" && d.names.size() == 2) || (d.strText == "y" && d.names.empty()) || d.strText.empty());
    }
    writer.join();
}

TEST(WorkMeta, LoadSaveAndText)
{
    CWorkMeta meta;
    EXPECT_EQ(meta.GetInfoText(), "Not defined\r\n");
    // Without loaded metadata the count is not defined and adding to it does nothing; the 3 must
    // not turn up in the totals below.
    meta.AddExportCount(3);
    EXPECT_EQ(meta.GetExportCount(nullptr), 0);
    std::string fmt = "x";
    EXPECT_EQ(meta.GetFmtName(&fmt), 0);

    CHvkMeta rec;
    HvkFileProps p;
    p.strNameApp = "Rec";
    p.strUserLog = "clerk";
    p.strFileId = "ID1";
    p.nVerApp = 1205;
    p.nBuildApp = 44;
    p.nCntExp = 0;
    rec.SetProps(p);
    meta.LoadMeta(rec);
    // Starts at -1 to show that the 0 was written by the call: a count of zero is defined, unlike
    // the missing one above.
    int32_t cnt = -1;
    EXPECT_EQ(meta.GetExportCount(&cnt), 1);
    EXPECT_EQ(cnt, 0);
    const std::string text = meta.GetInfoText();
    // Version 1205 splits into 1205 / 100 = 12 and 1205 % 100 = 5, shown without a leading zero.
    EXPECT_NE(text.find("Program version: 12.5 (build 44)"), std::string::npos) << text;
    EXPECT_NE(text.find("File ID: ID1\r\n"), std::string::npos);

    meta.AddExportCount(2);
    meta.NewFileId();
    EXPECT_EQ(meta.strFileId.size(), 15u);
    CHvkMeta out;
    meta.SaveMeta(&out);
    HvkFileProps q;
    out.GetProps(&q);
    // The loaded 0 plus 2. The new file ID is saved as well, while the user name loaded from the
    // record passes through unchanged.
    EXPECT_EQ(q.nCntExp, 2);
    EXPECT_EQ(q.strFileId, meta.strFileId);
    EXPECT_EQ(q.strUserLog, "clerk");
}

} // namespace
