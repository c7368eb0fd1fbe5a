/*
 * Decides, without any widget, what the text dialogs offer, accept and write. One table ties each
 * bookmark data kind to its option bit and its emptiness flag; item data and label ids are counted
 * from the table's positions, so building the list and reading it back agree. Other functions
 * judge paths: they settle the extension of a text export, choose between accepting, asking and
 * refusing, and turn down attachments by extension.
 */
#include "CopyTxtRules.h"

#include "BookWndStrings.h"
#include "PathUtil.h"
#include "WorkBook.h"
#include "WorkBookExport.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <strings.h>

namespace {

// The check list's rows after the file notes: item data 1-7 in this order.
struct DataRow {
    int32_t bit;
    int CopyTxtEmpty::*empty;
};
// The order is fixed by the string table and the item data: entry i has data i + 1 and label id
// 60321 + i, so BOOKTXT_POS is data 1 with id 60321 and BOOKTXT_EVENTS data 7 with id 60327. Date
// and clock share one emptiness flag.
const std::array<DataRow, kCopyTxtItems - 1> kDataRows {{
    {BOOKTXT_POS, &CopyTxtEmpty::position},
    {BOOKTXT_DATE, &CopyTxtEmpty::dateTime},
    {BOOKTXT_CLOCK, &CopyTxtEmpty::dateTime},
    {BOOKTXT_SPEAKER, &CopyTxtEmpty::speaker},
    {BOOKTXT_PUBL, &CopyTxtEmpty::notes},
    {BOOKTXT_PRIV, &CopyTxtEmpty::privNotes},
    {BOOKTXT_EVENTS, &CopyTxtEmpty::autoBooks},
}};

std::string Labelled(unsigned id, int empty)
{
    std::string s = BookWndText(id);
    if (empty)
        s += "   " + BookWndText(BookWndStr::kEmptyMark);
    return s;
}

bool SameExt(const std::string& ext, const char* want)
{
    return strcasecmp(ext.c_str(), want) == 0;
}

} // namespace

CopyTxtEmpty CopyTxtEmptyOf(const BookTextPresence& p, bool noneConsidered)
{
    CopyTxtEmpty e;
    e.fileNotes = p.NotesWord ? 1 : 0;
    e.position = e.dateTime = (noneConsidered || p.NoItems) ? 1 : 0;
    // Without session marks no item has a clock time.
    if (p.NoRecEvents)
        e.dateTime = 1;
    e.speaker = p.NoSpeaker ? 1 : 0;
    e.notes = p.NoPublNote ? 1 : 0;
    e.privNotes = p.NoPrivNote ? 1 : 0;
    e.autoBooks = p.NoRecEvents ? 1 : 0;
    return e;
}

std::vector<CopyTxtItem> CopyTxtItems(const CopyTxtEmpty& empty, bool fileNotes, int32_t bits)
{
    std::vector<CopyTxtItem> items;
    items.push_back({0, Labelled(BookWndStr::kChoiceFileNotes, empty.fileNotes), fileNotes});
    for (size_t i = 0; i < kDataRows.size(); ++i) {
        const DataRow& r = kDataRows[i];
        const int data = int(i) + 1;
        items.push_back(
            {data, Labelled(BookWndStr::kChoiceFirstData + unsigned(i), empty.*r.empty), (bits & r.bit) != 0});
    }
    return items;
}

int32_t CopyTxtBitOf(int data)
{
    // Data 1 finds entry 0. The range test lets ReadCopyTxtChecks pass data 0 as well, which then
    // adds no bit.
    return data >= 1 && data <= int(kDataRows.size()) ? kDataRows[size_t(data - 1)].bit : 0;
}

void ReadCopyTxtChecks(const std::vector<int>& checkedData, bool* fileNotes, int32_t* bits)
{
    *fileNotes = false;
    *bits = 0;
    // Checked datas 0, 1 and 3 give *fileNotes = true and the bits BOOKTXT_POS | BOOKTXT_CLOCK.
    for (int data : checkedData) {
        if (data == 0)
            *fileNotes = true;
        *bits |= CopyTxtBitOf(data);
    }
}

std::string CopyTxtSelText(const std::string& base, bool selectedOnly, int selectedCount)
{
    return selectedOnly ? base + "  (" + std::to_string(selectedCount) + ")" : base;
}

unsigned CopyTxtRefusal(bool fileNotes, int32_t bits, bool selectedOnly, int selectedCount)
{
    // Missing data is tested first, so a choice that lacks both data and bookmarks is refused for
    // the data.
    if (!fileNotes && bits == 0)
        return BookWndStr::kNoDataChosen;
    if (selectedOnly && selectedCount <= 0)
        return BookWndStr::kNoBooksChosen;
    return 0;
}

std::string TxtPathOf(const std::string& chosen)
{
    // The file system's split: a path of any length keeps its extension apart.
    const std::string ext = std::filesystem::path(chosen).extension().string();
    if (SameExt(ext, ".txt"))
        return chosen;
    // The extension includes its dot and ends the string, so cutting its length leaves the stem:
    // "a.doc" becomes "a.txt", and "a", with an empty extension, also becomes "a.txt". "a.TXT" has
    // already been returned unchanged.
    return chosen.substr(0, chosen.size() - ext.size()) + ".txt";
}

TxtPathCheck AcceptTxtPath(const std::string& chosen, const TxtFileState& state)
{
    TxtPathCheck r;
    r.path = TxtPathOf(chosen);
    // The length is tested on the path with its final extension, since adding ".txt" can lengthen
    // it. If no branch applies, the outcome stays kAccept with an empty message.
    if (IsPathTooLong(r.path)) {
        r.outcome = TxtPathCheck::kRefuse;
        r.message = BookWndText(BookWndStr::kPathTooLong, r.path.c_str());
    } else if (state.exists && state.readOnly) {
        r.outcome = TxtPathCheck::kRefuse;
        r.message = BookWndText(BookWndStr::kTxtReadOnly, r.path.c_str());
    } else if (state.exists) {
        r.outcome = TxtPathCheck::kAskReplace;
        r.message = BookWndText(BookWndStr::kTxtReplace, r.path.c_str());
    }
    return r;
}

std::string ProposedTxtName(const std::string& recordingName)
{
    std::string name = SplitPath(recordingName).Name + ".txt";
    if (name.size() >= 260)
        name.resize(259);
    return name;
}

std::string AttachRefusal(const std::string& path)
{
    const std::string ext = SplitPath(path).Ext;
    static const char* const kRefused[] = {".hvk", ".com", ".exe", ".bat", ".cmd", ".msi"};
    // The comparison ignores case, so ".EXE" is refused like ".exe".
    const bool refused
        = std::any_of(std::begin(kRefused), std::end(kRefused), [&](const char* r) { return SameExt(ext, r); });
    return refused ? BookWndText(BookWndStr::kAttachExtRefused, ext.c_str()) : std::string();
}
