// The page layout of a printed listing over a monospace measurer (10 units a character, lines
// 10 high): page starts, split rows, separators, header and footer room, page numbers and the
// refusals of a page that cannot hold the listing.
#include "ListingLayout.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct MonoMeasurer : ITextMeasurer {
    double Width(std::string_view text) const override
    {
        return 10.0
            * double(std::count_if(text.begin(), text.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
    }
    double LineHeight() const override { return 10; }
};

// A page of 300 x 200 with no margins and a gap of two lines at the bottom.
ListingPageGeometry Page(double width = 300, double height = 200)
{
    ListingPageGeometry g;
    g.printWidth = width;
    g.printHeight = height;
    g.gapBottom = 20;
    return g;
}

ListingJob Table(std::vector<std::string> pos, std::vector<std::string> notes)
{
    ListingJob job;
    job.columns = {{std::move(pos), true}, {std::move(notes), false}};
    job.pageNumbers = false;
    return job;
}

std::vector<std::string> Texts(const ListingPage& page)
{
    std::vector<std::string> out;
    for (const ListingDraw& d : page.draws)
        if (d.kind == ListingDraw::kText)
            out.push_back(d.text);
    return out;
}

const MonoMeasurer kMono;

TEST(ListingLayoutTest, HelpersBreakLinesAndNeverSplitACharacter)
{
    using namespace listing;
    EXPECT_EQ(FindLineEnd("ab\r\ncd", 0), 2u);
    EXPECT_EQ(FindLineEnd("abcd", 1), 4u);
    EXPECT_EQ(SkipLineBreak("ab\r\r\n\ncd", 2), 5u); // the CRs and one LF
    EXPECT_EQ(TabbedWidth(kMono, "a\tb", 80), 90.0);
    struct Row {
        const char* text;
        double width;
        size_t fit;
    } rows[] = {
        {"abcdef", 30, 3},
        {"abcdef", 5, 0},
        {"abcdef", 100, 6},
        {"\xC3\xA4\xC3\xB6x", 25, 4}, // two two-byte letters fit, never half of one
        {"a\tb", 85, 2},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FitTextInWidth(kMono, r.text, 0, std::string_view(r.text).size(), r.width, 80), r.fit) << r.text;
}

TEST(ListingLayoutTest, TheListingStartsWithTheTextOrWithTheTable)
{
    ListingJob job = Table({"0:01", "0:02"}, {"one", "two"});
    ListingResult r = LayoutListing(job, Page(), kMono);
    ASSERT_FALSE(r.Failed());
    ASSERT_EQ(r.starts.size(), 1u);
    EXPECT_EQ(r.starts[0], (ListingPos {-1, 0, {0, 0}}));
    EXPECT_EQ(Texts(r.pages[0]), (std::vector<std::string> {"0:01", " - ", "one", "0:02", " - ", "two"}));

    job.runningText = "Title\r\n\r\n";
    r = LayoutListing(job, Page(), kMono);
    EXPECT_EQ(r.starts[0], (ListingPos {0, -1, {-1, -1}}));
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(Texts(r.pages[0]).front(), "Title");

    // Only the running text: no table, and no empty page after it.
    ListingJob notes;
    notes.pageNumbers = false;
    notes.runningText = "x\r\ny\r\nz\r\n"; // one page holds it with nothing to spare
    r = LayoutListing(notes, Page(300, 30), kMono);
    EXPECT_EQ(r.pages.size(), 1u);
}

TEST(ListingLayoutTest, ALongCellIsSplitAndContinuesOnTheNextPage)
{
    // 18 lines of body; the notes column holds 22 characters a line, the note needs 18 lines
    // below the first row.
    ListingJob job = Table({"0:01", "0:02"}, {"short", std::string(18 * 22 - 10, 'n')});
    const ListingResult r = LayoutListing(job, Page(300, 180), kMono);
    ASSERT_FALSE(r.Failed()) << r.errorText;
    ASSERT_EQ(r.starts.size(), 2u);
    // Row 1 is split: its time was finished on page 1, the note goes on where it stopped.
    EXPECT_EQ(r.starts[1].rowStart, 1);
    EXPECT_EQ(r.starts[1].colStarts[0], 4);
    EXPECT_EQ(r.starts[1].colStarts[1], 17 * 22);
    const std::vector<std::string> page2 = Texts(r.pages[1]);
    EXPECT_EQ(std::count(page2.begin(), page2.end(), "0:02"), 0);
    EXPECT_EQ(std::count(page2.begin(), page2.end(), " - "), 0); // no separator for a cell not starting here
    // Every piece stays inside its cell: text is clipped to the column, never beyond the page.
    for (const ListingPage& p : r.pages)
        for (const ListingDraw& d : p.draws)
            if (d.kind == ListingDraw::kText) {
                EXPECT_LE(d.rect.left + kMono.Width(d.text), d.clip.right + 1e-9) << d.text;
                EXPECT_LE(d.rect.bottom, 180 + 1e-9) << d.text;
            }
}

TEST(ListingLayoutTest, EmptyCellsGetOneSeparatorAndTheRowColour)
{
    ListingJob job;
    job.pageNumbers = false;
    job.columns = {{{"0:01"}, true}, {{""}, false}, {{""}, false}, {{"note"}, false}};
    job.colors = {0x00FF00};
    const ListingResult r = LayoutListing(job, Page(), kMono);
    ASSERT_FALSE(r.Failed()) << r.errorText;
    const std::vector<std::string> texts = Texts(r.pages[0]);
    // After the time, and after the first empty cell only.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), " - "), 2);
    const auto fills = std::count_if(r.pages[0].draws.begin(), r.pages[0].draws.end(),
        [](const ListingDraw& d) { return d.kind == ListingDraw::kFill && d.color == 0x00FF00; });
    EXPECT_GE(fills, 4); // every cell of the row, the separators too
}

TEST(ListingLayoutTest, RunningTextEndingNearTheBottomPutsTheTableOnTheNextPage)
{
    ListingJob job = Table({"0:01"}, {"one"});
    job.runningText = "a\r\nb\r\nc\r\nd\r\ne\r\n"; // all 5 lines the body holds
    const ListingResult r = LayoutListing(job, Page(300, 50), kMono);
    ASSERT_FALSE(r.Failed()) << r.errorText;
    ASSERT_EQ(r.starts.size(), 2u);
    EXPECT_EQ(r.starts[1], (ListingPos {-1, 0, {0, 0}}));
}

TEST(ListingLayoutTest, APageThatCannotHoldTheListingIsRefused)
{
    struct Row {
        const char* name;
        ListingPageGeometry page;
        std::string header;
        std::string site;
        const char* text;
    } rows[] = {
        {"too narrow", Page(90, 200), "", "YREI38SK10DSKAQ", kListingTooSmall},
        {"too low", Page(300, 25), "", "YREI38SK10DSKAQ", kListingTooSmall},
        {"header overflows", Page(300, 100), std::string(400, 'h'), "STOFEIZN383GG00", kListingHeaderTooBig},
        {"header leaves no body", Page(300, 50), "h\r\nh\r\nh", "789FDF3TYHET526", kListingHeaderTooBig},
    };
    for (const Row& row : rows) {
        ListingJob job = Table({"0:01"}, {"one"});
        job.header = row.header;
        const ListingResult r = LayoutListing(job, row.page, kMono);
        EXPECT_EQ(r.errorSite, row.site) << row.name;
        EXPECT_EQ(r.errorText, row.text) << row.name;
        EXPECT_EQ(r.starts.size(), 1u) << row.name; // no further page follows
    }
    // Shared columns narrower than five characters each.
    ListingJob narrow;
    narrow.columns = {{{"0:01:02:03"}, true}, {{"a"}, false}, {{"b"}, false}};
    EXPECT_EQ(LayoutListing(narrow, Page(200, 200), kMono).errorSite, "27BLAWRHX3W8EYD");
    // Two fixed columns keep their widths whatever the room.
    narrow.columns = {{{"0:01:02:03"}, true}, {{"1/2/2026 10:00"}, true}};
    EXPECT_FALSE(LayoutListing(narrow, Page(200, 200), kMono).Failed());
}

TEST(ListingLayoutTest, PageNumbersGetRoomAndTheirPlace)
{
    ListingJob job = Table({"0:01"}, {"one"});
    job.pageNumbers = true;
    job.footer = "end";
    struct Row {
        int pos, align;
        double x, y;
    } rows[] = {
        {1, 0, 0, 190},   // bottom left: the body ends two lines above the printable bottom
        {1, 1, 145, 190}, // centred
        {1, 2, 290, 190}, // right
        {0, 1, 145, 0},   // top
    };
    for (const Row& row : rows) {
        job.pageNumbPos = row.pos;
        job.pageNumbAlign = row.align;
        const ListingResult r = LayoutListing(job, Page(), kMono);
        ASSERT_FALSE(r.Failed()) << r.errorText;
        const auto number = std::find_if(r.pages[0].draws.begin(), r.pages[0].draws.end(),
            [](const ListingDraw& d) { return d.kind == ListingDraw::kText && d.text == "1"; });
        ASSERT_NE(number, r.pages[0].draws.end());
        EXPECT_EQ(number->rect.left, row.x) << row.pos << row.align;
        EXPECT_EQ(number->rect.top, row.y) << row.pos << row.align;
        const auto footer = std::find_if(r.pages[0].draws.begin(), r.pages[0].draws.end(),
            [](const ListingDraw& d) { return d.kind == ListingDraw::kText && d.text == "end"; });
        ASSERT_NE(footer, r.pages[0].draws.end());
        EXPECT_EQ(footer->rect.bottom, row.pos == 1 ? 180.0 : 200.0);
    }
}

TEST(ListingLayoutTest, MarginsLeavingNothingGiveThePrintableArea)
{
    ListingPageGeometry g = Page();
    g.marginLeft = 200;
    g.marginRight = 150;
    const ListingRect r = ListingDrawRect(g);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 300);
    g.marginLeft = g.marginRight = 50;
    g.gapLeft = 10;
    EXPECT_EQ(ListingDrawRect(g).left, 40);
    EXPECT_EQ(ListingDrawRect(g).right, 250);
}

} // namespace
