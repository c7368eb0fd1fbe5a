/*
 * Makes the bookmark list's decisions as plain functions over numbers and arrays, without state or
 * widgets: a row's icon, the row playback selects, the panes' heights and the column layout. The
 * searches by time need the rows in ascending order and answer with a row index, or -1 for no row
 * or no change. A column layout is one array indexed by column id, with the display place as value
 * and -1 for hidden; ShownIds turns it back into ids in order.
 */
#include "BookListRules.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kRuleKindAttach = 10;
constexpr int kMaxColumnWidth = 10000;
constexpr int kIconFirstFlag = 13; // the plain bookmark's flag icons 13..16 for bits 0..3
} // namespace

int GetBookItemIcon(uint32_t id, bool sealedAttach, uint32_t flags)
{
    // Index by kind: 0 plain, 1-4 recording events, 5 docket, 6/7 seal marks, 8/9 mute,
    // 10 attachment, 11/12 motion, 13/14 redaction, 15 none.
    static constexpr int kByKind[16] = {0, 1, 1, 1, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 0};
    // The kind is the id's top four bits, so it is 0 to 15 and cannot run past kByKind.
    const uint32_t kind = id >> 28;
    if (kind == 0) {
        // The lowest set bit wins: flags 6 (bits 1 and 2) gives icon 14.
        for (int bit = 0; bit < 4; ++bit)
            if (flags & (1u << bit))
                return kIconFirstFlag + bit;
        return 0;
    }
    if (kind == kRuleKindAttach && sealedAttach)
        return 8;
    return kByKind[kind];
}

bool IsAutoBookKind(uint32_t kind)
{
    return (kind >= 1 && kind <= 4) || (kind >= 6 && kind <= 9) || kind == 11 || kind == 12;
}

int64_t RoundToSecond(double sec)
{
    return int64_t(std::llround(sec));
}

// With rows at 10, 20, 20, 30, playback at 20 and row 0 selected, row 3 is the bound and the walk
// back finds row 1, the first of the equal ones. With row 2 selected the answer is -1, since that
// row already has the playing second.
int AutoScrollTarget(const std::vector<int64_t>& rowSecs, int firstSelected, int64_t playSec)
{
    const int last = int(rowSecs.size()) - 1;
    if (last < 0)
        return -1;
    const int c = firstSelected >= 0 && firstSelected <= last ? firstSelected : 0;
    // A later row close below the selection bounds the search; else it starts at the end.
    int upper = last;
    for (int r = std::min(last, c + 3); r >= c; --r)
        if (rowSecs[size_t(r)] > playSec) {
            upper = r;
            break;
        }
    int equal = -1, earlier = -1;
    for (int r = upper; r >= 0; --r) {
        const int64_t t = rowSecs[size_t(r)];
        if (t == playSec)
            equal = r;
        else if (t < playSec) {
            earlier = r;
            break;
        }
    }
    const int target = equal >= 0 ? equal : (earlier >= 0 ? earlier : 0);
    if (firstSelected < 0)
        return target; // nothing selected yet: playback gives the list its row
    if (target == c || (rowSecs[size_t(target)] == playSec && rowSecs[size_t(c)] == playSec))
        return -1;
    return target;
}

int SelectClosestRow(const std::vector<double>& rowSecs, double playSec)
{
    if (rowSecs.empty())
        return -1;
    int before = -1;
    for (size_t r = 0; r < rowSecs.size() && rowSecs[r] <= playSec; ++r)
        before = int(r);
    if (before < 0)
        return 0;
    const size_t after = size_t(before) + 1;
    // Rows at 10 and 20 with playback at 16 give row 1 (4 against 6 away); at 15 the tie stays
    // with the earlier row.
    if (after < rowSecs.size() && rowSecs[after] - playSec < playSec - rowSecs[size_t(before)])
        return int(after);
    return before;
}

int GoToRow(int firstSelected, int rowCount, int direction)
{
    if (rowCount <= 0 || firstSelected < 0 || firstSelected >= rowCount)
        return -1;
    return std::clamp(firstSelected + (direction > 0 ? 1 : direction < 0 ? -1 : 0), 0, rowCount - 1);
}

