/*
 * Connects the widgets of the toolbar editor to CCustomModel, which holds the lists being edited.
 * An edit runs in a fixed circle: the list rows are read into the model, the model changes, and
 * ShowModel rebuilds both lists from it. While they are rebuilt, m_showing keeps the list signals
 * from writing half-built state back. Edits take effect at once, so closing the dialog does not
 * undo them.
 */
#include "CustomDlg.h"

#include "DpiInfo.h"
#include "ListBoxEx2.h"
#include "ToolBarEx2.h"
#include "ToolBarMgr.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// Only builds and connects the widgets; the model is opened in OnInitDialog, after the caller has
// had the chance to set requestedProfile.
CCustomDlg::CCustomDlg(CToolBarMgr* mgr, QWidget* parent) : CDlgExt(parent), m_model(mgr)
{
    setWindowTitle("Customize Toolbars");
    BuildControls();
    Connect();
}

void CCustomDlg::BuildControls()
{
    auto* grid = new QGridLayout(this);
    m_combo = new QComboBox(this);
    m_visible = new QCheckBox("Visible", this);
    m_lock = new QCheckBox("Lock", this);
    m_menuButton = new QCheckBox("Menu button", this);
    m_current = new CListBoxEx2(this);
    m_available = new CListBoxEx2(this);
    m_add = new QPushButton("<- Add", this);
    m_remove = new QPushButton("Remove ->", this);
    m_up = new QPushButton("Move Up", this);
    m_down = new QPushButton("Move Down", this);
    m_restore = new QPushButton("Restore default", this);
    m_restore->setFlat(true);
    m_close = new QPushButton("Close", this);
    // Push buttons in a QDialog are auto-default, so Enter would otherwise press one of them.
    for (QPushButton* b : {m_add, m_remove, m_up, m_down, m_restore, m_close})
        b->setAutoDefault(false);
    m_description = new QLineEdit(this);
    m_description->setReadOnly(true);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Toolbar:", this));
    top->addWidget(m_combo, 1);
    top->addWidget(m_visible);
    top->addWidget(m_lock);
    top->addWidget(m_menuButton);
    grid->addLayout(top, 0, 0, 1, 3);
    grid->addWidget(new QLabel("Current toolbar buttons:", this), 1, 0);
    grid->addWidget(new QLabel("Available toolbar buttons:", this), 1, 2);
    grid->addWidget(m_current, 2, 0);
    auto* middle = new QVBoxLayout;
    for (QPushButton* b : {m_add, m_remove, m_up, m_down})
        middle->addWidget(b);
    middle->addStretch(1);
    middle->addWidget(m_restore);
    grid->addLayout(middle, 2, 1);
    grid->addWidget(m_available, 2, 2);
    grid->addWidget(m_description, 3, 0, 1, 3);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_close);
    grid->addLayout(bottom, 4, 0, 1, 3);

    m_current->SetPartners(m_available, m_available);
    m_available->SetPartners(m_current, m_current);
    // The order of this list follows the toolbar's own button order and is worked out by the
    // model, so dragging within it has no meaning.
    m_available->SetNoReorder(true);
}

void CCustomDlg::Connect()
{
    // Wraps a model change. The rows must be read first because Add, Remove and the moves work on
    // the selections stored in the model; ShowModel then displays the result.
    auto edit = [this](auto&& change) {
        return [this, change] {
            ReadSelections();
            change();
            ShowModel();
        };
    };
    connect(m_add, &QPushButton::clicked, this, edit([this] { m_model.Add(); }));
    connect(m_remove, &QPushButton::clicked, this, edit([this] { m_model.Remove(); }));
    connect(m_up, &QPushButton::clicked, this, edit([this] { m_model.MoveUp(); }));
    connect(m_down, &QPushButton::clicked, this, edit([this] { m_model.MoveDown(); }));
    // Not wrapped in edit, because the question comes first and a refusal must change nothing.
    connect(m_restore, &QPushButton::clicked, this, &CCustomDlg::OnRestore);
    connect(m_close, &QPushButton::clicked, this, &CCustomDlg::reject);
    connect(m_current, &CListBoxEx2::Dropped, this, [this](int at, int source, bool same) {
        ReadSelections();
        m_model.DropOnCurrent(at, source, same);
        ShowModel();
    });
    // The drop position is ignored: the model puts a returned command at its place in the button
    // order.
    connect(m_available, &CListBoxEx2::Dropped, this, [this](int, int source, bool) {
        ReadSelections();
        m_model.DropOnAvailable(source);
        ShowModel();
    });
    // The item data is the index into Bars(). Rows need not be read first, since SelectBar resets
    // both selections.
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_showing)
            return;
        m_model.SelectBar(m_combo->itemData(index).toInt());
        m_current->SetActive(true);
        ShowModel();
    });
    // The check boxes use clicked, which setChecked does not emit, so UpdateChecks can set them
    // without starting another edit.
    connect(m_visible, &QCheckBox::clicked, this, edit([this] { m_model.SetBarVisible(m_visible->isChecked()); }));
    connect(m_lock, &QCheckBox::clicked, this, edit([this] { m_model.SetBarLocked(m_lock->isChecked()); }));
    connect(m_menuButton, &QCheckBox::clicked, this,
        edit([this] { m_model.SetCompanionShown(m_menuButton->isChecked()); }));
    // Both signals are handled alike, as either may mean that the selected row or the active list
    // changed. During a rebuild they are ignored: clearing the first list would otherwise
    // overwrite the selection that the second one has yet to be filled with.
    for (CListBoxEx2* list : {m_current, m_available}) {
        connect(list, &CListBoxEx2::SelectionNotified, this, [this] {
            if (m_showing)
                return;
            ReadSelections();
            UpdateButtons();
        });
        connect(list, &QListWidget::currentRowChanged, this, [this] {
            if (m_showing)
                return;
            ReadSelections();
            UpdateButtons();
        });
    }
}

