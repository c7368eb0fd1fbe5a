// Searching recordings written by the project's writer with the light reader: which hits a
// recording gives for the notes, its bookmarks and its dockets, in which order.
#include "WorkFileLite.h"

#include "HvkBook.h"
#include "HvkDock.h"
#include "HvkDockDef.h"
#include "HvkDockVal.h"
#include "HvkFNote.h"
#include "HvkMeta.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "player/workfile/WorkTestRecording.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Writes small recordings with CHvkBase, opens them with CWorkFileLite and compares the hits of a
// search with short text lines. The parameterized cases share two files, one with bookmarks and
// dockets and one with notes only, written once before the first case and removed after the last.
// The other tests write their own file, to look at the fields of a docket hit or to cut the file
// short. Times count in units of 100 ns.
constexpr uint64_t kDay0 = 125911584000000000ull; // 2000-01-01 00:00
constexpr uint64_t kHour = 36000000000ull;

CHvkBookMark Mark(uint32_t kind, uint32_t num, int64_t pos, std::string note = "")
{
    CHvkBookMark m;
    // The kind takes the top four bits of the number and the item number the lower 28, so kind 5
    // with number 3 gives 0x50000003.
    m.nId = int32_t((kind << 28) | num);
    m.nPos = pos;
    // Each item gets the same time, 9:00, so a later clock time in a hit must come from the item's
    // position.
    m.ftCrUtc = m.ftCrLoc = kDay0 + 9 * kHour;
    m.strPublNote = std::move(note);
    return m;
}

std::string DocketText(const char* caseNo, const char* comment)
{
    CHvkDockVal v(0);
    v.SetText(0, caseNo);
    v.m_str[kHvkDockNotes] = comment;
    return v.FormatText(nullptr, true);
}

std::string TempPath(const char* tag)
{
    // The process number keeps test programs that run at the same time from writing to the same
    // file, and the tag does so for the files of one run.
    return (
        std::filesystem::temp_directory_path() / ("lite-" + std::string(tag) + "-" + std::to_string(getpid()) + ".hvk"))
        .string();
}

// A recording of one session: a bookmark, a docket with a bookmark after it, two dockets in a
// row.
bool Write(const std::string& path, bool withItems)
{
    CHvkMeta meta = hvktest::PcmMeta(1);
    CHvkDockDef def;
    def.m_slots[0].strName = "Case";
    def.m_slots[1].strName = "Judge";
    CHvkDock dock;
    def.ToDock(&dock);
    COneErrInfo err;
    CHvkBase b;
    if (!b.WriteFile(path, 2100, meta, dock, nullptr, &err))
        return false;
    if (withItems) {
        CHvkBook book;
        // Items stand in the order of their positions, not of their numbers: 7 at 6400 comes
        // before 6 at 16000. Bookmark 2 lies before the first docket, bookmark 4 between the first
        // and the second.
        book.marks
            = {Mark(1, 1, 0), Mark(0, 2, 320, "judge enters"), Mark(5, 3, 1600, DocketText("Case4711", "bail hearing")),
                Mark(0, 4, 3200, "witness sworn"), Mark(5, 5, 4800, DocketText("Case4712", "plea")),
                Mark(5, 7, 6400, DocketText("Case4713", "sentencing")), Mark(3, 6, 16000)};
        b.SetBook(book);
    }
    structHvkFNote notes;
    notes.strNote = "hearing adjourned";
    // Clerk has no value. The notes text leaves such a field out, so a search for its name must
    // find nothing.
    notes.items = {{"Room", "4B"}, {"Clerk", ""}};
    b.SetFNote(notes);
    std::vector<uint8_t> audio(16000, 0);
    return b.AppendAudio(audio.data(), audio.size(), &err);
}