SplitRows InitialSplitRows(int stored0, int stored1, int height)
{
    if (stored0 == -1 || stored1 == -1 || stored0 + stored1 >= height)
        return {height / 2, height - height / 2, false};
    return {stored0, stored1, false};
}

SplitRows ResizeSplitRows(int row0, int row1, int height, bool toggle)
{
    SplitRows out {row0, row1, toggle};
    const int before = row0 + row1;
    if (before == 0 || height == 0 || before == height)
        return out;
    // Both rows take half the change and an odd pixel goes to them in turn: 50 and 51 grown to 104
    // get 1 each, then row0 gets the third and toggle flips.
    const int share = (height - before) / 2;
    out.row0 += share;
    out.row1 += share;
    const int sum = out.row0 + out.row1;
    if (height > before && sum < height) {
        (out.toggle ? out.row1 : out.row0) += 1;
        out.toggle = !out.toggle;
    } else if (height < before && sum > height) {
        (out.toggle ? out.row1 : out.row0) -= 1;
        out.toggle = !out.toggle;
    }
    out.row0 = std::max(out.row0, 0);
    out.row1 = std::max(out.row1, 0);
    return out;
}

std::vector<int> BookColumnLayout::ShownIds() const
{
    std::vector<int> ids;
    for (int p = 0; p < kBookColumns; ++p)
        for (int id = 0; id < kBookColumns; ++id)
            if (pos[size_t(id)] == p)
                ids.push_back(id);
    return ids;
}

int BookColumnLayout::ShownCount() const
{
    return int(std::count_if(pos.begin(), pos.end(), [](int p) { return p >= 0; }));
}

std::array<int, kBookColumns> ParseVisibleColumns(const std::vector<int32_t>& stored)
{
    std::array<int, kBookColumns> pos {-1, -1, -1, -1, -1};
    bool valid = !stored.empty() && stored.size() <= size_t(kBookColumns);
    for (size_t i = 0; valid && i < stored.size(); ++i) {
        const int32_t id = stored[i];
        valid = id >= 0 && id < kBookColumns && pos[size_t(id)] < 0;
        if (valid)
            pos[size_t(id)] = int(i);
    }
    // One bad entry (unknown id, duplicate, too many) drops the stored list as a whole, places
    // already set included.
    if (!valid)
        pos = {0, 1, 2, -1, -1};
    return pos;
}

bool HasStoredColumnWidths(const std::vector<int32_t>& stored)
{
    return stored.size() >= size_t(kBookColumns)
        && std::all_of(stored.begin(), stored.begin() + kBookColumns, [](int32_t w) { return w >= 0; });
}

std::array<int, kBookColumns> ParseColumnWidths(const std::vector<int32_t>& stored, int listWidth, int scrollBarWidth)
{
    std::array<int, kBookColumns> width {};
    if (HasStoredColumnWidths(stored)) {
        std::copy_n(stored.begin(), kBookColumns, width.begin());
        return width;
    }
    width.fill(std::max(0, (listWidth - scrollBarWidth - 1) * 33 / 100));
    return width;
}

bool ToggleColumn(std::array<int, kBookColumns>& pos, int id)
{
    if (id < 0 || id >= kBookColumns)
        return false;
    int& p = pos[size_t(id)];
    if (p < 0) {
        // The place is the count of shown columns with a lower id: in {1, -1, 0, -1, -1} showing
        // id 1 gives place 1, and id 0 moves up to 2.
        int at = id;
        for (int i = 0; i < id; ++i)
            if (pos[size_t(i)] < 0)
                --at;
        for (int& q : pos)
            if (q >= at)
                ++q;
        p = at;
        return true;
    }
    if (std::count_if(pos.begin(), pos.end(), [](int q) { return q >= 0; }) <= 1)
        return false;
    const int was = p;
    p = -1;
    // Later columns move down one, so the places stay without gaps.
    for (int& q : pos)
        if (q > was)
            --q;
    return true;
}

int ClampColumnWidth(int width, int minimum)
{
    // The upper bound is applied last and so wins over a larger minimum.
    return std::min(std::max(width, minimum), kMaxColumnWidth);
}
