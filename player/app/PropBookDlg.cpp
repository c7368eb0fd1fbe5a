/*
 * Works in two steps: FillBookPropRec copies one item out of the book into a plain record, and the
 * dialog then builds its rows from that record alone. The constructor adds the rows common to all
 * items and calls FillAttachment for attachments. The texts for the seal row come from the string
 * table registered here.
 */
#include "PropBookDlg.h"

#include "WorkBook.h"

#include "AttachTypeInfo.h"
#include "DebugProtText.h"
#include "FileInfoText.h"
#include "PathUtil.h"
#include "STLHelper.h"
#include "StringTable.h"
#include "TimeText.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMimeDatabase>

namespace {

// The first two texts are loaded by the recording's property dialog, the last two by this one.
const StrTableEntry kPropStrings[] = {
    {60285, "Error", "Erreur"},
    {60286, "Not defined", "Non défini"},
    {60287, "yes", "oui"},
    {60288, "no", "non"},
};
// Registration runs as the initialiser of this constant, before the table is used by a dialog.
const bool kPropRegistered = RegisterStringTable(kPropStrings, sizeof kPropStrings / sizeof kPropStrings[0]);

constexpr int kSmallIcon = 16;

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

// When the item is missing, rec is left untouched. Otherwise it is reset first, so an item that is
// no attachment has an empty file name, size 0 and no flags.
bool FillBookPropRec(CWorkBook& book, uint32_t id, BookPropRec* rec)
{
    const std::optional<CBookItem> it = book.FindItem(id);
    if (!it)
        return false;
    *rec = BookPropRec();
    rec->nItemId = it->Id;
    rec->strNote = CWorkBook::PublNoteOf(&*it, false);
    rec->dPos = book.PosToSec(it->Pos);
    rec->ftCreated = it->CrTimeLoc;
    rec->ftTime = book.GetItemClockTime(id);
    if (it->Kind() == BK_ATTACH) {
        rec->strAttFile = it->AttachName;
        // A negative size becomes 0; converted directly to unsigned it would turn into a huge
        // number.
        rec->nAttSize = uint64_t(std::max<int64_t>(it->AttachSize, 0));
        rec->nFlags = (it->Flags & BOOKF_SEAL_ATTACH) ? CPropBookDlg::kFlagSealed : 0;
    }
    return true;
}

CPropBookDlg::CPropBookDlg(const BookPropRec& rec, QWidget* parent) : CPropDlg(parent), m_rec(rec)
{
    (void)kPropRegistered;
    setWindowTitle("Bookmark Properties");
    AddRow("ID of item:", 3307)->setText(QString::asprintf("0x%08X", rec.nItemId));
    AddRow("Created:", 3308)->setText(Q(FileTimeToText(rec.ftCreated, FTT_LONGDATE | FTT_NOLOCAL)));
    AddRow("Time:", 3311)->setText(Q(FileTimeToText(rec.ftTime, FTT_LONGDATE | FTT_NOLOCAL)));
    AddRow("Position:", 3309)->setText(Q(LoadStr(60583, SecToTimeText(rec.dPos, 2, 4).c_str())));
    QLabel* note = AddRow("Note:", 3310);
    note->setText(Q(rec.strNote));
    note->setWordWrap(true);
    // The kind is the top 4 bits of the id: 0xA0000012 >> 28 gives 10, an attachment.
    if ((rec.nItemId >> 28) == kKindAttachment)
        FillAttachment();
}

// Reads m_rec, which refers to the caller's record and is no copy, so it has to run while that
// record exists.
void CPropBookDlg::FillAttachment()
{
    const PathParts parts = SplitPath(m_rec.strAttFile);
    // The type is matched by the file name alone; the content is not read.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(Q(m_rec.strAttFile), QMimeDatabase::MatchExtension);

    auto* fileRow = new QHBoxLayout;
    m_fileIcon = NamedLabel(3305);
    // The icon of the exact type is preferred, then the generic one. If the theme has neither, the
    // label is hidden.
    const QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    m_fileIcon->setPixmap(icon.pixmap(kSmallIcon, kSmallIcon));
    m_fileIcon->setVisible(!icon.isNull());
    QLabel* name = NamedLabel(3302);
    name->setText(Q(parts.Name + parts.Ext));
    fileRow->addWidget(m_fileIcon);
    fileRow->addWidget(name, 1);
    m_form->addRow("Attached file:", fileRow);

    AddRow("Type of file:", 3300)->setText(AttachTypeText(m_rec.strAttFile));

    // The program the desktop opens the type with; none found leaves the row empty. Programs
    // carry no icon of their own here, so the name starts where the file's name starts.
    std::string progName, progFile;
    // A default type means the name was not recognised, so the extension is looked up in place of
    // the type name.
    GetAssocApp(nullptr, type.isDefault() ? parts.Ext : type.name().toStdString(), &progName, &progFile);
    AddRow("Opens with:", 3301)->setText(Q(progName));

    AddRow("Size:", 3303)->setText(Q(GetSizeText(int64_t(m_rec.nAttSize))));
    AddRow("Seal:", 3304)->setText(Q(LoadStr((m_rec.nFlags & kFlagSealed) ? 60287 : 60288)));
}