// One line per hit: the item number (-1 the notes), the part, the begin, and for a docket hit
// its field count and case number.
std::vector<std::string> Summary(const std::vector<CFFindRes>& hits)
{
    std::vector<std::string> out;
    for (const CFFindRes& r : hits) {
        // The notes are tested for first: masking -1 would give 268435455, which looks like an
        // item number. For the others the mask removes the kind.
        const int num = r.pos.idbm == -1 ? -1 : int(uint32_t(r.pos.idbm) & 0x0FFFFFFFu);
        std::string s = std::to_string(num) + "/" + std::to_string(r.pos.field) + "/" + std::to_string(r.pos.pos1);
        // Only docket hits have a field count, so a line without "dock" is the hit in the text
        // itself.
        if (r.nDockCnt)
            s += " dock " + std::to_string(r.nDockCnt) + " " + r.strDockValue[0];
        out.push_back(s);
    }
    return out;
}

struct SearchCase {
    const char* name;
    bool withItems;
    const char* text;
    const char* field0;
    uint32_t dateMode;
    uint16_t day;
    std::vector<std::string> hits;
};

class LightReaderSearch : public ::testing::TestWithParam<SearchCase> {
protected:
    // The files are only read by the cases, so writing them once is enough.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(Write(Path(true), true));
        ASSERT_TRUE(Write(Path(false), false));
    }
    static void TearDownTestSuite()
    {
        std::remove(Path(true).c_str());
        std::remove(Path(false).c_str());
    }
    static std::string Path(bool withItems) { return TempPath(withItems ? "items" : "bare"); }
};

TEST_P(LightReaderSearch, GivesTheHitsInOrder)
{
    const SearchCase& c = GetParam();
    CMessError err(1);
    CWorkFileLite lite(&err);
    ASSERT_TRUE(lite.Open(Path(c.withItems))) << err.GetText();
    FFindPrm prm;
    prm.strText = c.text;
    prm.strDockFld[0] = c.field0;
    prm.nDockCnt = 1;
    prm.nDateMode = c.dateMode;
    // The fields run year, month, day of the week, day and then the time. Cases with date mode 0
    // leave the day at 0.
    prm.stDate1 = {2000, 1, 0, c.day, 0, 0, 0, 0};
    std::vector<CFFindRes> hits(3); // emptied first
    lite.Search(&prm, 0, &hits);
    EXPECT_EQ(Summary(hits), c.hits);
}

