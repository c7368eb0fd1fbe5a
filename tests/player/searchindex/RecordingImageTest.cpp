// The image the index keeps of a recording, loaded as find in files loads it (one reader kept
// for every recording of a search), answers every search as the recording read from its file:
// every field of every hit, whichever recording the reader held before. A damaged image is
// refused and leaves the reader right for the next; an image of the first layout is still read.
#include "RecordingTexts.h"
#include "SearchImage.h"
#include "WorkFileLite.h"

#include "MessError.h"
#include "shell/ShellTestRecording.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace shelltest;

hvk::platform::SYSTEMTIME Day(int y, int m, int d)
{
    hvk::platform::SYSTEMTIME t {};
    t.wYear = uint16_t(y);
    t.wMonth = uint16_t(m);
    t.wDay = uint16_t(d);
    return t;
}

CHvkBookMark Sealed(uint32_t kind, uint32_t num, int64_t pos)
{
    CHvkBookMark m = Mark(kind, num, pos);
    m.nDataPos = pos * 2; // an area is bounded by the places in the audio its marks were set at
    return m;
}

struct Recording {
    std::string name, path, image;
};

// Recordings that take the reader's models through every state: items the file holds out of
// order, a sealed area, two days of sessions with dockets, many notes, one bare bookmark; and
// the demonstration recordings the build makes, where they were built.
std::vector<Recording> Recordings()
{
    const uint64_t day2 = kDay0 + kDay + 9 * kHour;
    std::vector<std::pair<std::string, RecShape>> shapes(5);
    shapes[0].first = "unsorted";
    shapes[0].second.marks = {Mark(0, 4, 3200, "judge leaves the court", "Clerk Amos"),
        Mark(3, 5, 15000, "Stop Recording"), Mark(1, 1, 0, "Start Recording"),
        Mark(0, 2, 320, "court hearing opened", "Judge Harlow", "aside of the clerk"),
        Mark(5, 3, 1600, DocketText({"Case4711", "Smith"}, "bail hearing"))};
    shapes[1].first = "sealed";
    shapes[1].second.marks = {Mark(1, 1, 0, "Start Recording"), Mark(0, 2, 100, "before the seal judge"),
        Sealed(6, 3, 200), Mark(0, 4, 300, "sealed testimony of the judge", "Witness Doe"), Sealed(7, 5, 500),
        Mark(0, 6, 600, "after the seal")};
    shapes[2].first = "two days";
    shapes[2].second.marks = {Mark(1, 1, 0, "Start Recording"), Mark(5, 2, 10, DocketText({"Case4712", "Jones"})),
        Mark(0, 3, 320, "witness sworn", "Counsel Brandt"), Mark(3, 4, 4000, "Stop Recording"),
        Mark(1, 5, 4000, "Start Recording", "", "", day2), Mark(5, 6, 4010, DocketText({"Case4713", "Smyth"})),
        Mark(0, 7, 4400, "the judge adjourns the court hearing", "Judge Harlow", "", day2 + kHour)};
    shapes[2].second.def.m_slots[0].strName = "Case";
    shapes[2].second.def.m_slots[0].nUse = 1;
    shapes[2].second.def.m_slots[1].strName = "Judge";
    shapes[2].second.def.m_slots[1].nUse = 1;
    shapes[3].first = "many notes";
    shapes[3].second.marks = {Mark(1, 1, 0, "Start Recording")};
    for (uint32_t i = 0; i < 100; ++i)
        shapes[3].second.marks.push_back(Mark(0, i + 2, int64_t(i) * 150,
            i == 60 ? "counsel objects, the court hearing resumes" : "counsel speaks at length, objection sustained",
            i % 2 ? "Counsel Brandt" : "Witness Okafor"));
    shapes[3].second.note = "hearing adjourned sine die";
    shapes[4].first = "bare";
    shapes[4].second.marks = {Mark(0, 1, 500, "judge")};
    std::vector<Recording> out;
    for (const auto& [name, shape] : shapes) {
        const std::vector<uint8_t> bytes = Bytes(shape, "image");
        const std::string path = TempPath("image-" + std::to_string(out.size()));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        out.push_back({name, path, ""});
    }
    for (const char* name : {"court-sample.hvk", "court-sample-video.hvk"}) {
        const std::string path = std::string(HVK_TEST_BINARY_DIR) + "/sample/" + name;
        if (std::filesystem::exists(path))
            out.push_back({name, path, ""});
    }
    for (Recording& r : out) {
        CMessError err {1};
        RecordingTexts texts;
        if (ReadRecordingTexts(r.path, &texts, &err))
            r.image = texts.image;
    }
    return out;
}

FFindPrm Prm(const char* text, uint32_t phon = 0)
{
    FFindPrm p;
    p.strText = text;
    p.nPhonAlg = phon;
    return p;
}

// Every field of the hits and what the engine adds from the models (span, length).
std::string Describe(CWorkFileLite& reader, const FFindPrm& prm, int whole)
{
    std::vector<CFFindRes> hits;
    reader.Search(&prm, whole, &hits);
    BookTime start = 0, end = 0;
    reader.Book().GetRecordSpan(&start, &end);
    std::string d = "span " + std::to_string(start) + "-" + std::to_string(end) + " length "
        + std::to_string(reader.DataLength()) + " notes [" + reader.GetNotesText() + "]";
    for (const CFFindRes& r : hits) {
        d += "\n at " + std::to_string(r.pos.idbm) + "/" + std::to_string(r.pos.field) + "/"
            + std::to_string(r.pos.pos1) + "-" + std::to_string(r.pos.pos2) + " from " + std::to_string(r.ftStart);
        for (uint32_t i = 0; i < r.nDockCnt && i < uint32_t(kFFindDockFields); ++i)
            d += " [" + std::to_string(r.nDockUse[i]) + " " + r.strDockLabel[i] + "=" + r.strDockValue[i] + "]";
    }
    return d;
}

