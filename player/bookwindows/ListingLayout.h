// The page layout of a printed listing: the running text (title and file notes), then a table
// of the bookmark columns, with header, footer and page numbers on every page. One pass lays
// out all pages over a text measurer into a table of page starts and the drawing of each
// page, so printing and the preview draw any page without laying out again. Coordinates are
// device units with the origin at the printable area's top-left corner.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Widths and the line height of the print font (the real one measures on the printer).
class ITextMeasurer {
public:
    virtual ~ITextMeasurer() = default;
    // The advance of UTF-8 text without tabs or line breaks.
    virtual double Width(std::string_view text) const = 0;
    virtual double LineHeight() const = 0;
};

struct ListingRect {
    double left = 0, top = 0, right = 0, bottom = 0;
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
};

struct ListingColumn {
    std::vector<std::string> texts; // one per table row
    bool fixed = false;             // keeps the width of its widest text (position, time)
};

// What one job prints, with the format options that shape the pages.
struct ListingJob {
    std::string runningText; // title and file notes, lines ending in CR LF
    std::string header, footer;
    std::vector<ListingColumn> columns;
    std::vector<int32_t> colors; // per row, -1 none; empty: rows are not filled
    bool pageNumbers = true;
    int pageNumbPos = 1;   // 0 top, 1 bottom
    int pageNumbAlign = 1; // 0 left, 1 centre, 2 right
    int defColWidth = 30;  // percent of the free width a shared column may take
};

// The page in device units: the printable area's size, the unprintable gaps around it and
// the margins measured from the paper's edges.
struct ListingPageGeometry {
    double printWidth = 0, printHeight = 0;
    double gapLeft = 0, gapTop = 0, gapRight = 0, gapBottom = 0;
    double marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
};

// The rectangle the margins leave, in printable coordinates: the whole printable area when
// the margins leave nothing, and never beyond it.
ListingRect ListingDrawRect(const ListingPageGeometry& g);

// Where a page starts: the running text's index (-1: finished), the table row (-1: not
// started) and for that row each cell's byte index (-1 while the running text prints).
struct ListingPos {
    int32_t textStart = -1;
    int32_t rowStart = -1;
    std::vector<int32_t> colStarts;
    bool operator==(const ListingPos&) const = default;
};

struct ListingDraw {
    enum Kind { kText, kFill, kMarginLine };
    Kind kind = kText;
    ListingRect rect; // text: its line box (top-left is where it starts); fill; line ends
    ListingRect clip; // nothing is drawn outside
    std::string text;
    int32_t color = -1; // fill colour (0x00BBGGRR)
};

struct ListingPage {
    std::vector<ListingDraw> draws;
};

struct ListingResult {
    std::vector<ListingPos> starts; // one per page
    std::vector<ListingPage> pages;
    // The first error: its message and site code (empty text: none).
    std::string errorText;
    std::string errorSite;
    bool Failed() const { return !errorText.empty(); }
};

extern const char* const kListingTooSmall;
extern const char* const kListingHeaderTooBig;

ListingResult LayoutListing(const ListingJob& job, const ListingPageGeometry& geometry, const ITextMeasurer& measurer);

// Helpers of the layout, exposed for their own tests.
namespace listing {
// Index of the first CR or LF at or after start, or the text's end.
size_t FindLineEnd(std::string_view text, size_t start);
// Index after the CRs at index and one LF after them.
size_t SkipLineBreak(std::string_view text, size_t index);
// The width with tabs advancing to the next multiple of tabWidth.
double TabbedWidth(const ITextMeasurer& m, std::string_view text, double tabWidth);
// Index past the last whole character of [start, end) that fits in width.
size_t FitTextInWidth(
    const ITextMeasurer& m, std::string_view text, size_t start, size_t end, double width, double tabWidth);
} // namespace listing
