#include "FFindFoldsDlg.h"

#include "BrowseFolder.h"
#include "ListCtrlExt.h"
#include "MainOpt.h"
#include "WSearchCatalog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr const char* kWidthsOpt = "FFindFoldsCol";
constexpr int kColumns = 2;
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
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* lay = new QHBoxLayout(this);
    lay->addWidget(m_list, 1);
    lay->addLayout(buttons);
    connect(m_add, &QPushButton::clicked, this, &CFFindFoldsDlg::OnAdd);
    connect(m_delete, &QPushButton::clicked, this, &CFFindFoldsDlg::OnDelete);
    connect(ok, &QPushButton::clicked, this, &CFFindFoldsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CFFindFoldsDlg::reject);

    std::vector<int> widths(kColumns, -1);
    m_opts.GetOptIntArrayFix(kWidthsOpt, widths.data(), kColumns);
    m_list->setColumnCount(0);
    m_list->CalcColumnWidths({80.0, 19.0}, widths, true);
    m_list->InsertColumn(0, "Folder", widths[0]);
    m_list->InsertColumn(1, "Indexing", widths[1]);
    m_list->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    for (const std::string& f : m_folders)
        AddFolderRow(f);
    SelectRow(0);
    UpdateDeleteButton();
}

std::string CFFindFoldsDlg::IndexingText(const std::string& folder) const
{
    const bool on = m_indexPath.empty() ? IsFolderInCrawlScope(folder) : IsFolderInCrawlScope(folder, m_indexPath);
    return on ? "on" : "off";
}

void CFFindFoldsDlg::AddFolderRow(const std::string& folder)
{
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(0, QString::fromStdString(folder));
    item->setText(1, QString::fromStdString(IndexingText(folder)));
    item->setTextAlignment(1, Qt::AlignCenter);
}

void CFFindFoldsDlg::SelectRow(int row)
{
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
    std::string folder = sel.isEmpty() ? std::string() : sel.front()->text(0).toStdString();
    if (folder.empty())
        folder = "/";
    if (!BrowseFolder(this, "Select the folder to search:", folder, true))
        return;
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
    delete m_list->takeTopLevelItem(row);
    const int count = m_list->topLevelItemCount();
    if (count > 0)
        SelectRow(row < count ? row : count - 1);
    UpdateDeleteButton();
}

void CFFindFoldsDlg::accept()
{
    m_folders.clear();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_folders.push_back(m_list->topLevelItem(i)->text(0).toStdString());
    CDlgExt::accept();
}

void CFFindFoldsDlg::done(int result)
{
    if (m_list->columnCount() == kColumns) {
        const int32_t widths[kColumns] = {m_list->columnWidth(0), m_list->columnWidth(1)};
        m_opts.SetOptIntArray(kWidthsOpt, widths, kColumns);
    }
    CDlgExt::done(result);
}