// The image as the first layout wrote it: no order flag after the layout number.
std::string FirstLayout(const std::string& image)
{
    std::string old = image.substr(0, 4);
    const uint32_t one = 1;
    old.append(reinterpret_cast<const char*>(&one), 4);
    return old + image.substr(12);
}

TEST(RecordingImage, AKeptReaderAnswersFromImagesAsFromTheFiles)
{
    const std::vector<Recording> recs = Recordings();
    ASSERT_GE(recs.size(), 5u);
    if (recs.size() == 5)
        std::printf("(the build's sample recordings are not built: only the written ones are read)\n");
    for (const Recording& r : recs)
        ASSERT_FALSE(r.image.empty()) << r.name;
    // The sort of the file's items moved some of "unsorted" and none of "many notes": both
    // roads of the image are taken.
    SearchImage shape;
    ASSERT_TRUE(ReadSearchImage(recs[0].image, &shape));
    EXPECT_FALSE(shape.itemsInOrder);
    ASSERT_TRUE(ReadSearchImage(recs[3].image, &shape));
    EXPECT_TRUE(shape.itemsInOrder);

    struct Case {
        const char* name;
        FFindPrm prm;
        int whole = 0;
    };
    std::vector<Case> cases;
    cases.push_back({"word", Prm("judge")});
    cases.push_back({"two words", Prm("court hearing")});
    cases.push_back({"phrase", Prm("\"court hearing\"")});
    cases.push_back({"words of notes and items", Prm("counsel sine")});
    cases.push_back({"double metaphone", Prm("smith", 1)});
    cases.push_back({"soundex", Prm("jones", 2)});
    cases.push_back({"whole words", Prm("judg"), 1});
    cases.push_back({"empty text", Prm("")});
    FFindPrm field = Prm("");
    field.nDockCnt = 2;
    field.strDockFld[1] = "smyth";
    cases.push_back({"docket field", field});
    FFindPrm day = Prm("");
    day.nDateMode = 1;
    day.stDate1 = Day(2000, 1, 2);
    cases.push_back({"day", day});
    FFindPrm range = Prm("judge", 2);
    range.nDateMode = 2;
    range.stDate1 = Day(2000, 1, 1);
    range.stDate2 = Day(2026, 12, 31);
    cases.push_back({"range with a sound-alike word", range});

    // Each recording after every other one: forward, then backward; damaged images between.
    std::vector<size_t> order;
    for (size_t i = 0; i < recs.size(); ++i)
        order.push_back(i);
    for (size_t i = recs.size(); i-- > 0;)
        order.push_back(i);
    std::string cut = recs[2].image.substr(0, recs[2].image.size() / 2);
    std::string badLayout = recs[2].image;
    badLayout[4] = 9;
    std::string badFlag = recs[2].image;
    badFlag[8] |= 2;
    for (const Case& c : cases) {
        CMessError err {1};
        CWorkFileLite kept(&err);
        for (size_t n = 0; n < order.size(); ++n) {
            const Recording& r = recs[order[n]];
            const std::string what = std::string(c.name) + ", " + r.name + " as load " + std::to_string(n);
            CWorkFileLite fresh(&err);
            ASSERT_TRUE(fresh.Open(r.path)) << what;
            const std::string want = Describe(fresh, c.prm, c.whole);
            ASSERT_TRUE(kept.LoadImage(n % 3 == 2 ? FirstLayout(r.image) : r.image)) << what;
            EXPECT_EQ(Describe(kept, c.prm, c.whole), want) << what;
            const std::string& bad = n % 3 == 0 ? cut : n % 3 == 1 ? badLayout : badFlag;
            EXPECT_FALSE(kept.LoadImage(bad)) << what;
            EXPECT_EQ(kept.Book().GetCount(), 0) << what;
        }
    }
    for (const Recording& r : recs)
        if (r.path.rfind(std::filesystem::temp_directory_path().string(), 0) == 0)
            std::remove(r.path.c_str());
}

// The order an image tells of is that of every item: a reader that loaded some kinds only and
// found them in order does not vouch for the file's order.
TEST(RecordingImage, OnlyASortOfEveryKindVouchesForTheOrder)
{
    const std::vector<Recording> recs = Recordings();
    ASSERT_FALSE(recs.empty());
    CMessError err {1};
    CWorkFileLite reader(&err);
    ASSERT_TRUE(reader.Open(recs[0].path));
    reader.FillModels(0x2); // the start event alone, in order by itself
    reader.SortBook();
    SearchImage shape;
    ASSERT_TRUE(ReadSearchImage(reader.SaveImage(), &shape));
    EXPECT_FALSE(shape.itemsInOrder);
    for (const Recording& r : recs)
        if (r.path.rfind(std::filesystem::temp_directory_path().string(), 0) == 0)
            std::remove(r.path.c_str());
}

} // namespace
