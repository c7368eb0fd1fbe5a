// The bookmark list's commands on the open recording's model: delete, reposition, seal marks,
// the sealed flag of attachments and the import of an auto-bookmark side file.
#include "BookListPane.h"

#include "BookFrameHost.h"
#include "BookItem.h"
#include "BookWndHost.h"
#include "BookWndStrings.h"
#include "ErrTexts.h"
#include "ImpKtbDlg.h"
#include "MainOpt.h"
#include "MessError.h"
#include "OptHost.h"
#include "STLHelper.h"
#include "WorkFile.h"

#include <QGuiApplication>

namespace {

// Reduces an item to what the command rules look at. A data position of zero or less becomes 0, so
// a negative value can't turn into a huge unsigned one.
BookCmdItem CmdItemOf(const CBookItem& it)
{
    BookCmdItem c;
    c.kind = it.Kind();
    c.flags = it.Flags;
    c.hasPos = it.NoPos == 0;
    c.attachDataPos = it.DataPos > 0 ? uint64_t(it.DataPos) : 0;
    return c;
}

} // namespace

// Collects the facts on which a command is enabled or not, and decides nothing itself. The
// selection is read from the book by id, so an item that has gone from the book while its row is
// still listed is noticed.
BookCmdState CBookViewList::CommandState(int cmd) const
{
    BookCmdState s;
    s.viewAllows = m_frame.IsCmdEnabled(cmd);
    CWorkBook* book = m_model.Book();
    CWorkFile* wf = m_frame.WorkFile();
    s.hasModel = book != nullptr && wf != nullptr;
    s.rowCount = m_model.Count();
    s.serverEdit = m_host.RecordingNotes().webEdit;
    s.sealPassGiven = wf && wf->bPassword;
    const std::vector<uint32_t> ids = SelectedIds();
    if (!ids.empty())
        s.firstRow = m_model.RowOfId(ids.front());
    for (size_t i = 0; book && i < ids.size(); ++i) {
        const std::optional<CBookItem> it = book->FindItem(ids[i]);
        if (!it) {
            // Only the first selected item counts for itemFound; others that are missing are just
            // left out. With two rows selected and the first item gone, itemFound is false and
            // selected has one entry.
            if (i == 0)
                s.itemFound = false;
            continue;
        }
        s.selected.push_back(CmdItemOf(*it));
    }
    if (!ids.empty() && s.selected.empty())
        s.selected.resize(1); // the rows count; the item is missing
    return s;
}

// Callers clear g_MessErr before the step that may fail, so the box tells of that failure alone;
// site marks which call it was.
void CBookViewList::ShowError(const char* site)
{
    g_MessErr.AddPoint(site);
    m_host.MessErrBox();
}

void CBookViewList::DeleteSelected()
{
    CWorkBook* book = m_model.Book();
    CWorkFile* wf = m_frame.WorkFile();
    const std::vector<uint32_t> ids = SelectedIds();
    if (!book || !wf || ids.empty())
        return;
    // The kind of an item is the top four bits of its id, so it can be told without asking the
    // book.
    const bool oneAttach = ids.size() == 1 && (ids[0] >> 28) == BK_ATTACH;
    if (m_host.Options().GetOptBool("ConfirmDelItem")) {
        std::string name;
        if (oneAttach)
            book->GetItemAttach(ids[0], nullptr, nullptr, nullptr, nullptr, &name);
        const std::string ask
            = oneAttach ? BookWndText(BookWndStr::kAskDeleteAttach, name.c_str()) : BookWndText(BookWndStr::kAskDelete);
        if (m_host.MessageBox(ask, kMbYesNo | kMbIconWarning) != kIdYes)
            return;
    }
    // An attachment's data go first: when they cannot be removed the item stays, so nothing
    // in the recording is left without an item that names it.
    if (oneAttach) {
        // For an attachment the end position holds the place of its data, not the end of a time
        // range.
        const int64_t dataPos = book->GetItemEndPos(ids[0]);
        g_MessErr.Clear();
        if (!wf->DeleteAttachData(&g_MessErr, uint64_t(std::max<int64_t>(dataPos, 0)))) {
            ShowError("HX824W44UVBWXY6");
            return;
        }
    }
    bool sealMark = false;
    for (uint32_t id : ids)
        sealMark = sealMark || CWorkBook::IsSealMark(id >> 28);
    // With a seal mark gone the remaining marks may pair up differently, so the areas are worked
    // out again, after the deletion.
    book->DeleteItems(ids.data(), int(ids.size()));
    if (sealMark)
        SealAttachmentsInSeals();
    Refresh(false);
}

