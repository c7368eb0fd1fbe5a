/*
 * Builds a two-column list of names and values for one result and copies it as text. The
 * constructor works in a fixed order: it finds the caller's selected row, fills the list, which
 * also measures the widest name, derives the sizes from that, and then places the window. Later
 * resizes only share out the columns again. The cells hold the texts, so the clipboard text is
 * read back from them.
 */
#include "FFindDetDlg.h"

#include "ListCtrlExt.h"
#include "MainOpt.h"
#include "PathUtil.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr const char* kWidthOpt = "FFindDetDlgWidth";
constexpr int kNameGap = 10;
} // namespace

CFFindDetDlg::CFFindDetDlg(QWidget* parent, QAbstractItemView* list, const CFFindRes* result, CMainOpt& opts)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint), m_opts(opts), m_caller(list)
{
    setObjectName("dlg957");
    setWindowTitle("Details");
    m_list = new CListCtrlExt(this);
    m_list->setObjectName("ctrl3377");
    m_list->setColumnCount(0);
    // Both widths are placeholders until SizeColumns() runs at the end of the constructor.
    m_list->InsertColumn(0, QString(), 60);
    m_list->InsertColumn(1, QString(), 60);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_copy = new QPushButton("Copy to Clipboard", this);
    m_copy->setObjectName("ctrl3378");
    // As the default button it also answers Enter, which copies and leaves the dialog open.
    m_copy->setDefault(true);
    auto* close = new QPushButton("Close", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_copy);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(m_list, 1);
    lay->addLayout(buttons);
    connect(m_copy, &QPushButton::clicked, this, &CFFindDetDlg::CopyToClipboard);
    connect(close, &QPushButton::clicked, this, &CFFindDetDlg::reject);

    // FillRows() and PlaceAtRow() both read m_selRow, so it is set first. With -1 the column rows
    // get empty values and the window is not moved.
    if (m_caller && m_caller->selectionModel()) {
        const QModelIndexList rows = m_caller->selectionModel()->selectedRows();
        m_selRow = rows.isEmpty() ? -1 : rows.front().row();
    }
    FillRows(result);

    // The name column is as wide as its widest name; the buttons set a floor too.
    const int buttonsWidth = m_copy->sizeHint().width() + close->sizeHint().width() + 40;
    // With a widest name of 120 and buttons needing 230, the minimum is 230; a name of 260 raises
    // it to 290.
    m_minWidth = std::max(m_widestName + 30, buttonsWidth);
    // An empty list reports -1 as its row height, so the font height sets the floor.
    const int rowHeight = std::max(m_list->sizeHintForRow(0), fontMetrics().height() + 4);
    const int outside = lay->contentsMargins().top() + lay->contentsMargins().bottom() + lay->spacing()
        + m_copy->sizeHint().height() + 2 * m_list->frameWidth();
    const int minHeight = rowHeight * (m_list->topLevelItemCount() + 1) + outside;
    setMinimumSize(m_minWidth, minHeight);
    const int saved = m_opts.GetOptInt(kWidthOpt);
    // A stored width below 1 counts as none. A widest name of 120 then starts the window at 270,
    // while a stored 200 under a minimum of 230 gives 230. The height is not stored and starts at
    // its minimum.
    resize(std::max(saved >= 1 ? saved : m_widestName + 150, m_minWidth), minHeight);
    // Needs the final size, because it reads width() and height() to keep the window on the
    // screen.
    PlaceAtRow();
    SizeColumns();
}

void CFFindDetDlg::AddRow(const std::string& name, const std::string& value)
{
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(0, QString::fromStdString(name));
    item->setText(1, QString::fromStdString(value));
    m_widestName = std::max(m_widestName, m_list->fontMetrics().horizontalAdvance(item->text(0)));
}