void CCustomDlg::OnInitDialog()
{
    CDlgExt::OnInitDialog();
    m_model.Open(requestedProfile);
    // Adding the first item to an empty combo box makes it current. Without the blocker that would
    // select toolbar 0 in place of the one Open picked.
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    const auto& bars = m_model.Bars();
    for (size_t i = 0; i < bars.size(); ++i)
        m_combo->addItem(QString::fromStdString(bars[i].DisplayName()), static_cast<int>(i));
    // Selected() is -1 when there are no toolbars, which leaves the combo box without a choice.
    m_combo->setCurrentIndex(m_model.Selected());
    // UpdateChecks returns early without a toolbar, so the boxes are disabled here.
    const bool any = !bars.empty();
    for (QCheckBox* c : {m_visible, m_lock, m_menuButton})
        c->setEnabled(any);
    ShowModel();
    m_current->SetActive(true);
}

// Rows serve directly as model indexes because FillList inserts the entries in the model's order;
// -1 means no row.
void CCustomDlg::ReadSelections()
{
    m_model.currentSel = m_current->currentRow();
    m_model.availableSel = m_available->currentRow();
    m_model.currentActive = m_current->IsActive();
}

void CCustomDlg::FillList(CListBoxEx2* list, const std::vector<int>& cmds, int sel)
{
    CToolBarItem* copy = m_model.CurrentCopy();
    // Command entries are as high as the toolbar's images plus the gap. Separators, command 0, get
    // height 0 and image -1.
    const int height = copy ? copy->ImageSize().height() + CDpiInfo().GetItemGap() : 0;
    list->clear();
    for (int cmd : cmds)
        list->InsertEntry(list->count(), QString::fromStdString(m_model.EntryText(cmd)), cmd,
            copy && cmd ? copy->GetImageIndex(cmd) : -1, cmd ? height : 0);
    // A selection of -1 becomes the first row.
    list->SelectItemClamped(sel < 0 ? 0 : sel);
    list->UpdateHorizontalExtent();
}

// Rebuilds everything shown from the model. Both lists share one image table, indexed by the
// buttons' image numbers, so it is filled before the entries that refer to it.
void CCustomDlg::ShowModel()
{
    m_showing = true;
    std::vector<QIcon> images;
    if (CToolBarItem* copy = m_model.CurrentCopy()) {
        // The table grows to the highest number used: images 0 and 2 give three slots, with slot 1
        // an empty icon. Buttons with a negative number have no picture.
        for (const CToolBarItem::Button& b : copy->Buttons()) {
            if (b.image >= static_cast<int>(images.size()))
                images.resize(b.image + 1);
            if (b.image >= 0)
                images[b.image] = copy->GetButtonIcon(b.cmd);
        }
    }
    m_current->SetImageList(images);
    m_available->SetImageList(images);
    FillList(m_current, m_model.Current(), m_model.currentSel);
    FillList(m_available, m_model.Available(), m_model.availableSel);
    m_showing = false;
    // The lists may have settled on other rows than asked for, so they are read back before the
    // buttons and the description are updated.
    ReadSelections();
    UpdateButtons();
    UpdateChecks();
}

// Add and Remove stay enabled; the model ignores an index outside its list.
void CCustomDlg::UpdateButtons()
{
    m_up->setEnabled(m_model.CanMoveUp());
    m_down->setEnabled(m_model.CanMoveDown());
    m_restore->setEnabled(m_model.CanRestore());
    m_description->setText(QString::fromStdString(m_model.Description()));
}

void CCustomDlg::UpdateChecks()
{
    if (!m_model.CurrentCopy())
        return;
    m_visible->setChecked(m_model.IsBarVisible());
    m_menuButton->setChecked(m_model.IsCompanionShown());
    m_menuButton->setEnabled(m_model.CanShowCompanion());
    m_lock->setChecked(m_model.IsBarLocked());
    m_lock->setEnabled(m_model.CanLock());
}

// Closing the box without an answer counts as no.
bool CCustomDlg::ConfirmRestore(const QString& barName)
{
    const QString text
        = QString("Are you sure you want to restore the original settings for the \"%1\" toolbar?").arg(barName);
    return QMessageBox::question(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void CCustomDlg::OnRestore()
{
    CToolBarItem* copy = m_model.CurrentCopy();
    if (!copy || !ConfirmRestore(QString::fromStdString(copy->DisplayName())))
        return;
    m_model.RestoreDefault();
    ShowModel();
}

// The Close button and Escape both end here. The model must be closed first, because it stores the
// last toolbar and repairs those left without buttons.
void CCustomDlg::reject()
{
    m_model.Close();
    CDlgExt::reject();
}
