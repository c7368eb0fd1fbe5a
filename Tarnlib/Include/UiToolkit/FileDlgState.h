// How a kind of file dialog was last left, kept per user under the root path of all file
// dialogs plus the kind's private path: view, sort command and direction, grouping, size and
// the details view's columns ("%d~%d:%d;" per column: index, width, display order). "UseParam"
// 0 under the root switches remembering off for every kind.
#pragma once
#include <string>
#include <vector>

constexpr int FDV_LARGE_ICONS = 28713;
constexpr int FDV_SMALL_ICONS = 28714;
constexpr int FDV_LIST = 28715;
constexpr int FDV_DETAILS = 28716;
constexpr int FDV_THUMBNAILS = 28717;
constexpr int FDV_TILES = 28718;
constexpr int FDS_NAME = 30210;
constexpr int FDS_SIZE = 30211;
constexpr int FDS_TYPE = 30212;
constexpr int FDS_DATE = 30213;

struct FileDlgState {
    int view = FDV_LIST;
    int sort = FDS_NAME;
    int descending = 0;
    int grouping = 0;
    int height = 0;
    int width = 0;
    std::string columns;
};

struct FileDlgColumn {
    int index = 0;
    int width = 0;
    int order = 0;
};

// Entries followed by ";"; widths limited to 10000 and raised below 7 to 6. An entry that is
// not three numbers in the "~" and ":" form is skipped, the others still apply.
std::vector<FileDlgColumn> ParseFileDlgColumns(const std::string& text);
std::string FormatFileDlgColumns(const std::vector<FileDlgColumn>& columns);
// 30210 + c for details columns 1-3, else 30210 (name); and back (-1 for other commands).
int SortCmdFromColumn(int column);
int ColumnFromSortCmd(int sort);

// False when the root's "UseParam" is 0 or cannot be read; missing means on.
bool ReadFileDlgUse(const std::string& rootPath);
// Reads "View", "Sort", "Descending", "Grouping", "Height", "Width", "Columns" in that order;
// the first missing or unreadable value ends the reading (the rest keep their values).
void ReadFileDlgState(const std::string& keyPath, FileDlgState* state);
// Writes them in the same order; the first failure ends the writing. False on failure.
bool WriteFileDlgState(const std::string& keyPath, const FileDlgState& state);
// "Params(view=%d, sort=%d, desc=%d, gr=%d, h=%d, w=%d, col=%s)".
std::string FileDlgParamsText(const FileDlgState& s);