// "4/2/0" is bookmark 4, part 2, begin 0; the line after it repeats the position with the docket
// the bookmark belongs to. Bookmark 2 has no docket before it and gives one line. In the notes
// "Room: 4B" and its line end take 10 characters and "Notes:" with its own 8, so "hearing" begins
// at 18 and "adjourned" at 26. Without a search text the hits have part 0 and begin -1.
INSTANTIATE_TEST_SUITE_P(Cases, LightReaderSearch,
    ::testing::Values(SearchCase {"Bookmark", true, "enters", "", 0, 0, {"2/2/6"}},
        SearchCase {"BookmarkInDocket", true, "witness", "", 0, 0, {"4/2/0", "4/2/0 dock 6 Case4711"}},
        SearchCase {"DocketField", true, "", "4712", 0, 0, {"5/5/4", "5/5/4 dock 6 Case4712"}},
        SearchCase {"DocketComment", true, "bail", "", 0, 0, {"3/15/0", "3/15/0 dock 6 Case4711"}},
        // The notes text as the notes window shows it: "Room: 4B\r\nNotes:\r\nhearing adjourned".
        SearchCase {"Notes", true, "adjourned", "", 0, 0, {"-1/4/26"}},
        SearchCase {"NotesField", true, "room", "", 0, 0, {"-1/4/0"}},
        SearchCase {"NotesFieldWithoutValue", true, "clerk", "", 0, 0, {}},
        SearchCase {"WordsInBookmarkAndNotes", true, "enters adjourned", "", 0, 0, {"2/2/6"}},
        SearchCase {"NotesAndFieldMissing", true, "adjourned", "9999", 0, 0, {}},
        SearchCase {"NoHit", true, "zebra", "", 0, 0, {}},
        SearchCase {"EmptyListsEveryDocket", true, "", "", 0, 0,
            {"1/0/-1", "3/0/-1 dock 6 Case4711", "5/0/-1 dock 6 Case4712", "7/0/-1 dock 6 Case4713"}},
        SearchCase {"DocketsInARowApart", true, "sentencing", "", 0, 0, {"7/15/0", "7/15/0 dock 6 Case4713"}},
        SearchCase {"DayOfTheSession", true, "witness", "", 1, 1, {"4/2/0", "4/2/0 dock 6 Case4711"}},
        SearchCase {"OtherDay", true, "witness", "", 1, 2, {}},
        SearchCase {"BareEmpty", false, "", "", 0, 0, {"-1/0/-1"}},
        SearchCase {"BareNotes", false, "hearing", "", 0, 0, {"-1/4/18"}},
        SearchCase {"BareWithDate", false, "", "", 1, 1, {}},
        SearchCase {"BareFieldText", false, "hearing", "4711", 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LightReaderSearch, DocketHitCarriesTheDefinitionAndValues)
{
    const std::string path = TempPath("dock");
    ASSERT_TRUE(Write(path, true));
    CMessError err(1);
    CWorkFileLite lite(&err);
    ASSERT_TRUE(lite.Open(path)) << err.GetText();
    FFindPrm prm;
    prm.strText = "plea";
    std::vector<CFFindRes> hits;
    lite.Search(&prm, 1, &hits);
    // The word stands only in the comment of docket 5, which gives the text hit first and the
    // docket hit after it.
    ASSERT_EQ(hits.size(), 2u);
    const CFFindRes& d = hits[1];
    EXPECT_EQ(d.nDockCnt, 6u); // slots up to the last one in use
    EXPECT_EQ(d.strDockLabel[0], "Case");
    EXPECT_EQ(d.strDockLabel[1], "Judge");
    EXPECT_EQ(d.nDockUse[0], 1);
    EXPECT_EQ(d.nDockUse[5], 1);
    EXPECT_EQ(d.strDockLabel[9], "");
    EXPECT_EQ(d.strDockValue[0], "Case4712");
    EXPECT_EQ(d.strDockValue[1], "");
    // The docket is at position 4800, and 16000 positions make one second: 4800 / 16000 is 0.3 s,
    // or 3000000 units of 100 ns.
    EXPECT_EQ(d.ftStart, kDay0 + 9 * kHour + 3000000ull); // the docket's clock time, 0.3 s in
    EXPECT_TRUE(d.strPath.empty());

    // A search with criteria empties the list first; without them it returns before that, so the
    // two hits from above remain.
    lite.Search(nullptr, 0, &hits); // nothing happens without criteria
    EXPECT_EQ(hits.size(), 2u);
    // A null list must be accepted too.
    lite.Search(&prm, 0, nullptr);
    std::remove(path.c_str());
}

TEST(LightReaderSearch, CutShortRecordingIsRefusedAndGivesNoHit)
{
    const std::string path = TempPath("cut");
    ASSERT_TRUE(Write(path, true));
    // Half the file is gone, so Open has to refuse it and name the path in the extended error
    // text.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    CMessError err(1);
    CWorkFileLite lite(&err);
    EXPECT_FALSE(lite.Open(path));
    EXPECT_TRUE(err.IsError());
    EXPECT_FALSE(err.GetText().empty());
    EXPECT_NE(err.GetTextExt().find(path), std::string::npos);
    FFindPrm prm;
    prm.strText = "witness";
    std::vector<CFFindRes> hits;
    // A search after a failed Open must leave the list empty and not give hits from the part that
    // could be read.
    lite.Search(&prm, 0, &hits);
    EXPECT_TRUE(hits.empty());
    std::remove(path.c_str());
}

} // namespace
