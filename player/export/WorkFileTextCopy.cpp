// The notes and bookmark texts of the open recording, copied to the clipboard or saved as a
// text file (the view's Copy as Text and Save as Text).
#include "TextClipboard.h"

#include "ErrTexts.h"
#include "MainOpt.h"
#include "MessError.h"
#include "STLHelper.h"
#include "WorkBookExport.h"
#include "WorkFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace {

// Only borrowed: nothing here deletes the clipboard object, so whoever sets it must keep it alive
// while copies can run. The atomic lets one thread replace the pointer while another reads it.
std::atomic<ITextClipboard*> g_clipboard {nullptr};

// Notes and bookmarks stay apart so that each caller can tell whether a separator is needed. The
// dump holds the call's options for error details.
struct CopyTexts {
    std::string notes, books, dump;
};

CopyTexts MakeTexts(CWorkFile& wf, bool notes, uint32_t kinds, bool selectedOnly)
{
    CopyTexts t;
    // The options are dumped as raw integers: notes on, kinds 5 and no selection are stored as 1,
    // 5, 0.
    const int flags[] = {notes ? 1 : 0, int(kinds), selectedOnly ? 1 : 0};
    t.dump = BinToHexText(flags, sizeof flags);
    if (notes)
        t.notes = wf.info.GetCopyText();
    // Only the selected: the items the main bookmark list has selected (none without a list).
    const std::vector<uint32_t> selected = selectedOnly ? wf.book.GetSelectedIds() : std::vector<uint32_t>();
    // Null means no filter, which keeps it distinct from a selection that happens to be empty.
    t.books = GetBookText(
        wf.book, kinds, wf.Opts().GetOptBool("CopyTxtSpeakInNote"), false, selectedOnly ? &selected : nullptr);
    return t;
}

} // namespace

void SetTextClipboard(ITextClipboard* clip)
{
    g_clipboard = clip;
}

ITextClipboard* GetTextClipboard()
{
    return g_clipboard.load();
}

bool CWorkFile::CopyTxtToClipboard(bool notes, uint32_t kinds, bool selectedOnly, CMessError* err)
{
    // Stands in when the caller passes no error object, so the code below can report without a
    // null check.
    CMessError own;
    CMessError& e = err ? *err : own;
    const CopyTexts t = MakeTexts(*this, notes, kinds, selectedOnly);
    const std::string text = t.notes + (!t.notes.empty() && !t.books.empty() ? "\r\n" : "") + t.books;
    ITextClipboard* clip = GetTextClipboard();
    std::string why;
    // A clipboard that was never set and one that refuses the text end in the same error; the
    // refusal's own reason takes precedence over the general sentence.
    if (!clip || !clip->SetText(text, &why)) {
        e.SetError("E4WCZM7P9IMYFES", 170, why.empty() ? std::string("The clipboard cannot be used.") : why, t.dump);
        return false;
    }
    return true;
}

bool CWorkFile::SaveTxtToFile(const std::string& path, bool notes, uint32_t kinds, bool selectedOnly, CMessError* err)
{
    CMessError own;
    CMessError& e = err ? *err : own;
    const CopyTexts t = MakeTexts(*this, notes, kinds, selectedOnly);
    std::string head;
    const std::string name = GetWFileName();
    if (!name.empty()) {
        // A recording named /rec/a.hvk gives "File name: a.hvk" and "Folder: /rec"; one without a
        // name gets no heading at all.
        const std::filesystem::path p(name);
        head = FormatStr(
            "File name: %s\r\nFolder: %s\r\n", p.filename().string().c_str(), p.parent_path().string().c_str());
    }
    std::string text = head;
    if (!head.empty() && (!t.notes.empty() || !t.books.empty()))
        text += "\r\n";
    text += t.notes;
    if (!t.notes.empty() && !t.books.empty())
        text += "\r\n";
    text += t.books;
    // Binary mode keeps the \r\n line ends as built. An existing file is replaced.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        e.SetError("P39NWWFUAHJRRLR", uint32_t(errno), {}, BracketLine(path.c_str()) + t.dump);
        return false;
    }
    // An empty text counts as written, since 0 bytes out of 0 match, and leaves an empty file.
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Closed whatever the write returned. Buffered bytes may reach the disk only now, so a full
    // disk can show up here first.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        e.SetError("D3VH3JVTY6X5DRR", uint32_t(errno), {}, BracketLine(path.c_str()) + t.dump);
        return false;
    }
    return true;
}
