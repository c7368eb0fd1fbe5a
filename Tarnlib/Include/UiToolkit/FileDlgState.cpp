/*
 * Turns the remembered state of a file dialog into registry values and back, and its column list
 * into text and back. Reader and writer go through the same value names in the same order, so a
 * read that stops early leaves the later fields as the caller had set them. Each registry function
 * opens the key with an error object and access object of its own, so no state is shared between
 * calls.
 */
#include "FileDlgState.h"

#include "MessError.h"
#include "RegAccess.h"
#include "STLHelper.h"

#include <algorithm>
#include <charconv>

namespace {

// The number must fill the whole string: "12" passes, while "12x", " 12" and an empty string fail.
bool ParseInt(const std::string& s, int* out)
{
    const char* b = s.data();
    const char* e = b + s.size();
    auto r = std::from_chars(b, e, *out);
    return r.ec == std::errc() && r.ptr == e;
}

// "3~120:0" gives index 3, width 120, order 0. On failure c may be half filled, so the caller has
// to drop it.
bool ParseEntry(const std::string& entry, FileDlgColumn* c)
{
    const size_t tilde = entry.find('~');
    // The colon is looked for only behind the tilde, so "3:120~0" is refused.
    const size_t colon = tilde == std::string::npos ? std::string::npos : entry.find(':', tilde + 1);
    if (colon == std::string::npos)
        return false;
    return ParseInt(entry.substr(0, tilde), &c->index)
        && ParseInt(entry.substr(tilde + 1, colon - tilde - 1), &c->width)
        && ParseInt(entry.substr(colon + 1), &c->order) && c->index >= 0;
}

} // namespace

std::vector<FileDlgColumn> ParseFileDlgColumns(const std::string& text)
{
    std::vector<FileDlgColumn> out;
    size_t start = 0;
    // Text behind the last ";" is never reached, so an entry without its ";" is dropped.
    for (size_t semi = text.find(';'); semi != std::string::npos; semi = text.find(';', start)) {
        FileDlgColumn c;
        if (ParseEntry(text.substr(start, semi - start), &c)) {
            c.width = std::min(c.width, 10000);
            if (c.width < 7)
                c.width = 6;
            out.push_back(c);
        }
        start = semi + 1;
    }
    return out;
}

std::string FormatFileDlgColumns(const std::vector<FileDlgColumn>& columns)
{
    std::string out;
    for (const FileDlgColumn& c : columns)
        out += FormatStr("%d~%d:%d;", c.index, c.width, c.order);
    return out;
}

int SortCmdFromColumn(int column)
{
    return column >= 1 && column <= 3 ? FDS_NAME + column : FDS_NAME;
}

int ColumnFromSortCmd(int sort)
{
    // 30213 gives column 3, and 30210 gives 0.
    return sort >= FDS_NAME && sort <= FDS_DATE ? sort - FDS_NAME : -1;
}

bool ReadFileDlgUse(const std::string& rootPath)
{
    CMessError local(1);
    CRegAccess reg(&local);
    const int open = reg.OpenIfExists(HKEY_CURRENT_USER, rootPath.c_str(), KEY_READ);
    if (open == 0)
        return true;
    if (open < 0)
        return false;
    uint32_t v = 1;
    const int r = reg.ReadDword("UseParam", &v);
    // Here 0 stands for a missing value, which leaves remembering on.
    return r == 0 || (r == 1 && v != 0);
}

void ReadFileDlgState(const std::string& keyPath, FileDlgState* s)
{
    CMessError local(1);
    CRegAccess reg(&local);
    if (reg.OpenIfExists(HKEY_CURRENT_USER, keyPath.c_str(), KEY_READ) != 1)
        return;
    // Pointers and names pair up by position, so both arrays must change together, and the
    // writer's with them.
    int* const ints[] = {&s->view, &s->sort, &s->descending, &s->grouping, &s->height, &s->width};
    const char* const names[] = {"View", "Sort", "Descending", "Grouping", "Height", "Width"};
    for (size_t i = 0; i < std::size(ints); ++i) {
        uint32_t v = 0;
        if (reg.ReadDword(names[i], &v) != 1)
            return;
        *ints[i] = static_cast<int>(v);
    }
    std::string cols;
    if (reg.ReadStr("Columns", &cols) == 1)
        s->columns = cols;
}

bool WriteFileDlgState(const std::string& keyPath, const FileDlgState& s)
{
    CMessError local(1);
    CRegAccess reg(&local);
    if (reg.Open(HKEY_CURRENT_USER, keyPath.c_str(), KEY_WRITE) != 1)
        return false;
    const int ints[] = {s.view, s.sort, s.descending, s.grouping, s.height, s.width};
    const char* const names[] = {"View", "Sort", "Descending", "Grouping", "Height", "Width"};
    // Values written before a failure stay in the registry.
    for (size_t i = 0; i < std::size(ints); ++i)
        if (reg.SetDword(names[i], static_cast<uint32_t>(ints[i])) != 1)
            return false;
    return reg.SetStr("Columns", s.columns.c_str()) == 1;
}

std::string FileDlgParamsText(const FileDlgState& s)
{
    return FormatStr("Params(view=%d, sort=%d, desc=%d, gr=%d, h=%d, w=%d, col=%s)", s.view, s.sort, s.descending,
        s.grouping, s.height, s.width, s.columns.c_str());
}
