/*
 * Adds three pairs of radio buttons to an Open dialog and keeps their state in the options. The
 * constructor reads the options into the flags first, because AddChoices sets the buttons from
 * them. While the dialog is open the choice lives in the buttons alone; done copies it back to the
 * flags and the options on acceptance. The getters for the flags thus give the user's choice only
 * after OK.
 */
#include "ImpKtbDlg.h"

#include "BookWndHost.h"
#include "BookWndStrings.h"
#include "MainOpt.h"
#include "PathUtil.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

namespace {

// Two buttons of one choice in a row of their own group; the second checked when on.
QWidget* ChoiceRow(QWidget* parent, QRadioButton* first, QRadioButton* second, bool on)
{
    auto* row = new QWidget(parent);
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    // A group for each row makes its two buttons exclude each other without touching the other
    // pairs.
    auto* group = new QButtonGroup(row);
    for (QRadioButton* b : {first, second}) {
        b->setParent(row);
        group->addButton(b);
        lay->addWidget(b);
    }
    lay->addStretch(1);
    (on ? second : first)->setChecked(true);
    return row;
}

} // namespace

CImpKtbDlg::CImpKtbDlg(IBookWndHost& host, QWidget* parent)
    : CFileDlgExt(true, QString(), QString(),
        FilterOf(BookWndText(BookWndStr::kKtbFilter) + BookWndText(BookWndStr::kAllFilter)), parent),
      m_host(host)
{
    CMainOpt& o = host.Options();
    // These must be read before AddChoices runs, which takes the checked buttons from them.
    m_overwriteNotes = o.GetOptBool("ImpKtbDelFNote");
    m_overwriteBooks = o.GetOptBool("ImpKtbDelMark");
    m_copyToPrivate = o.GetOptBool("ImpKtbCopyToPriv");
    setWindowTitle(QString::fromStdString(BookWndText(BookWndStr::kImportBooks)));
    setFileMode(QFileDialog::ExistingFile);
    setDirectory(QString::fromStdString(o.GetOptStr("FoldLastKtb")));
    AddChoices();
}

void CImpKtbDlg::AddChoices()
{
    auto* notes = new QGroupBox(QString::fromStdString(BookWndText(BookWndStr::kFileNotes)), this);
    // The buttons are made without a parent; ChoiceRow gives them to its row widget, which then
    // owns them.
    m_appendNotes = new QRadioButton(BookUiText(BookUiStr::kAppend));
    m_replaceNotes = new QRadioButton(BookUiText(BookUiStr::kOverwrite));
    auto* notesLay = new QVBoxLayout(notes);
    notesLay->addWidget(ChoiceRow(notes, m_appendNotes, m_replaceNotes, m_overwriteNotes));

    auto* books = new QGroupBox(QString::fromStdString(BookWndText(BookWndStr::kBookmarks)), this);
    m_insertBooks = new QRadioButton(BookUiText(BookUiStr::kInsert));
    m_replaceBooks = new QRadioButton(BookUiText(BookUiStr::kOverwrite));
    m_intoNotes = new QRadioButton(BookUiText(BookUiStr::kNotesChoice));
    m_intoPrivate = new QRadioButton(BookUiText(BookUiStr::kPrivNotesChoice));
    auto* booksLay = new QVBoxLayout(books);
    booksLay->addWidget(ChoiceRow(books, m_insertBooks, m_replaceBooks, m_overwriteBooks));
    auto* line = new QFrame(books);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    booksLay->addWidget(line);
    booksLay->addWidget(new QLabel(BookUiText(BookUiStr::kCopyInto), books));
    // The second pair in this box is independent of the one above: insert or overwrite can be
    // combined with either target for the text.
    booksLay->addWidget(ChoiceRow(books, m_intoNotes, m_intoPrivate, m_copyToPrivate));

    auto* both = new QWidget(this);
    auto* row = new QHBoxLayout(both);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(notes);
    row->addWidget(books);
    // Both boxes go in as one widget, so they stand side by side in a single row without a label.
    AddRow(nullptr, both);
}

void CImpKtbDlg::done(int result)
{
    // On Cancel neither the flags nor the options change.
    if (result == QDialog::Accepted) {
        m_overwriteNotes = m_replaceNotes->isChecked();
        m_overwriteBooks = m_replaceBooks->isChecked();
        m_copyToPrivate = m_intoPrivate->isChecked();
        CMainOpt& o = m_host.Options();
        o.SetOptBool("ImpKtbDelFNote", m_overwriteNotes);
        o.SetOptBool("ImpKtbDelMark", m_overwriteBooks);
        o.SetOptBool("ImpKtbCopyToPriv", m_copyToPrivate);
        // Only the folder part of the chosen path is kept, as the starting folder for the next
        // time.
        o.SetOptStr("FoldLastKtb", SplitPath(GetFilePath()).FolderBs);
    }
    // The base call comes last, so the flags and options are already up to date when the dialog
    // finishes.
    CFileDlgExt::done(result);
}