// Moves the first selected item to the current position. The id comes as a signed 64-bit value:
// ids use all 32 bits, and a negative result can then mean that nothing is selected.
void CBookViewList::Reposition()
{
    CWorkBook* book = m_model.Book();
    CWorkFile* wf = m_frame.WorkFile();
    const int64_t first = GetFirstSelectedId();
    if (!book || !wf || first < 0)
        return;
    const uint32_t id = uint32_t(first);
    const uint32_t kind = id >> 28;
    const int64_t pos = int64_t(wf->GetCurPos());
    int64_t second = 0;
    // SetItemPos takes a second position whose meaning depends on the kind: a seal mark gets the
    // current data position, an attachment keeps the data place it had, and other kinds get 0.
    // Passing 0 for an attachment would lose the link to its data.
    if (CWorkBook::IsSealMark(kind)) {
        uint64_t dataPos = 0, keyPos = 0;
        g_MessErr.Clear();
        if (!wf->GetCurXPos(&dataPos, &keyPos)) {
            ShowError("WIMSFVVJZPZC5U5");
            return;
        }
        second = int64_t(dataPos);
    } else if (kind == BK_ATTACH) {
        second = book->GetItemEndPos(id);
    }
    book->SetItemPos(id, pos, second);
    if (CWorkBook::IsSealMark(kind))
        SealAttachmentsInSeals();
    Refresh(false);
}

// Adds a begin or end mark at the current position. Without the recording's password it only
// warns, and the second line of the warning tells a wrong password from none given.
void CBookViewList::AddSealMark(bool begin)
{
    CWorkBook* book = m_model.Book();
    CWorkFile* wf = m_frame.WorkFile();
    if (!book || !wf)
        return;
    if (!wf->bPassword) {
        const unsigned why = wf->IsKeyProtected() ? BookWndStr::kSealPassWrong : BookWndStr::kNoSealPass;
        Warn(BookWndText(BookWndStr::kNoSealMark) + "\r\n" + BookWndText(why));
        return;
    }
    clearSelection();
    uint64_t dataPos = 0, keyPos = 0;
    g_MessErr.Clear();
    if (!wf->GetCurXPos(&dataPos, &keyPos)) {
        ShowError("5AADC4F8W8TWBHC");
        return;
    }
    const uint32_t id = book->AddSealMark(begin, int64_t(wf->GetCurPos()), int64_t(dataPos), 0);
    if (id == 0) {
        ShowError("6NSXH95TAK28MM6");
        return;
    }
    if (!m_model.UpdateItem(id))
        return;
    SealAttachmentsInSeals();
    Refresh(false);
    // The row is looked up after the refresh, since sorting may have moved it.
    SelectRows({m_model.RowOfId(id)});
}

// Sets the sealed flag on attachments that lie within a closed seal. It never clears a flag, so an
// attachment once sealed stays so when its marks are moved or deleted. The loop runs over a copy
// of the items, which the flag changes in the book don't disturb.
void CBookViewList::SealAttachmentsInSeals()
{
    CWorkBook* book = m_model.Book();
    if (!book)
        return;
    const std::vector<CBookItem> items = book->GetItemsCopy();
    std::vector<BookArea> areas;
    bool unmatched = false;
    book->BuildSealAreas(items, &areas, &unmatched);
    const int sealed = 1;
    for (const CBookItem& it : items) {
        if (it.Kind() != BK_ATTACH || (it.Flags & BOOKF_SEAL_ATTACH))
            continue;
        const uint64_t pos = uint64_t(std::max<int64_t>(it.Pos, 0));
        // The begin belongs to the area and the end doesn't: in an area from 100 to 200, an
        // attachment at 100 is sealed and one at 200 isn't. Areas still open seal nothing.
        for (const BookArea& a : areas)
            if (!a.IsOpen() && pos >= a.BeginPos && pos < a.EndPos) {
                book->SetItemFlags(it.Id, &sealed, nullptr);
                break;
            }
    }
}

void CBookViewList::ToggleAttachSeal()
{
    CWorkBook* book = m_model.Book();
    const int64_t first = GetFirstSelectedId();
    uint32_t flags = 0;
    if (!book || first < 0 || !book->GetItemFlags(uint32_t(first), &flags, nullptr))
        return;
    const int on = flags ? 0 : 1;
    book->SetItemFlags(uint32_t(first), &on, nullptr);
    Refresh(false);
}

// Imports only into a recording that has events; otherwise it warns before the dialog opens.
void CBookViewList::ImportKtb()
{
    CWorkFile* wf = m_frame.WorkFile();
    if (!wf)
        return;
    if (!wf->book.HasEvents) {
        Warn(BookWndText(BookWndStr::kKtbNoAuto));
        return;
    }
    CImpKtbDlg dlg(m_host, this);
    dlg.SetPrivRegPath("ImpKtb");
    m_frame.SetModalOpen(true);
    const bool ok = dlg.exec() == QDialog::Accepted;
    m_frame.SetModalOpen(false);
    // Asked again because events are handled while the dialog runs, and the recording may have
    // been closed or replaced meanwhile; the old pointer must not be used.
    wf = m_frame.WorkFile();
    if (!ok || !wf)
        return;
    const std::string path = dlg.GetFilePath();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    g_MessErr.Clear();
    const bool imported
        = wf->ImportKtb(path, dlg.OverwriteNotes(), dlg.OverwriteBooks(), dlg.CopyToPrivate(), &g_MessErr);
    // Restored before any message box, which would otherwise show the wait cursor.
    QGuiApplication::restoreOverrideCursor();
    if (!imported) {
        g_MessErr.AddTextExt(BracketLine(path.c_str()));
        ShowError("B34P5M8FMV9H6FC");
        return;
    }
    m_frame.RecordingTextsChanged();
    Refresh(true);
    m_host.MessageBox(BookWndText(BookWndStr::kKtbImported, path.c_str()), kMbOk);
}
