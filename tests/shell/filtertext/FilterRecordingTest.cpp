// What the search filter reads from a recording handed in as a stream: the texts of each item
// code in the order of the recording, and the sound-alike word lists of a text.
#include "FilterRecording.h"
#include "MessError.h"
#include "PhoneticWordList.h"
#include "ShellFileStream.h"
#include "ShellMemStream.h"
#include "shell/GrowRecording.h"
#include "shell/ShellTestRecording.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace shelltest;

namespace {

std::vector<std::string> Texts(FilterRecording& rec, uint32_t code, int asks = 8)
{
    std::vector<std::string> out;
    std::string t;
    if (!rec.FirstItemText(code, &t))
        return out;
    out.push_back(t);
    for (int i = 0; i < asks && rec.NextItemText(&t); ++i)
        out.push_back(t);
    return out;
}

// Events on days A, A, B, A; a bookmark whose speaker is only blanks before one with a
// speaker; a docket with a case number, a date field and a comment; a second docket with a
// date field holding words; the recording's notes.
RecShape Hearing()
{
    RecShape s;
    s.def.m_slots[2].nType = 3; // slot 2 is a date
    const uint64_t a = kDay0 + 9 * kHour, b = kDay0 + kDay + 9 * kHour;
    s.marks = {
        Mark(1, 1, 0, "", "", "", a),
        Mark(0, 2, 100, "objection raised", "   ", "counsel looked tired"),
        Mark(3, 3, 200, "", "", "", a + kHour),
        Mark(0, 4, 300, "sustained", "Judge Harlow"),
        Mark(5, 5, 400, DocketText({"Case4711", "", "3/4/2026*"}, "bail hearing")),
        Mark(12, 6, 500, "", "", "", b),
        Mark(5, 7, 600, DocketText({"Case4712", "", "next week"})),
        Mark(11, 8, 700, "", "", "", a),
    };
    s.note = "  hearing adjourned  ";
    s.noteItems = {{"Room", "4B"}};
    return s;
}

class FilterRecordingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(stream.bytes.empty()); }
    ShellMemStream stream {Bytes(Hearing(), "hearing")};
    CMessError err {1};
};

TEST_F(FilterRecordingTest, GivesTheTextsOfEachItemCodeInOrder)
{
    FilterRecording rec(&err);
    ASSERT_TRUE(rec.OpenRecordingStream(&stream)) << err.GetText();
    struct Case {
        uint32_t code;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {0, {"Judge Harlow"}}, // a blank speaker is passed over
        {1, {"objection raised", "sustained"}}, {2, {"counsel looked tired"}},
        {3, {"Room: 4B\r\nNotes:\r\n  hearing adjourned"}},            // trimmed at its ends, once however often asked
        {4, {"bail hearing"}}, {5, {"Case4711", "Case4712"}}, {6, {}}, // an empty field gives nothing
        {7, {"20260304", "next week"}},                                // a date, and words in a date field
        {14, {}}, {15, {"20000101", "20000102", "20000101"}},          // days A A B A
    };
    for (const Case& c : cases)
        EXPECT_EQ(Texts(rec, c.code), c.texts) << "item code " << c.code;
    // FirstItemText starts the code afresh, the last date included.
    EXPECT_EQ(Texts(rec, 15).size(), 3u);
    std::string t;
    EXPECT_FALSE(rec.NextItemText(&t));
}

// A docket whose first field is empty and whose second holds a value: the second field's own
// value is its text, not the (empty) value of the first.
// The player shows no text of an item inside a sealed area without the password, so the filter
// gives none either; the items outside the area keep theirs.
TEST(FilterRecordingSealed, TextsInsideASealedAreaAreLeftOut)
{
    RecShape s;
    s.marks = {
        Mark(0, 1, 100, "before the area", "Clerk Amos"),
        Mark(6, 2, 200),
        Mark(0, 3, 300, "sealed testimony", "Witness Doe", "sealed aside"),
        Mark(5, 4, 400, DocketText({"SealedCase"}, "sealed comment")),
        Mark(7, 5, 500),
        Mark(0, 6, 600, "after the area"),
    };
    // An area is bounded by the places in the audio data its marks were set at.
    for (CHvkBookMark& m : s.marks)
        m.nDataPos = m.nPos * 2;
    ShellMemStream stream {Bytes(s, "sealed")};
    ASSERT_FALSE(stream.bytes.empty());
    CMessError err {1};
    FilterRecording rec(&err);
    ASSERT_TRUE(rec.OpenRecordingStream(&stream)) << err.GetText();
    EXPECT_EQ(Texts(rec, 0), (std::vector<std::string> {"Clerk Amos"}));
    EXPECT_EQ(Texts(rec, 1), (std::vector<std::string> {"before the area", "after the area"}));
    EXPECT_TRUE(Texts(rec, 2).empty());
    EXPECT_TRUE(Texts(rec, 4).empty());
    EXPECT_TRUE(Texts(rec, 5).empty());
    // The image the index keeps of it holds none of those texts either.
    const std::string image = rec.SaveImage();
    EXPECT_NE(image.find("after the area"), std::string::npos);
    for (const char* hidden : {"sealed testimony", "Witness Doe", "sealed aside", "SealedCase", "sealed comment"})
        EXPECT_EQ(image.find(hidden), std::string::npos) << hidden;
}

