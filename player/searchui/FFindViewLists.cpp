// The find window's two result lists: rows as results arrive, sorting, opening a hit in the
// player, the details of a row and the rows' context menu.
#include "FFindDetDlg.h"
#include "FFindResultModel.h"
#include "FFindView.h"
#include "FFindWidgets.h"
#include "ListCtrlExt.h"
#include "MainOpt.h"
#include "STLHelper.h"
#include "UiStrings.h"

#include <QHeaderView>
#include <QMenu>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>

namespace {

// The number of entries in percent also serves as the column count when widths are loaded and
// saved, so it has to match the columns of the list's model.
struct ColumnSet {
    const char* option;
    std::vector<double> percent;
};

// Both sets are function-local statics, so the returned reference stays valid after the call.
const ColumnSet& Columns(int tab)
{
    // The file list's defaults add up to more than the list: the last columns start beyond it.
    static const ColumnSet file {"FFindListColFile", {30.0, 30.0, 20.0, 20.0, 20.0}};
    static const ColumnSet dock {"FFindListColDock", {65.0, 34.0}};
    return tab == CFFindView::kDockTab ? dock : file;
}

} // namespace

using namespace FFindUi;

void CFFindView::BuildLists()
{
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName("ctrl3047");
    m_fileModel = new CFFindResultModel(CFFindResultModel::kFiles, this);
    m_dockModel = new CFFindResultModel(CFFindResultModel::kDockets, this);
    m_fileList = NewList(m_tabs, "ctrl3050", m_fileModel);
    m_dockList = NewList(m_tabs, "ctrl3051", m_dockModel);
    // The tabs are added in the order of the enum, files then dockets, so a tab's index equals
    // kFileTab or kDockTab.
    m_tabs->addTab(m_fileList, "  Files  ");
    m_tabs->addTab(m_dockList, "  Dockets  ");
    for (int tab : {kFileTab, kDockTab}) {
        QTableView* list = List(tab);
        connect(list->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this, tab](int column) { OnColumnClick(tab, column); });
        connect(list, &QTableView::doubleClicked, this, [this, tab] { OpenHit(tab); });
        connect(list, &QTableView::customContextMenuRequested, this, [this, tab, list](const QPoint& at) {
            // The menu has the window as parent, but the unique_ptr deletes it when the handler
            // ends, so menus don't pile up. The chosen action belongs to the menu and is read
            // before that.
            std::unique_ptr<QMenu> menu(BuildListMenu(tab));
            if (!menu)
                return;
            QAction* chosen = menu->exec(list->viewport()->mapToGlobal(at));
            // A menu dismissed without a choice gives a null action. The codes 1 and 2 are the
            // data values BuildListMenu sets on its items; change them together.
            if (chosen && chosen->data().toInt() == 1)
                OpenHit(tab);
            else if (chosen && chosen->data().toInt() == 2)
                ShowDetails(tab);
        });
    }
}

void CFFindView::LoadColumns()
{
    for (int tab : {kFileTab, kDockTab}) {
        const ColumnSet& set = Columns(tab);
        QTableView* list = List(tab);
        // Minus one can't be a real width, so a column for which nothing was read remains
        // distinguishable from a stored one.
        std::vector<int> widths(set.percent.size(), -1);
        m_opts.GetOptIntArrayFix(set.option, widths.data(), int(widths.size()));
        // A child widget that has not been laid out yet reports Qt's default width of 100, which
        // says nothing about the real list. In that case the window's width is used: a window of
        // 800 gives 780.
        const int listWidth = list->width() > 100 ? list->width() : window()->width() - 20;
        CalcColumnWidths(set.percent, widths, listWidth, style()->pixelMetric(QStyle::PM_ScrollBarExtent), true);
        // The clamp keeps a column from vanishing: a width of 0 becomes 6, which can still be
        // dragged wider.
        for (size_t c = 0; c < widths.size(); ++c)
            list->horizontalHeader()->resizeSection(int(c), std::clamp(widths[c], 6, kMaxColWidth));
    }
}

void CFFindView::SaveColumns()
{
    for (int tab : {kFileTab, kDockTab}) {
        const ColumnSet& set = Columns(tab);
        QHeaderView* header = List(tab)->horizontalHeader();
        // With a different number of columns the stored array would not line up with the
        // percentages LoadColumns reads it against, so the previous option is left alone.
        if (header->count() != int(set.percent.size()))
            continue;
        std::vector<int32_t> widths;
        for (int c = 0; c < header->count(); ++c)
            widths.push_back(header->sectionSize(c));
        m_opts.SetOptIntArray(set.option, widths.data(), int(widths.size()));
    }
}

