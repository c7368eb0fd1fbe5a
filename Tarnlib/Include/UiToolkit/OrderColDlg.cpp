/*
 * Edits which columns are visible, and in what order, through a checkable list where row order is
 * display order and a check mark means shown. Fill builds the rows from the column table, and from
 * then on the buttons and check boxes change nothing but the list. On OK, accept reads the rows
 * back into order numbers and writes them to the caller's vector, so Cancel leaves that vector as
 * it was. Both vectors are held by reference and must outlive the dialog.
 */
#include "OrderColDlg.h"

#include "STLHelper.h"
#include "StringTable.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <iterator>

namespace {
// The French literal is split after \xA9 because a hex escape takes in every hex digit that
// follows, and the next letter is an "e".
const StrTableEntry kOrderColStrings[] = {
    {COrderColDlg::IDS_ONE_COLUMN, "At least one column must be displayed.",
        "Au moins une colonne doit \xC3\xAAtre affich\xC3\xA9"
        "e."},
};
const bool kOrderColRegistered = RegisterStringTable(kOrderColStrings, std::size(kOrderColStrings));
} // namespace

COrderColDlg::COrderColDlg(QWidget* parent, const std::vector<OrderColumn>& columns, std::vector<OrderColumn>& result)
    : QDialog(parent),
      m_columns(columns),
      m_result(result),
      m_list(new QListWidget(this)),
      m_up(new QPushButton("Move Up", this)),
      m_down(new QPushButton("Move Down", this)),
      m_show(new QPushButton("Show", this)),
      m_hide(new QPushButton("Hide", this)),
      m_restore(new QPushButton("Restore Defaults", this))
{
    (void)kOrderColRegistered;
    setWindowTitle("Column Settings");
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Select the columns that you would like displayed.\nUse the Move Up and Move Down "
                               "buttons to reorder the columns.",
                        this),
        0, 0, 1, 2);
    // The list spans rows 1 to 6 and the five buttons take rows 1 to 5, which leaves row 6 free
    // beside the list; the button box goes in row 7.
    grid->addWidget(m_list, 1, 0, 6, 1);
    int row = 1;
    for (QPushButton* b : {m_up, m_down, m_show, m_hide, m_restore})
        grid->addWidget(b, row++, 1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(box, 7, 0, 1, 2);
    connect(box, &QDialogButtonBox::accepted, this, &COrderColDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &COrderColDlg::reject);
    connect(m_up, &QPushButton::clicked, this, [this] { OnMove(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { OnMove(1); });
    connect(m_show, &QPushButton::clicked, this, &COrderColDlg::OnShow);
    connect(m_hide, &QPushButton::clicked, this, &COrderColDlg::OnHide);
    connect(m_restore, &QPushButton::clicked, this, &COrderColDlg::OnRestoreDefaults);
    connect(m_list, &QListWidget::currentRowChanged, this, &COrderColDlg::UpdateButtons);
    // Reached by a click on a check box as well as by Show and Hide, since both end in a changed
    // item.
    connect(m_list, &QListWidget::itemChanged, this, [this] {
        m_restore->setEnabled(true);
        UpdateButtons();
    });
    // Fill blocks the list's signals, so the connections above do not enable Restore Defaults
    // here; the comparison below decides that.
    Fill(false);
    bool differs = false;
    for (const OrderColumn& c : m_columns)
        differs |= c.order != c.defaultOrder;
    m_restore->setEnabled(differs);
}

void COrderColDlg::Fill(bool defaults)
{
    // Without this, setting up each item would emit itemChanged and enable Restore Defaults. It
    // also silences currentRowChanged, hence the direct UpdateButtons call at the end.
    QSignalBlocker block(m_list);
    m_list->clear();
    const int n = int(m_columns.size());
    // Each item keeps its column's index: two columns may share a name.
    auto add = [this](int column, bool checked) {
        auto* item = new QListWidgetItem(QString::fromStdString(m_columns[size_t(column)].name), m_list);
        item->setData(Qt::UserRole, column);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    };
    const auto orderOf = [&](int column) {
        const OrderColumn& c = m_columns[size_t(column)];
        return defaults ? c.defaultOrder : c.order;
    };
    // Shown columns come first by ascending order, then the hidden ones in table order. Orders {2,
    // -1, 0} give the rows 2, 0, 1, the last unchecked. Gaps are harmless and equal orders keep
    // table order, but an order has to be below n to get a row.
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < n; ++c)
            if (orderOf(c) == i)
                add(c, true);
    for (int c = 0; c < n; ++c)
        if (orderOf(c) < 0)
            add(c, false);
    m_list->setCurrentRow(m_list->count() ? 0 : -1);
    UpdateButtons();
}

// With no current row, item(-1) is null and all four buttons go off. Only a checked row can be
// moved, as a hidden column has no position to keep.
void COrderColDlg::UpdateButtons()
{
    int row = m_list->currentRow();
    QListWidgetItem* item = m_list->item(row);
    bool checked = item && item->checkState() == Qt::Checked;
    m_up->setEnabled(item && checked && row > 0);
    m_down->setEnabled(item && checked && row < m_list->count() - 1);
    m_show->setEnabled(item && !checked);
    m_hide->setEnabled(item && checked);
}

void COrderColDlg::SetChecked(bool on)
{
    if (QListWidgetItem* item = m_list->currentItem())
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked); // itemChanged updates the rest
}

void COrderColDlg::OnMove(int delta)
{
    int row = m_list->currentRow(), to = row + delta;
    // Covers an empty selection and both ends of the list, which matters because the method is
    // public and can be called without the buttons.
    if (row < 0 || to < 0 || to >= m_list->count())
        return;
    {
        // Keeps the selection change caused by taking the row out from reaching UpdateButtons
        // halfway. The list gives up ownership of the item in takeItem and gets it back in
        // insertItem. The index needs no correction: moving A down in A, B, C leaves B, C, and
        // inserting at 1 gives B, A, C.
        QSignalBlocker block(m_list);
        QListWidgetItem* item = m_list->takeItem(row);
        m_list->insertItem(to, item);
    }
    m_list->setCurrentRow(to);
    m_restore->setEnabled(true);
    // Called directly because setCurrentRow emits nothing when that row is already the current
    // one.
    UpdateButtons();
}

void COrderColDlg::OnRestoreDefaults()
{
    Fill(true);
    // Must follow Fill, which emits no signal that could turn the button on again.
    m_restore->setEnabled(false);
}

void COrderColDlg::accept()
{
    int shown = 0;
    // Numbers are written to a copy, so a refused OK leaves the caller's vector unchanged.
    std::vector<OrderColumn> result = m_result;
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        const int column = item->data(Qt::UserRole).toInt();
        // Checked rows are numbered without gaps. Rows 2, 0, 1 with the last unchecked give column
        // 2 order 0, column 0 order 1 and column 1 order -1.
        if (column >= 0 && size_t(column) < result.size())
            result[size_t(column)].order = item->checkState() == Qt::Checked ? shown++ : -1;
    }
    if (!shown) {
        Warn(QString::fromStdString(LoadStr(IDS_ONE_COLUMN)));
        // Leaves without QDialog::accept, so the dialog stays open for another choice.
        return;
    }
    m_result = result;
    QDialog::accept();
}

void COrderColDlg::Warn(const QString& text)
{
    QMessageBox::warning(this, QApplication::applicationDisplayName(), text);
}