// A damaged list may hold two items of one id: each of them reads as a lookup by the id finds
// it, the first; the items of ids held once read as themselves.
TEST(FilterRecordingIds, AnIdHeldTwiceReadsAsItsFirstItem)
{
    RecShape s;
    s.marks = {
        Mark(0, 1, 100, "first", "Clerk Amos", "aside one"),
        Mark(0, 1, 200, "second", "Judge Harlow", "aside two"),
        Mark(0, 2, 300, "third", "Witness Okafor", "aside three"),
    };
    ShellMemStream stream {Bytes(s, "twice")};
    ASSERT_FALSE(stream.bytes.empty());
    CMessError err {1};
    FilterRecording rec(&err);
    ASSERT_TRUE(rec.OpenRecordingStream(&stream)) << err.GetText();
    EXPECT_EQ(Texts(rec, 0), (std::vector<std::string> {"Clerk Amos", "Clerk Amos", "Witness Okafor"}));
    EXPECT_EQ(Texts(rec, 1), (std::vector<std::string> {"first", "first", "third"}));
    EXPECT_EQ(Texts(rec, 2), (std::vector<std::string> {"aside one", "aside one", "aside three"}));
}

// A recording of more than 4 GiB (its audio a hole) read through a stream over the file: the
// texts come as from a small one, and none of the audio is read.
TEST(FilterRecordingLarge, ARecordingOverFourGibibytesGivesItsTexts)
{
    const std::vector<uint8_t> small = Bytes(Hearing(), "large-src");
    ASSERT_FALSE(small.empty());
    const std::string src = TempPath("large-src"), big = TempPath("large");
    std::ofstream(src, std::ios::binary)
        .write(reinterpret_cast<const char*>(small.data()), std::streamsize(small.size()));
    ASSERT_TRUE(growtest::GrowRecording(src, big, uint64_t(5) << 30));
    ASSERT_GT(std::filesystem::file_size(big), uint64_t(5) << 30);
    {
        ShellFileStream stream(big);
        ASSERT_TRUE(stream.IsOpen());
        CMessError err {1};
        FilterRecording rec(&err);
        ASSERT_TRUE(rec.OpenRecordingStream(&stream)) << err.GetText();
        EXPECT_EQ(Texts(rec, 1), (std::vector<std::string> {"objection raised", "sustained"}));
        EXPECT_EQ(rec.DataLength(), 16000 + (uint64_t(5) << 30));
    }
    std::filesystem::remove(src);
    std::filesystem::remove(big);
}

TEST_F(FilterRecordingTest, FieldsAfterAGapKeepTheirValues)
{
    RecShape s;
    for (int i = 0; i < kHvkDockSlots; ++i)
        s.def.m_slots[i].nUse = 0;
    s.def.m_slots[7].nUse = 1;
    s.marks = {Mark(5, 1, 0, DocketText({"", "", "", "", "", "", "", "", "Courtroom 9"}))};
    ShellMemStream gap(Bytes(s, "gap"));
    FilterRecording rec(&err);
    ASSERT_TRUE(rec.OpenRecordingStream(&gap)) << err.GetText();
    std::vector<std::string> all;
    for (uint32_t code = 5; code <= 14; ++code)
        for (const std::string& t : Texts(rec, code))
            all.push_back(std::to_string(code) + ":" + t);
    EXPECT_EQ(all, std::vector<std::string> {"6:Courtroom 9"});
}

TEST_F(FilterRecordingTest, AStreamWithoutARecordingIsRefused)
{
    for (std::vector<uint8_t> bytes : {std::vector<uint8_t> {}, std::vector<uint8_t>(64, 'x')}) {
        ShellMemStream junk(bytes);
        CMessError e(1);
        FilterRecording rec(&e);
        EXPECT_FALSE(rec.OpenRecordingStream(&junk));
        EXPECT_EQ(e.GetPoint().rfind("MZ958BYN41C5KA7", 0), 0u) << e.GetPoint();
        EXPECT_FALSE(e.GetText().empty());
        std::string t;
        EXPECT_FALSE(rec.FirstItemText(0, &t));
        EXPECT_EQ(junk.writes, 0);
    }
}

TEST(PhoneticWordList, CodesEachWordOnceInTextOrder)
{
    struct Case {
        const char* text;
        const char* meta;
        const char* sound;
    };
    const Case cases[] = {
        {"of an ox to me", "", ""},              // words of two letters or fewer
        {"Harlow harlow HARLOW", "HRL", "H640"}, // one code for the same word
        {"Smith Smyth contract", "SM0 KNTRKT", "S530 C536"},
    };
    const unsigned kinds[2] = {1, 2};
    for (const Case& c : cases) {
        std::string lists[2] = {"old", "old"};
        PhoneticWordList(c.text, kinds, lists, 2);
        EXPECT_EQ(lists[0], c.meta) << c.text;
        EXPECT_EQ(lists[1], c.sound) << c.text;
    }
    std::string kept[2] = {"kept", "kept"};
    PhoneticWordList("", kinds, kept, 2);
    PhoneticWordList("Harlow", nullptr, kept, 2);
    EXPECT_EQ(kept[0], "kept");
}

} // namespace
