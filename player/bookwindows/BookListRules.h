// The bookmark window's rules that need no window: the icon of an item, the row playback
// selects, Select Closest and Go To, the splitter's share of a new height and the column
// layout of the list. Pure functions, so the list and the frame stay thin.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

// The icon index of an item (0..16, the order of the list's image list) from its id (kind in
// the top 4 bits), the sealed flag of an attachment and the flag word of a plain bookmark.
int GetBookItemIcon(uint32_t id, bool sealedAttach, uint32_t flags);
// Kinds the list shows only while "ViewShowAuto" is set: recording events, seal marks, mute
// and motion marks.
bool IsAutoBookKind(uint32_t kind);

// The row playback selects, from the rows' times and the play time, all in whole seconds, and
// the first selected row (-1: none). -1 when the selection stays as it is.
int AutoScrollTarget(const std::vector<int64_t>& rowSecs, int firstSelected, int64_t playSec);
// Seconds (0.1 s resolution) to the whole second auto-scroll compares.
int64_t RoundToSecond(double sec);
// The row nearest the play time: the later neighbour only when strictly nearer; the first row
// when all lie after it; -1 for no rows.
int SelectClosestRow(const std::vector<double>& rowSecs, double playSec);
// The row Go To moves to from the first selected one: direction -1 previous, 0 current, 1
// next, kept inside the rows; -1 without rows or selection.
int GoToRow(int firstSelected, int rowCount, int direction);

// The two rows of the frame's splitter. One toggle, shared by every bookmark window, decides
// which row gets the odd pixel of a change.
struct SplitRows {
    int row0 = 0, row1 = 0;
    bool toggle = false;
};
// The first rows: the stored heights, or half the height each (the lower one takes the odd
// pixel) when either is -1 or together they do not fit.
SplitRows InitialSplitRows(int stored0, int stored1, int height);
// The rows after the client area changed its height from row0 + row1 to height: the change is
// shared, and an odd pixel goes to the row the toggle names.
SplitRows ResizeSplitRows(int row0, int row1, int height, bool toggle);

// The list's five columns by id: Time, Speaker, Notes, Private Notes, Position.
constexpr int kBookColumns = 5;
enum BookColumnId { kColTime = 0, kColSpeaker = 1, kColNotes = 2, kColPrivNotes = 3, kColPosition = 4 };
struct BookColumnLayout {
    std::array<int, kBookColumns> pos {-1, -1, -1, -1, -1}; // by id: place in the list, -1 hidden
    std::array<int, kBookColumns> width {-1, -1, -1, -1, -1};
    // The shown column ids in display order.
    std::vector<int> ShownIds() const;
    int ShownCount() const;
};
// The positions of "BookVisibleCol" (column ids in display order): valid with 1 to 5 entries,
// each an id 0..4 shown once; anything else gives Time, Speaker, Notes.
std::array<int, kBookColumns> ParseVisibleColumns(const std::vector<int32_t>& stored);
// The widths of "BookListCol": when any is negative (or they are missing), all five are a
// third of the list's usable width.
std::array<int, kBookColumns> ParseColumnWidths(const std::vector<int32_t>& stored, int listWidth, int scrollBarWidth);
// Whether "BookListCol" holds widths of its own (else they come from the list's width).
bool HasStoredColumnWidths(const std::vector<int32_t>& stored);
// Shows a hidden column (inserted at its id less the hidden columns before it) or hides a
// shown one; false, with nothing changed, when it is the only one shown.
bool ToggleColumn(std::array<int, kBookColumns>& pos, int id);
// A width as the list takes it: at least the minimum, at most 10000.
int ClampColumnWidth(int width, int minimum);
