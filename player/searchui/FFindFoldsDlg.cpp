/*
 * Edits a list of folders and puts single folders into or out of the search index. Changes to the
 * list stay in its rows until accept() copies them to m_folders, while index changes take effect
 * at once and are not undone by Cancel. The "on" or "off" text in a row's second column decides
 * which index button is enabled, so it is read anew after an index change. A timer refreshes the
 * state line and the buttons, but not those texts.
 */
#include "FFindFoldsDlg.h"

#include "BrowseFolder.h"
#include "IndexBackground.h"
#include "ListCtrlExt.h"
#include "MainOpt.h"
#include "SearchIndexer.h"
#include "STLHelper.h"
#include "WSearchCatalog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {
constexpr const char* kWidthsOpt = "FFindFoldsCol";
constexpr int kColumns = 2;
constexpr int kPollMs = 1000;

bool Exists(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0;
}

// "Index: 2 000 recordings in 1 folder, up to date." and its kin.
std::string StateText(const IndexStatus& st, bool passRuns)
{
    int folders = 0;
    // The roots also hold folders that are left out of the index; only the included ones are
    // counted.
    for (const CCrawlScope::Root& r : st.roots)
        folders += r.include ? 1 : 0;
    // Either sign is enough: the caller's flag for a pass in this program or the status the index
    // reports. One file in two folders with neither sign reads "Index: 1 recording in 2 folders,
    // up to date."
    const bool running = passRuns || st.status == "INCREMENTAL_CRAWL";
    return FormatStr("Index: %lld recording%s in %d folder%s, %s.", static_cast<long long>(st.files),
        st.files == 1 ? "" : "s", folders, folders == 1 ? "" : "s", running ? "indexing" : "up to date");
}
} // namespace

CFFindFoldsDlg::CFFindFoldsDlg(std::vector<std::string> folders, CMainOpt& opts, std::string indexPath, QWidget* parent)
    : CDlgExt(parent), m_opts(opts), m_indexPath(std::move(indexPath)), m_folders(std::move(folders))
{
    setWindowTitle("Folders");
    setObjectName("dlg921");
    placementSection = "ListWnd\\FFindFolds";
    restorePos = 1;
    setMinimumSize(100, 50);
    resize(460, 260);

    m_list = new CListCtrlExt(this);
    m_list->setObjectName("ctrl3230");
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_add = new QPushButton("Add", this);
    m_add->setObjectName("ctrl3231");
    m_delete = new QPushButton("Delete", this);
    m_delete->setObjectName("ctrl3232");
    m_index = new QPushButton("Index", this);
    m_index->setObjectName("ctrlIndex");
    m_unindex = new QPushButton("Stop Indexing", this);
    m_unindex->setObjectName("ctrlUnindex");
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    m_state = new QLabel(this);
    m_state->setObjectName("indexState");
    m_state->setWordWrap(true);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_delete);
    buttons->addSpacing(8);
    buttons->addWidget(m_index);
    buttons->addWidget(m_unindex);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* left = new QVBoxLayout;
    left->addWidget(m_list, 1);
    left->addWidget(m_state);
    auto* lay = new QHBoxLayout(this);
    lay->addLayout(left, 1);
    lay->addLayout(buttons);
    connect(m_add, &QPushButton::clicked, this, &CFFindFoldsDlg::OnAdd);
    connect(m_delete, &QPushButton::clicked, this, &CFFindFoldsDlg::OnDelete);
    connect(m_index, &QPushButton::clicked, this, &CFFindFoldsDlg::OnIndex);
    connect(m_unindex, &QPushButton::clicked, this, &CFFindFoldsDlg::OnStopIndexing);
    connect(m_list, &QTreeWidget::currentItemChanged, this, &CFFindFoldsDlg::UpdateIndexButtons);
    // Has to be settled before the first row is added, because each row asks this index whether it
    // covers the folder.
    if (m_indexPath.empty())
        m_indexPath = CSearchIndexDb::DefaultPath();
    m_poll = new QTimer(this);
    connect(m_poll, &QTimer::timeout, this, &CFFindFoldsDlg::UpdateIndexState);
    // Timeouts arrive only through the event loop, so none can come before the constructor is
    // done; it fills the state line itself at its end.
    m_poll->start(kPollMs);
    connect(ok, &QPushButton::clicked, this, &CFFindFoldsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CFFindFoldsDlg::reject);

    std::vector<int> widths(kColumns, -1);
    m_opts.GetOptIntArrayFix(kWidthsOpt, widths.data(), kColumns);
    // A QTreeWidget starts with one column of its own, which is dropped before the two real ones
    // are inserted.
    m_list->setColumnCount(0);
    m_list->CalcColumnWidths({80.0, 19.0}, widths, true);
    m_list->InsertColumn(0, "Folder", widths[0]);
    m_list->InsertColumn(1, "Indexing", widths[1]);
    m_list->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    for (const std::string& f : m_folders)
        AddFolderRow(f);
    SelectRow(0);
    UpdateDeleteButton();
    UpdateIndexState();
}

std::string CFFindFoldsDlg::IndexingText(const std::string& folder) const
{
    return IsFolderInCrawlScope(folder, m_indexPath) ? "on" : "off";
}

std::string CFFindFoldsDlg::SelectedFolder() const
{
    const QTreeWidgetItem* item = m_list->currentItem();
    return item ? item->text(0).toStdString() : std::string();
}

void CFFindFoldsDlg::UpdateIndexButtons()
{
    // Without a current row both buttons are off; with one, exactly one of them is on.
    const QTreeWidgetItem* item = m_list->currentItem();
    const bool on = item && item->text(1) == "on";
    m_index->setEnabled(item && !on);
    m_unindex->setEnabled(on);
}