void CFFindView::AddResultRow(int tab, int index)
{
    if (!m_bSearching)
        return; // announced after the search ended
    // The row is built from a local record filled by index. If that index yields no result, no row
    // is added.
    CFFindRes r;
    if (!Results(tab).Get(index, &r))
        return;
    Model(tab)->AddRow(index, r);
}

void CFFindView::OnColumnClick(int tab, int column)
{
    // The first click on a column sorts ascending and a repeated click flips it. Clicking column 2
    // twice gives 1, then -1; moving to column 0 starts at 1 again. Each tab keeps its own state.
    m_sortDir[tab] = column == m_sortCol[tab] ? -m_sortDir[tab] : 1;
    m_sortCol[tab] = column;
    const Qt::SortOrder order = m_sortDir[tab] > 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
    QHeaderView* header = List(tab)->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(column, order);
    Model(tab)->sort(column, order);
}

void CFFindView::OpenHit(int tab)
{
    const QList<int> rows = SelectedRows(List(tab));
    if (rows.isEmpty())
        return;
    CFFindRes r;
    // Sorting moves rows, so the view's row number is first turned into the result's index by the
    // model. With several rows selected, the first in the list returned is opened.
    if (!Results(tab).Get(Model(tab)->ResultIndex(rows.front()), &r))
        return;
    auto req = std::make_unique<COpenRequest>();
    req->strPath = r.strPath;
    req->pHit = std::make_unique<FindHitRec>();
    // The host gets the position as four bare numbers, so their order is part of the contract:
    // idbm, field, pos1, pos2.
    req->pHit->n[0] = r.pos.idbm;
    req->pHit->n[1] = r.pos.field;
    req->pHit->n[2] = r.pos.pos1;
    req->pHit->n[3] = r.pos.pos2;
    // The host can take the request over through the reference, which is why the log line below
    // reads from r and not from req.
    if (m_host.openFile && m_host.openFile(req) == 1) {
        m_host.Log(FormatStr("CFFindView::OnDBLClickList: [%s]  idbm: 0x%08X field: %d pos1: %d pos2: %d\r\n",
            r.strPath.c_str(), unsigned(r.pos.idbm), r.pos.field, r.pos.pos1, r.pos.pos2));
        return;
    }
    // Refused: the request stays ours and goes with req.
    m_host.Box(tab == kDockTab ? "The docket cannot be opened at this time. The program is busy processing other data."
                               : "The file cannot be opened at this time. The program is busy processing other data.",
        FFindBox::kIconWarning, this);
}

void CFFindView::ShowDetails(int tab)
{
    const QList<int> rows = SelectedRows(List(tab));
    if (rows.isEmpty())
        return;
    CFFindRes r;
    const bool found = Results(tab).Get(Model(tab)->ResultIndex(rows.front()), &r);
    // The dialog opens even when the result can't be fetched, and then gets null. The record is
    // declared before the dialog, so it outlives the pointer handed over.
    CFFindDetDlg dlg(this, List(tab), found ? &r : nullptr, m_opts);
    if (runDetails)
        runDetails(dlg);
    else
        dlg.exec();
}

void CFFindView::ShowSelectedDetails()
{
    ShowDetails(CurrentTab());
}

QMenu* CFFindView::BuildListMenu(int tab)
{
    const QList<int> rows = SelectedRows(List(tab));
    if (rows.isEmpty())
        return nullptr;
    auto* menu = new QMenu(this);
    // Opening and details each act on a single row, so with a larger selection both items are
    // shown disabled.
    const bool one = rows.size() == 1;
    QAction* open = menu->addAction(UiText(CurrentTab() == kDockTab ? UiStr::kOpenDocketItem : UiStr::kOpenFileItem)
        + "\t" + UiText(UiStr::kDoubleClick));
    open->setData(1);
    open->setEnabled(one);
    menu->addSeparator();
    QAction* details = menu->addAction(UiText(UiStr::kShowDetailsItem) + "\tCtrl+Space");
    details->setData(2);
    details->setEnabled(one);
    return menu;
}