void CFFindDetDlg::FillRows(const CFFindRes* result)
{
    const bool docket = result && result->nDockCnt > 0;
    if (docket) {
        // Stops at kFFindDockFields even if the result counts more. A field not in use still gets
        // a row when it holds a value.
        for (uint32_t j = 0; j < result->nDockCnt && j < uint32_t(kFFindDockFields); ++j)
            if (result->nDockUse[j] || !result->strDockValue[j].empty())
                AddRow(result->strDockLabel[j] + ":", result->strDockValue[j]);
    }
    QAbstractItemModel* model = m_caller ? m_caller->model() : nullptr;
    // A docket result leaves out the caller's column 0; other results show the columns from 0 on.
    // A null model ends the loop at once.
    for (int c = docket ? 1 : 0; model && c < model->columnCount(); ++c) {
        const std::string title = model->headerData(c, Qt::Horizontal).toString().left(255).toStdString();
        const std::string value
            = m_selRow >= 0 ? model->index(m_selRow, c).data().toString().toStdString() : std::string();
        AddRow(title + ":", value);
    }
    if (docket) {
        const PathParts parts = SplitPath(result->strPath);
        AddRow("Filename:", parts.NameExt);
        if (!parts.FolderNoBs.empty())
            AddRow("Folder:", parts.FolderNoBs);
    }
}

void CFFindDetDlg::SizeColumns()
{
    // A viewport of 300 and a widest name of 120 give columns of 130 and 170. In a viewport of 100
    // the rest is negative, so the value column falls back to 10.
    const int rest = m_list->viewport()->width() - m_widestName - kNameGap;
    m_list->setColumnWidth(0, m_widestName + kNameGap);
    m_list->setColumnWidth(1, rest > 0 ? rest : kNameGap);
}

// Below the caller's selected row; above it when the screen ends first.
void CFFindDetDlg::PlaceAtRow()
{
    if (!m_caller || m_selRow < 0 || !m_caller->model())
        return;
    const QModelIndex index = m_caller->model()->index(m_selRow, 0);
    // Scrolled first, so that the rectangle read next is where the row ends up.
    m_caller->scrollTo(index);
    const QRect cell = m_caller->visualRect(index);
    if (!cell.isValid())
        return;
    const QPoint rowTop = m_caller->viewport()->mapToGlobal(QPoint(0, cell.top()));
    const QPoint rowBottom = m_caller->viewport()->mapToGlobal(QPoint(0, cell.bottom()));
    QScreen* screen = m_caller->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // For a row from 880 to 900, a window 300 high and a screen ending at 1079, 900 + 300 is too
    // low, so the window moves to 580 and ends at the row's top.
    QPoint at(rowTop.x(), rowBottom.y());
    if (area.isValid()) {
        if (at.x() + width() > area.right())
            at.setX(std::max(area.left(), area.right() - width()));
        if (at.y() + height() > area.bottom())
            at.setY(std::max(area.top(), rowTop.y() - height()));
    }
    move(at);
}

std::string CFFindDetDlg::ClipboardText() const
{
    const QList<QTreeWidgetItem*> sel = m_list->selectedItems();
    if (!sel.isEmpty())
        return sel.front()->text(1).toStdString();
    std::string text;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const std::string name = m_list->topLevelItem(i)->text(0).toStdString();
        const std::string value = m_list->topLevelItem(i)->text(1).toStdString();
        if (name.empty() && value.empty()) {
            text += "\n";
            continue;
        }
        // An empty value is written as a dash: "Folder:" with "/a" gives "Folder: /a", without a
        // value "Folder: -".
        text += name + (name.empty() ? "- : " : " ") + (value.empty() ? "-" : value) + "\n";
    }
    return text;
}

void CFFindDetDlg::CopyToClipboard()
{
    if (QClipboard* clip = QGuiApplication::clipboard())
        clip->setText(QString::fromStdString(ClipboardText()));
}

void CFFindDetDlg::keyPressEvent(QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers();
    // With Alt held as well the key goes on to QDialog; Shift makes no difference.
    if (e->key() == Qt::Key_C && (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) {
        CopyToClipboard();
        return;
    }
    QDialog::keyPressEvent(e);
}

void CFFindDetDlg::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    SizeColumns();
}

// QDialog ends both accept() and reject() here, so the width is stored either way.
void CFFindDetDlg::done(int result)
{
    m_opts.SetOptInt(kWidthOpt, width());
    QDialog::done(result);
}