// Goes through the whole list, not just the changed row, because indexing a folder can also change
// the answer for listed folders below it.
void CFFindFoldsDlg::RefreshIndexing()
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        item->setText(1, QString::fromStdString(IndexingText(item->text(0).toStdString())));
    }
    UpdateIndexButtons();
}

void CFFindFoldsDlg::UpdateIndexState()
{
    CSearchIndexer indexer(m_indexPath);
    IndexStatus st;
    std::string err;
    std::string text;
    // A missing index file is the normal state before first use, so it gets its own hint instead
    // of the error text.
    if (!Exists(m_indexPath)) {
        text = "No search index yet: every folder is walked. Select a folder and click Index to search it "
               "through the index.";
    } else if (indexer.Status(&st, &err)) {
        text = StateText(st, CIndexBackground::Program().IsBusy());
        // The notice is handed over once but the text is rebuilt every second, so without m_notice
        // it would vanish at the next poll.
        if (const std::string notice = indexer.TakeNotice(); !notice.empty())
            m_notice = notice;
    } else {
        text = "The search index cannot be read (" + err + "): the folders are walked.";
    }
    if (!m_notice.empty())
        text += "\n" + m_notice;
    m_state->setText(QString::fromStdString(text));
    UpdateIndexButtons();
}

// Applies one change to the selected folder, then starts the background pass and refreshes rows
// and state line. Returns false without a message when no row is current, and with a warning when
// the index refuses.
bool CFFindFoldsDlg::ChangeIndex(bool index)
{
    const std::string folder = SelectedFolder();
    if (folder.empty())
        return false;
    CSearchIndexer indexer(m_indexPath);
    std::string err;
    bool ok = false;
    if (index) {
        ok = indexer.AddRoot(folder, true, &err);
    } else {
        // A folder of its own is forgotten; one below an indexed folder is left out of it.
        std::string notRoot;
        // The result is ignored, since the scope check below decides. With "/rec" indexed,
        // removing "/rec" itself is enough; "/rec/old" stays covered through its parent and has to
        // be added as an exclusion.
        indexer.RemoveRoot(folder, &notRoot);
        ok = !IsFolderInCrawlScope(folder, m_indexPath) || indexer.AddRoot(folder, false, &err);
    }
    if (!ok) {
        QMessageBox::warning(this, "Folders", QString::fromStdString(err));
        return false;
    }
    // Started before the refresh, so that the state line can already show the pass as running.
    CIndexBackground::Program().Kick(m_indexPath);
    RefreshIndexing();
    UpdateIndexState();
    return true;
}

bool CFFindFoldsDlg::OnIndex()
{
    return ChangeIndex(true);
}

bool CFFindFoldsDlg::OnStopIndexing()
{
    return ChangeIndex(false);
}

void CFFindFoldsDlg::AddFolderRow(const std::string& folder)
{
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(0, QString::fromStdString(folder));
    item->setText(1, QString::fromStdString(IndexingText(folder)));
    item->setTextAlignment(1, Qt::AlignCenter);
    // Setting a cell's text does not emit currentItemChanged, so the buttons are updated by hand.
    UpdateIndexButtons();
}

void CFFindFoldsDlg::SelectRow(int row)
{
    // Null for a row out of range, so the constructor may ask for row 0 of an empty list.
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (!item)
        return;
    m_list->setCurrentItem(item);
    m_list->scrollToItem(item);
}

void CFFindFoldsDlg::UpdateDeleteButton()
{
    m_delete->setEnabled(m_list->topLevelItemCount() > 0);
}

void CFFindFoldsDlg::OnAdd()
{
    const QList<QTreeWidgetItem*> sel = m_list->selectedItems();
    // Browsing starts at the selected row's folder, or at the root if there is none. The same
    // variable then brings back the chosen folder.
    std::string folder = sel.isEmpty() ? std::string() : sel.front()->text(0).toStdString();
    if (folder.empty())
        folder = "/";
    if (!BrowseFolder(this, "Select the folder to search:", folder, true))
        return;
    // Adding the row queries the index, which may take a moment.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    AddFolderRow(folder);
    QApplication::restoreOverrideCursor();
    SelectRow(m_list->topLevelItemCount() - 1);
    UpdateDeleteButton();
}

void CFFindFoldsDlg::OnDelete()
{
    const QList<QTreeWidgetItem*> sel = m_list->selectedItems();
    if (sel.isEmpty())
        return;
    const int row = m_list->indexOfTopLevelItem(sel.front());
    // takeTopLevelItem() passes ownership to the caller, so the item must be deleted here.
    delete m_list->takeTopLevelItem(row);
    const int count = m_list->topLevelItemCount();
    // The row that moves up gets selected: deleting row 0 of three selects the new row 0. Deleting
    // row 2 leaves two rows, so the last one, row 1, is taken.
    if (count > 0)
        SelectRow(row < count ? row : count - 1);
    UpdateDeleteButton();
    UpdateIndexButtons();
}

// The only place that changes m_folders after construction; after Cancel, Folders() still returns
// the list passed in.
void CFFindFoldsDlg::accept()
{
    m_folders.clear();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_folders.push_back(m_list->topLevelItem(i)->text(0).toStdString());
    CDlgExt::accept();
}

// Stores the column widths after Cancel as well as after OK.
void CFFindFoldsDlg::done(int result)
{
    if (m_list->columnCount() == kColumns) {
        const int32_t widths[kColumns] = {m_list->columnWidth(0), m_list->columnWidth(1)};
        m_opts.SetOptIntArray(kWidthsOpt, widths, kColumns);
    }
    CDlgExt::done(result);
}
