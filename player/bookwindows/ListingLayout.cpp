/*
 * Lays out a running text and then a table on pages, as lists of draw items. The pager works page
 * by page: a page that cannot finish adds the position where the next one begins, and the listing
 * ends when none was added. TextBlock wraps, measures and draws for the header, footer, text and
 * cells alike, and the index it returns shows whether it moved on. Column widths are worked out
 * once and then kept for the later pages. The first failure stays in the result and stops the page
 * loop.
 */
#include "ListingLayout.h"

#include <algorithm>
#include <cmath>

const char* const kListingTooSmall = "Printing area is too small or font size is too big.";
const char* const kListingHeaderTooBig = "You have entered too much text in the header or the footer. There is no "
                                         "room to print the data you have selected.";

namespace listing {

size_t FindLineEnd(std::string_view text, size_t start)
{
    const size_t at = text.find_first_of("\r\n", start);
    // The last line may lack a break; it then ends with the text.
    return at == std::string_view::npos ? text.size() : at;
}

size_t SkipLineBreak(std::string_view text, size_t index)
{
    // A run of returns with one newline after it is a single break. In "a\r\n\r\nb" the break at 1
    // leads to 3, where an empty line is found, so blank lines survive.
    while (index < text.size() && text[index] == '\r')
        ++index;
    if (index < text.size() && text[index] == '\n')
        ++index;
    return index;
}

double TabbedWidth(const ITextMeasurer& m, std::string_view text, double tabWidth)
{
    double x = 0;
    size_t from = 0;
    for (;;) {
        const size_t tab = text.find('\t', from);
        x += m.Width(text.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
        if (tab == std::string_view::npos)
            return x;
        // A tab moves to the next stop even from a stop: with a width of 80, x = 30 goes to 80 and
        // x = 80 to 160.
        x = tabWidth > 0 ? (std::floor(x / tabWidth) + 1) * tabWidth : x;
        from = tab + 1;
    }
}

namespace {
size_t NextChar(std::string_view text, size_t i)
{
    ++i;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so they are passed over with its
    // first byte.
    while (i < text.size() && (uint8_t(text[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}
} // namespace

size_t FitTextInWidth(
    const ITextMeasurer& m, std::string_view text, size_t start, size_t end, double width, double tabWidth)
{
    // Holds the end of each character, so a cut never falls inside a UTF-8 sequence.
    std::vector<size_t> ends;
    for (size_t i = start; i < end; i = std::min(NextChar(text, i), end))
        ends.push_back(std::min(NextChar(text, i), end));
    // Widths grow with the length: the longest prefix that fits by halving.
    size_t lo = 0, hi = ends.size();
    while (lo < hi) {
        // Rounding up makes lo = mid move forward when the two are neighbours. If 3 of 5
        // characters fit, mid is 3 (fits), then 4 (does not), and ends[2] is returned.
        const size_t mid = (lo + hi + 1) / 2;
        if (TabbedWidth(m, text.substr(start, ends[mid - 1] - start), tabWidth) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    // Returning start means that not even one character fits; callers take it as no progress.
    return lo == 0 ? start : ends[lo - 1];
}

} // namespace listing

using namespace listing;

ListingRect ListingDrawRect(const ListingPageGeometry& g)
{
    // The origin is the corner of the printable area, and a gap lies outside it. A left margin of
    // 100 with a gap of 20 gives 80; a print width of 1000 with the same values on the right gives
    // 920.
    ListingRect r {g.marginLeft - g.gapLeft, g.marginTop - g.gapTop, g.printWidth + g.gapRight - g.marginRight,
        g.printHeight + g.gapBottom - g.marginBottom};
    // Margins that leave nothing are ignored in favour of the whole printable area.
    if (r.IsEmpty())
        r = {0, 0, g.printWidth, g.printHeight};
    // A margin smaller than its gap would begin outside the printable area, so the edges are
    // clamped to it.
    r.left = std::max(r.left, 0.0);
    r.top = std::max(r.top, 0.0);
    r.right = std::min(r.right, g.printWidth);
    r.bottom = std::min(r.bottom, g.printHeight);
    return r;
}

namespace {

constexpr const char* kSeparator = " - ";

// Does the layout for one job. It keeps references to the job, geometry and measurer, which must
// outlive it, and Run moves the result out, so an object serves for one run.
class CListingPager {
public:
    // The line height and the tab width, that of eight spaces, are measured once and hold for the
    // whole listing.
    CListingPager(const ListingJob& job, const ListingPageGeometry& g, const ITextMeasurer& m)
        : m_job(job), m_geo(g), m_m(m), m_lh(m.LineHeight()), m_tab(m.Width(" ") * 8)
    { }

    ListingResult Run()
    {
        // A running text comes first; the table then starts from DrawBody once that text has
        // ended.
        m_result.starts.push_back(m_job.runningText.empty() ? TableStart(0) : TextStart(0));
        // Each page adds the start of the next one until the listing ends; a page always
        // moves on, so the bound only guards against a fault.
        for (size_t page = 0; page < m_result.starts.size() && page < kMaxPages && !m_result.Failed(); ++page) {
            m_result.pages.emplace_back();
            // Set anew for each page, since growing the pages vector can move the earlier element.
            m_draws = &m_result.pages.back().draws;
            DrawPage(page);
        }
        return std::move(m_result);
    }

private:
    static constexpr size_t kMaxPages = 100000;

    size_t Columns() const { return m_job.columns.size(); }
    // The first column sets the number of rows, so the others must hold at least as many texts.
    size_t Rows() const { return m_job.columns.empty() ? 0 : m_job.columns[0].texts.size(); }
    // A textStart of 0 or more marks a position in the running text, and -1 one in the table;
    // DrawBody chooses by this.
    ListingPos TextStart(int32_t at) const { return {at, -1, std::vector<int32_t>(Columns(), -1)}; }
    ListingPos TableStart(int32_t row) const { return {-1, row, std::vector<int32_t>(Columns(), 0)}; }

    void Fail(const char* text, const char* site)
    {
        // The first error is kept, as it is the cause of what may follow.
        if (!m_result.Failed()) {
            m_result.errorText = text;
            m_result.errorSite = site;
        }
    }

    void AddStart(size_t page, ListingPos pos)
    {
        // Only the last known page may add a start, so each page has at most one successor.
        if (page + 1 == m_result.starts.size())
            m_result.starts.push_back(std::move(pos));
    }

    // Lays out (and with draw set, draws) the text from start inside r; r's bottom becomes
    // the y below the last line. The first line is always laid out. Returns the index reached.
    size_t TextBlock(std::string_view text, size_t start, ListingRect& r, bool draw, int32_t color = -1)
    {
        if (start >= text.size())
            return text.size();
        double y = r.top;
        size_t i = start;
        bool first = true;
        // With first set, one line passes even when the height is too small, so a call gets ahead
        // wherever the width allows it.
        while (i < text.size() && (first || y + m_lh <= r.bottom)) {
            const size_t lineEnd = FindLineEnd(text, i);
            // An empty line draws nothing but takes its height.
            if (lineEnd == i) {
                y += m_lh;
            }
            while (i < lineEnd && (first || y + m_lh <= r.bottom)) {
                size_t brk = FitTextInWidth(m_m, text, i, lineEnd, r.Width(), m_tab);
                // Not one character fits the width. The caller notices this when the returned
                // index equals its start.
                if (brk == i) {
                    r.bottom = y;
                    return i;
                }
                if (brk < lineEnd) {
                    // Goes back to the last blank, so words stay whole. With room for 9 characters
                    // of "one two three" the cut at 9 moves to 7, giving "one two". A blank must
                    // lie after i, or the line would be empty; a longer word is cut where it stops
                    // fitting.
                    const size_t blank = text.substr(0, brk).find_last_of(' ');
                    if (blank != std::string_view::npos && blank > i)
                        brk = blank;
                }
                if (draw)
                    DrawLine(text.substr(i, brk - i), r, y, color);
                y += m_lh;
                first = false;
                i = brk;
                // Blanks at the wrap are dropped, so the next line starts with a word.
                while (i < lineEnd && text[i] == ' ')
                    ++i;
            }
            if (i < lineEnd)
                break;
            // The break belongs to the line just laid out, so a following page does not begin with
            // it.
            i = SkipLineBreak(text, i);
            first = false;
        }
        r.bottom = y;
        return i;
    }

    void DrawLine(std::string_view line, const ListingRect& r, double y, int32_t color)
    {
        const ListingRect box {r.left, y, r.right, y + m_lh};
        // The fill is added before the text, so the text is painted over it; it spans the full
        // width of the rectangle. -1 means no colour.
        if (color != -1)
            m_draws->push_back({ListingDraw::kFill, box, box, {}, color});
        double x = r.left;
        size_t from = 0;
        for (;;) {
            const size_t tab = line.find('\t', from);
            const std::string_view piece = line.substr(from, tab == std::string_view::npos ? line.npos : tab - from);
            if (!piece.empty())
                m_draws->push_back({ListingDraw::kText, {x, y, r.right, y + m_lh}, box, std::string(piece), -1});
            x += m_m.Width(piece);
            if (tab == std::string_view::npos)
                return;
            // Stops count from the left edge of the rectangle, as in TabbedWidth. With left 100
            // and a tab width of 80, a piece ending at 130 is followed by one at 180.
            x = r.left + (std::floor((x - r.left) / m_tab) + 1) * m_tab;
            from = tab + 1;
        }
    }

    bool ComputeWidths(const ListingRect& r)
    {
        // Each column first gets the width of its longest line plus 1. Fixed columns keep this,
        // the others share what is left of the page.
        m_widths.assign(Columns(), 0);
        m_sep = TabbedWidth(m_m, kSeparator, m_tab);
        double fixedSum = 0;
        size_t shared = 0;
        for (size_t c = 0; c < Columns(); ++c) {
            for (const std::string& t : m_job.columns[c].texts)
                for (size_t i = 0; i < t.size(); i = SkipLineBreak(t, FindLineEnd(t, i)))
                    m_widths[c] = std::max(
                        m_widths[c], TabbedWidth(m_m, std::string_view(t).substr(i, FindLineEnd(t, i) - i), m_tab) + 1);
            if (m_job.columns[c].fixed)
                fixedSum += m_widths[c];
            else
                ++shared;
        }
        if (shared == 0)
            return true;
        double avail = r.Width() - fixedSum - double(Columns() - 1) * m_sep;
        // Each shared column must be able to have at least the width of five letters.
        if (avail < double(shared) * m_m.Width("ABCDE")) {
            Fail(kListingTooSmall, "27BLAWRHX3W8EYD");
            return false;
        }
        // The cap is a share of the space before any of it is given out. With 400 available and 50
        // percent it is 200: natural widths of 120, 300 and 90 become 120, 200 and the remaining
        // 80.
        const double cap = avail * std::clamp(m_job.defColWidth, 5, 100) / 100.0;
        for (size_t c = 0; c < Columns(); ++c) {
            if (m_job.columns[c].fixed)
                continue;
            // The last shared column takes the rest, whatever its natural width, so the table
            // fills the page.
            if (--shared == 0) {
                m_widths[c] = avail;
                break;
            }
            m_widths[c] = std::min(m_widths[c], cap);
            avail -= m_widths[c];
        }
        return true;
    }

    // Room for the page number between the body and the printable area's edge.
    void MakeNumberRoom(ListingRect& r) const
    {
        if (!m_job.pageNumbers)
            return;
        if (m_job.pageNumbPos == 1) {
            const double dist = m_geo.printHeight - r.bottom;
            // The number needs two lines inside the printable area and three counted with the gap.
            // With a line height of 10, a print height of 1000, a bottom of 995 and a gap of 4,
            // the bottom goes to 980 and then to 974.
            if (dist < 2 * m_lh || dist + m_geo.gapBottom < 3 * m_lh) {
                if (dist < 2 * m_lh)
                    r.bottom = m_geo.printHeight - 2 * m_lh;
                if (m_geo.gapBottom < m_lh)
                    r.bottom -= m_lh - m_geo.gapBottom;
            }
        } else if (r.top < 2 * m_lh || r.top + m_geo.gapTop < 3 * m_lh) {
            // The same rule at the top, where the body moves down.
            if (r.top < 2 * m_lh)
                r.top = 2 * m_lh;
            if (m_geo.gapTop < m_lh)
                r.top += m_lh - m_geo.gapTop;
        }
    }

    // The number on the line below (or above) the page rectangle, kept inside the printable
    // area so that narrow margins do not push it off the paper.
    void DrawPageNumber(const ListingRect& page, size_t number)
    {
        if (!m_job.pageNumbers)
            return;
        const std::string text = std::to_string(number);
        const double w = m_m.Width(text);
        // Page is the rectangle before room was made. With a line height of 10, a bottom of 995
        // and a print height of 1000 the number goes to 990 instead of 1005.
        double y = m_job.pageNumbPos == 1 ? std::min(page.bottom + m_lh, m_geo.printHeight - m_lh)
                                          : std::max(page.top - 2 * m_lh, 0.0);
        double x = page.left;
        // 1 centres the number, 2 sets it to the right, and any other value leaves it on the left.
        if (m_job.pageNumbAlign == 1)
            x = page.left + (page.Width() - w) / 2;
        else if (m_job.pageNumbAlign == 2)
            x = page.right - w;
        const ListingRect box {x, y, x + w + 1, y + m_lh};
        m_draws->push_back({ListingDraw::kText, box, box, text, -1});
    }

    void DrawMargins(const ListingRect& page)
    {
        const double w = m_geo.printWidth, h = m_geo.printHeight;
        const ListingRect all {0, 0, w, h};
        for (double x : {page.left, page.right})
            m_draws->push_back({ListingDraw::kMarginLine, {x, 0, x, h}, all, {}, -1});
        for (double y : {page.top, page.bottom})
            m_draws->push_back({ListingDraw::kMarginLine, {0, y, w, y}, all, {}, -1});
    }

    // Header and footer heights (text plus one blank line); false when they leave no body.
    bool MeasureHeaderFooter(const ListingRect& r, double* header, double* footer)
    {
        *header = *footer = 0;
        struct Part {
            const std::string& text;
            double* height;
            const char* site;
        };
        for (const Part& p :
            {Part {m_job.header, header, "STOFEIZN383GG00"}, Part {m_job.footer, footer, "34TDFGHJ32THJH3"}}) {
            if (p.text.empty())
                continue;
            // Measured on a copy without drawing, because the heights must be known and accepted
            // before anything goes on the page.
            ListingRect probe = r;
            // Header and footer are not continued on another page, so text left over is an error.
            if (TextBlock(p.text, 0, probe, false) < p.text.size()) {
                Fail(kListingHeaderTooBig, p.site);
                return false;
            }
            *p.height = probe.bottom - r.top + m_lh;
        }
        // More than one line must remain for the body.
        if (r.Height() <= *header + *footer + m_lh) {
            Fail(kListingHeaderTooBig, "789FDF3TYHET526");
            return false;
        }
        return true;
    }

    void DrawPage(size_t page)
    {
        ListingRect r = ListingDrawRect(m_geo);
        // Kept before room for the number is made, as the margin lines and the number refer to the
        // full rectangle.
        const ListingRect pageRect = r;
        if (r.Width() < m_m.Width("ABCDEFGHJK") || r.Height() < 3 * m_lh) {
            Fail(kListingTooSmall, "YREI38SK10DSKAQ");
            return;
        }
        // Done on the first page only, so the columns line up on later ones. It uses only the
        // width, which the steps below do not change.
        if (m_widths.empty() && Columns() > 0 && !ComputeWidths(r))
            return;
        MakeNumberRoom(r);
        double header = 0, footer = 0;
        if (!MeasureHeaderFooter(r, &header, &footer))
            return;
        DrawMargins(pageRect);
        if (!m_job.header.empty()) {
            // TextBlock changes the bottom of its rectangle, so it works on a copy.
            ListingRect h = r;
            TextBlock(m_job.header, 0, h, true);
            r.top += header;
        }
        if (!m_job.footer.empty()) {
            // The footer height includes its blank line, which belongs above the text. For one
            // line of 10 and a bottom of 900, the text starts at 890 and the body ends at 880.
            ListingRect f {r.left, r.bottom - (footer - m_lh), r.right, r.bottom};
            TextBlock(m_job.footer, 0, f, true);
            r.bottom -= footer;
        }
        if (DrawBody(page, r))
            DrawPageNumber(pageRect, page + 1);
    }

    // False when the page failed (no page number then).
    bool DrawBody(size_t page, const ListingRect& body)
    {
        // A copy, because AddStart can make the vector move its elements while this page is being
        // drawn.
        const ListingPos start = m_result.starts[page];
        double y = body.top;
        if (start.textStart >= 0) {
            ListingRect t = body;
            const size_t reached = TextBlock(m_job.runningText, size_t(start.textStart), t, true);
            // Without progress the next page would start at the same place, over and over.
            if (reached == size_t(start.textStart)) {
                Fail(kListingTooSmall, "VKSRKDNB6VLBVP4");
                return false;
            }
            if (reached < m_job.runningText.size()) {
                AddStart(page, TextStart(int32_t(reached)));
                return true;
            }
            if (Rows() == 0)
                return true;
            // The table follows directly below the text if a line still fits there, otherwise on
            // the next page.
            if (t.bottom + m_lh > body.bottom) {
                AddStart(page, TableStart(0));
                return true;
            }
            y = t.bottom;
            DrawTable(page, body, y, 0, std::vector<int32_t>(Columns(), 0));
            return true;
        }
        DrawTable(page, body, y, size_t(std::max(start.rowStart, 0)), start.colStarts);
        return true;
    }

    int32_t RowColor(size_t row) const { return row < m_job.colors.size() ? m_job.colors[row] : -1; }

    void DrawSeparator(double x, double y, const ListingRect& body, int32_t color)
    {
        ListingRect s {x, y, x + m_sep, body.bottom};
        // Drawn in the row's colour, so the fill runs on between the cells.
        TextBlock(kSeparator, 0, s, true, color);
    }

    // Draws rows from the given one until the page is full. cells holds, for each column, the
    // index in the current row's text where drawing goes on.
    void DrawTable(size_t page, const ListingRect& body, double y, size_t row, std::vector<int32_t> cells)
    {
        while (row < Rows()) {
            const int32_t color = RowColor(row);
            double x = body.left, rowBottom = y;
            bool sepForEmpty = true, complete = true;
            for (size_t c = 0; c < Columns(); ++c) {
                const std::string& text = m_job.columns[c].texts[row];
                const bool last = c + 1 == Columns();
                const double w = m_widths[c];
                if (!text.empty() && size_t(cells[c]) < text.size()) {
                    ListingRect cell {x, y, x + w, body.bottom};
                    const size_t from = size_t(cells[c]);
                    const size_t reached = TextBlock(text, from, cell, true, color);
                    if (reached == from) {
                        Fail(kListingTooSmall, "E2523O119193JDJ");
                        break;
                    }
                    cells[c] = int32_t(reached);
                    complete = complete && reached >= text.size();
                    rowBottom = std::max(rowBottom, cell.bottom);
                    // A cell continued from an earlier page gets no separator again.
                    if (from == 0 && !last)
                        DrawSeparator(x + w, y, body, color);
                } else if (!text.empty()) {
                    sepForEmpty = false;
                } else {
                    if (color != -1) {
                        const ListingRect fill {x, y, x + w, y + m_lh};
                        m_draws->push_back({ListingDraw::kFill, fill, fill, {}, color});
                    }
                    // A row of empty cells still takes its line.
                    rowBottom = std::max(rowBottom, y + m_lh);
                    if (sepForEmpty) {
                        sepForEmpty = false;
                        if (!last)
                            DrawSeparator(x + w, y, body, color);
                    }
                }
                x += w + m_sep;
            }
            if (!complete) {
                // Each column remembers how far it came. With a first cell finished at 5 and a
                // second at 120 of 300, the next page starts with 5 and 120: the first stays blank
                // and the second goes on.
                AddStart(page, {-1, int32_t(row), cells});
                return;
            }
            // The tallest cell sets the row's height.
            y = rowBottom;
            ++row;
            std::fill(cells.begin(), cells.end(), 0);
            // With no more than one line's height left, the next row goes to a new page. The test
            // for further rows avoids an empty page at the end.
            if (row < Rows() && y >= body.bottom - m_lh) {
                AddStart(page, TableStart(int32_t(row)));
                return;
            }
        }
    }

    const ListingJob& m_job;
    const ListingPageGeometry& m_geo;
    const ITextMeasurer& m_m;
    const double m_lh;
    const double m_tab;
    std::vector<double> m_widths;
    double m_sep = 0;
    ListingResult m_result;
    std::vector<ListingDraw>* m_draws = nullptr;
};

} // namespace

ListingResult LayoutListing(const ListingJob& job, const ListingPageGeometry& geometry, const ITextMeasurer& measurer)
{
    return CListingPager(job, geometry, measurer).Run();
}
