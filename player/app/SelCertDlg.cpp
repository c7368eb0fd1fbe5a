/*
 * Lists certificates, preselects the proposed one and keeps m_chosen in step with the selected
 * row. Fill builds the list, then each selection change runs UpdateButtons, which sets m_chosen
 * and enables the buttons. Accepting reads the selection once more and asks before an expired
 * certificate is taken. Column widths are read from the options in Fill and written back on
 * destruction.
 */
#include "SelCertDlg.h"

#include "AppBoxUi.h"
#include "ListCtrlExt.h"
#include "MainApp.h"
#include "MessError.h"
#include "OptProf.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kColumns = 3;
constexpr int kMargin = 11; // of the dialog's layout, each side

} // namespace

CSelCertDlg::CSelCertDlg(const CCertCtx& proposed, COptProf& options, QWidget* parent, const CCertArray* certs)
    : CDlgExt(parent), m_options(options), m_chosen(proposed)
{
    setWindowTitle("Select Certificate");
    resize(560, 300);
    // A list given by the caller is copied, so it need not outlive the constructor.
    if (certs)
        m_certs = *certs;
    else
        m_certs.LoadMyStores();
    auto* top = new QVBoxLayout(this);
    m_list = new CListCtrlExt(this);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setRootIsDecorated(false);
    top->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_view = buttons->addButton("View", QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelCertDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_view, &QPushButton::clicked, this, &CSelCertDlg::ViewSelected);
    top->addWidget(buttons);
    // Fill runs before the selection signal is connected, because it compares every certificate
    // with m_chosen, which UpdateButtons would overwrite. The call after connecting then takes the
    // real selection: a proposed certificate that is not in the list leaves m_chosen empty and OK
    // disabled.
    Fill();
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CSelCertDlg::UpdateButtons);
    UpdateButtons();
}

CSelCertDlg::~CSelCertDlg()
{
    // Widths are saved only when all three columns exist, so the stored array keeps its fixed
    // length.
    if (m_list->header()->count() != kColumns)
        return;
    int32_t widths[kColumns];
    for (int i = 0; i < kColumns; ++i)
        widths[i] = m_list->columnWidth(i);
    m_options.SetOptIntArray("SignCertListCol", widths, kColumns);
}

void CSelCertDlg::Fill()
{
    std::vector<int> widths(kColumns, -1);
    // -1 stands for each width until a stored one replaces it.
    int32_t stored[kColumns] = {-1, -1, -1};
    m_options.GetOptIntArrayFix("SignCertListCol", stored, kColumns);
    for (int i = 0; i < kColumns; ++i)
        widths[size_t(i)] = stored[i];
    // The list is not laid out yet: the widths come from the width the dialog opens with.
    CalcColumnWidths({35, 35, 29}, widths, width() - 2 * kMargin, 0, true);
    const char* titles[kColumns] = {"Issued to", "Issued by", "Expiration Date"};
    m_list->setColumnCount(0);
    for (int i = 0; i < kColumns; ++i)
        m_list->InsertColumn(i, titles[i], widths[size_t(i)]);
    for (size_t i = 0; i < m_certs.size(); ++i) {
        const CCertCtx& c = m_certs[i];
        auto* item = new QTreeWidgetItem(m_list,
            {QString::fromStdString(c.GetSubjectName()), QString::fromStdString(c.GetIssuerName()), CertExpiryText(c)});
        // Each row carries its index into m_certs, so the lookup does not depend on the row's
        // position.
        item->setData(0, Qt::UserRole, int(i));
        if (!m_chosen.IsEmpty() && c.IsEqual(m_chosen)) {
            m_list->setCurrentItem(item);
            item->setSelected(true);
            m_list->scrollToItem(item);
        }
    }
}

int CSelCertDlg::RowCount() const
{
    return m_list->topLevelItemCount();
}

// Gives -1 when nothing is selected.
int CSelCertDlg::SelectedRow() const
{
    const auto sel = m_list->selectedItems();
    return sel.isEmpty() ? -1 : m_list->indexOfTopLevelItem(sel.front());
}

// A row outside the list gives no item, so the selection is just cleared.
void CSelCertDlg::SelectRow(int row)
{
    m_list->clearSelection();
    if (QTreeWidgetItem* item = m_list->topLevelItem(row))
        item->setSelected(true);
}

void CSelCertDlg::UpdateButtons()
{
    const int row = SelectedRow();
    // Without a selected row the choice becomes an empty certificate, which also disables OK and
    // makes ViewSelected do nothing.
    m_chosen = row >= 0 ? m_certs[size_t(m_list->topLevelItem(row)->data(0, Qt::UserRole).toInt())] : CCertCtx();
    m_view->setEnabled(row >= 0);
    m_ok->setEnabled(!m_chosen.IsEmpty());
}

bool CSelCertDlg::CanAccept() const
{
    return m_ok->isEnabled();
}

void CSelCertDlg::ViewSelected()
{
    if (m_chosen.IsEmpty())
        return;
    if (!m_chosen.ShowDialog(this)) {
        g_MessErr.AddPoint("7LAU6MCDCP8F9TL");
        if (CMainApp* app = CMainApp::Instance())
            app->MessErrBox(nullptr, this);
    }
}

// Returning without calling the base class keeps the dialog open. That happens with no choice, and
// with an expired certificate unless the answer is Yes.
void CSelCertDlg::accept()
{
    UpdateButtons();
    if (m_chosen.IsEmpty())
        return;
    if (m_chosen.IsTimeInvalid()
        && ask("This certificate has expired. Do you want to select this certificate?",
               MsgBox::kYesNo | MsgBox::kIconQuestion)
            != MsgBox::kIdYes)
        return;
    CDlgExt::accept();
}
