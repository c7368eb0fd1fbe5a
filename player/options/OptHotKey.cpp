/*
 * Shows the application's hot-key table as a list and edits a private copy of its keys, m_keys,
 * indexed by the table position that is also the list row. ReadOpt copies the keys from the live
 * table, and typing, clearing and restoring defaults change the copy through SetRowKey. SaveOpt
 * writes the copy into the option set and sets m_pending; a later ApplyLiveKeys moves it into the
 * table and registers it. Code that sets the key edit blocks its signals, since keySequenceChanged
 * leads to OnNewKey and would count as typing.
 */
#include "OptHotKey.h"

#include "HotKeys.h"
#include "KeyCodes.h"
#include "KeyNames.h"
#include "ListCtrlExt.h"
#include "MainHotKeys.h"
#include "MainOpt.h"
#include "MessError.h"
#include "Opt.h"
#include "OptHost.h"
#include "STLHelper.h"
#include "StringTable.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr unsigned IDS_COL_COMMAND = 58590;
constexpr unsigned IDS_COL_KEY = 58591;
constexpr unsigned IDS_COL_STATUS = 58592;
constexpr unsigned IDS_OK = 60279;
constexpr unsigned IDS_IN_USE = 60280;

QString HotKeyStr(unsigned id)
{
    return QString::fromStdString(LoadStr(id));
}

QString KeyText(uint16_t key)
{
    return QString::fromStdString(HotKeyToText(key));
}
} // namespace

// m_keys gets its size only here, one zero per table entry. ReadOpt and ApplyLiveKeys write into
// it by table index, so the table must not grow while the page exists.
COptHotKey::COptHotKey(COpt* owner) : COptExt(owner, kTemplate)
{
    if (CHotKeys* t = Table())
        m_keys.assign(t->Count(), 0);
}

// Qt deletes child widgets in the base destructor, after this body, so the list can still be asked
// for its column widths.
COptHotKey::~COptHotKey()
{
    SaveColumns();
}

CHotKeys* COptHotKey::Table() const
{
    return Host().HotKeys();
}

void COptHotKey::InitPage()
{
    m_use = new QCheckBox("Enable Hot Keys", this);
    m_clearAll = new QPushButton("Clear All Keys", this);
    auto* top = new QHBoxLayout;
    top->addWidget(m_use, 1);
    top->addWidget(m_clearAll);
    Body()->addLayout(top);
    m_list = new CListCtrlExt(this);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHeaderLabels({HotKeyStr(IDS_COL_COMMAND), HotKeyStr(IDS_COL_KEY), HotKeyStr(IDS_COL_STATUS)});
    Body()->addWidget(m_list, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Press new key:", this));
    m_keyEdit = new QKeySequenceEdit(this);
    row->addWidget(m_keyEdit, 1);
    m_clear = new QPushButton("Clear", this);
    row->addWidget(m_clear);
    Body()->addLayout(row);
    m_list->focusTarget = m_keyEdit;

    std::vector<int> widths(3, -1);
    AppOpt().GetOptIntArrayFix("HKListCol", widths.data(), 3);
    // The layout has not sized the list yet, so it gets a working width before the columns are
    // computed.
    m_list->resize(400, m_list->height());
    m_list->CalcColumnWidths({45, 30, 24}, widths, true);
    for (int c = 0; c < 3; ++c)
        m_list->setColumnWidth(c, std::clamp(widths[size_t(c)], m_list->MinColWidth(), kMaxColWidth));

    connect(m_use, &QCheckBox::clicked, this, &COptHotKey::OnEnable);
    connect(m_clear, &QPushButton::clicked, this, &COptHotKey::OnClear);
    connect(m_clearAll, &QPushButton::clicked, this, &COptHotKey::OnClearAll);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &COptHotKey::OnSelectionChanged);
    // An empty sequence is ignored: emptying the edit does not by itself take the key from the
    // row.
    connect(m_keyEdit, &QKeySequenceEdit::keySequenceChanged, this, [this](const QKeySequence& seq) {
        if (!seq.isEmpty())
            OnNewKey(static_cast<uint16_t>(HotKeyFromSequence(seq)));
    });
}

// Stores the widths whether or not the page was modified. If InitPage never ran there is no list,
// and the stored widths stay as they are.
void COptHotKey::SaveColumns()
{
    if (!m_list || m_list->columnCount() != 3)
        return;
    const int32_t widths[3] = {m_list->columnWidth(0), m_list->columnWidth(1), m_list->columnWidth(2)};
    AppOpt().SetOptIntArray("HKListCol", widths, 3);
}

// The status stays blank when hot keys are off, the row has no key, or the registration state is
// neither 1 nor -1. The row must be a valid index into m_keys.
void COptHotKey::FillStatus(int row)
{
    CHotKeys* t = Table();
    QString text;
    if (t && m_hkUse && m_keys[size_t(row)] != 0) {
        const int state = t->GetRegState(uint32_t(row));
        text = state == 1 ? HotKeyStr(IDS_OK) : state == -1 ? HotKeyStr(IDS_IN_USE) : QString();
    }
    if (m_list && m_list->topLevelItem(row))
        m_list->topLevelItem(row)->setText(kColStatus, text);
}

// Only the switch comes from the option set; the keys come from the live table. Before InitPage
// has run, this still fills m_keys and just skips the list.
void COptHotKey::ReadOpt()
{
    m_hkUse = Opt().GetOptBool(kHotKeysUseOption);
    CHotKeys* t = Table();
    if (m_list)
        m_list->clear();
    for (uint32_t i = 0; t && i < t->Count(); ++i) {
        m_keys[i] = t->GetKey(i);
        if (m_list) {
            auto* item = new QTreeWidgetItem(m_list, {QString::fromStdString(t->GetName(i)), KeyText(m_keys[i]), {}});
            item->setData(0, Qt::UserRole, int(i));
        }
        // FillStatus looks the item up by row, so it has to follow the item's creation.
        FillStatus(int(i));
    }
    SelectFirstOrNone();
}

void COptHotKey::SelectFirstOrNone()
{
    if (!m_list)
        return;
    m_list->clearSelection();
    if (m_hkUse && m_list->topLevelItemCount() > 0) {
        m_list->setCurrentItem(m_list->topLevelItem(0));
        m_list->topLevelItem(0)->setSelected(true);
    }
}

bool COptHotKey::ReadControls()
{
    if (m_use)
        m_hkUse = m_use->isChecked();
    return true;
}

void COptHotKey::WriteControls()
{
    if (m_use)
        m_use->setChecked(m_hkUse);
}

void COptHotKey::OnShowPage(bool show)
{
    if (show && m_keyEdit && m_hkUse)
        m_keyEdit->setFocus();
}

static int SelectedRow(const CListCtrlExt* list)
{
    const auto sel = list ? list->selectedItems() : QList<QTreeWidgetItem*>();
    return sel.isEmpty() ? -1 : list->indexOfTopLevelItem(sel.front());
}

// Loads the selected row's key into the edit, or empties it without a selection. With signals on,
// merely moving through the list would mark the page modified.
void COptHotKey::OnSelectionChanged()
{
    const int row = SelectedRow(m_list);
    m_keyEdit->blockSignals(true);
    m_keyEdit->setKeySequence(row < 0 ? QKeySequence() : SequenceFromHotKey(m_keys[size_t(row)]));
    m_keyEdit->blockSignals(false);
    UpdateCtrls();
}

void COptHotKey::SetRowKey(int row, uint16_t key, bool clearStatus)
{
    m_keys[size_t(row)] = key;
    if (QTreeWidgetItem* item = m_list ? m_list->topLevelItem(row) : nullptr) {
        item->setText(kColKey, KeyText(key));
        if (clearStatus)
            item->setText(kColStatus, QString());
    }
}

// Without a selected row the key is dropped. A combination that IsHotKeyAllowed refuses is
// reported and then replaced by 0, so the row ends up with no key rather than with its previous
// one.
void COptHotKey::OnNewKey(uint16_t key)
{
    const int row = SelectedRow(m_list);
    if (row < 0)
        return;
    if (key != 0 && !CHotKeys::IsHotKeyAllowed(key)) {
        const std::string text = HotKeyToText(key);
        const uint8_t bytes[2] = {uint8_t(key), uint8_t(key >> 8)};
        g_MessErr.SetError(kSiteNotAllowed, 0, LoadStr(IDS_KEY_NOT_ALLOWED, text.c_str()),
            CSTLHelper::HexDump(bytes, 2, 1, 2) + " (" + text + ")", kMbIconWarning);
        Host().MessErrBox();
        m_keyEdit->blockSignals(true);
        m_keyEdit->clear();
        m_keyEdit->blockSignals(false);
        key = 0;
    } else if (m_keyEdit) {
        // One combination per row: the edit does not wait for a second one.
        m_keyEdit->blockSignals(true);
        m_keyEdit->setKeySequence(SequenceFromHotKey(key));
        m_keyEdit->blockSignals(false);
    }
    SetRowKey(row, key, true);
    MarkModified();
    UpdateCtrls();
}

void COptHotKey::OnClear()
{
    m_keyEdit->blockSignals(true);
    m_keyEdit->clear();
    m_keyEdit->blockSignals(false);
    // Moves the focus back in the tab order while the button still holds it; UpdateCtrls below
    // disables the button once the row has no key.
    focusNextPrevChild(false);
    const int row = SelectedRow(m_list);
    if (row >= 0)
        SetRowKey(row, 0, true);
    MarkModified();
    UpdateCtrls();
}

void COptHotKey::OnClearAll()
{
    m_keyEdit->blockSignals(true);
    m_keyEdit->clear();
    m_keyEdit->blockSignals(false);
    focusNextPrevChild(false);
    for (size_t i = 0; i < m_keys.size(); ++i)
        SetRowKey(int(i), 0, true);
    OnSelectionChanged();
    MarkModified();
    UpdateCtrls();
}

void COptHotKey::OnEnable()
{
    // The switch must be read first, because the selection and the enabled states below depend on
    // m_hkUse.
    ReadControls();
    MarkModified();
    SelectFirstOrNone();
    UpdateCtrls();
}

void COptHotKey::UpdateCtrls()
{
    if (!m_list)
        return;
    m_list->setEnabled(m_hkUse);
    m_keyEdit->setEnabled(m_hkUse);
    const int row = SelectedRow(m_list);
    bool any = false;
    for (uint16_t k : m_keys)
        any = any || k != 0;
    m_clear->setEnabled(m_hkUse && row >= 0 && m_keys[size_t(row)] != 0);
    m_clearAll->setEnabled(m_hkUse && any);
}

bool COptHotKey::IsDefault()
{
    return bool(m_hkUse) == Opt().DefOptBool(kHotKeysUseOption);
}

// Changes only the page's copy; the live table keeps its keys until ApplyLiveKeys.
void COptHotKey::RestoreDefaults()
{
    m_hkUse = Opt().DefOptBool(kHotKeysUseOption);
    if (CHotKeys* t = Table())
        for (uint32_t i = 0; i < t->Count(); ++i)
            SetRowKey(int(i), t->GetDefaultKey(i), true);
    WriteControls();
    SelectFirstOrNone();
    // With the switch off and nothing selected before, no selection signal arrives, so the edit
    // and the buttons are refreshed directly.
    if (m_keyEdit)
        OnSelectionChanged();
    COptExt::RestoreDefaults();
}

bool COptHotKey::LeavePage(int)
{
    return !IsModified() || ReadControls();
}

bool COptHotKey::SaveOpt()
{
    if (!IsModified())
        return true;
    CMainOpt& o = Opt();
    o.SetOptBool(kHotKeysUseOption, m_hkUse);
    CHotKeys* t = Table();
    if (t) {
        // The stored form of the page's keys: the live table is changed only by
        // ApplyLiveKeys, after the dialog accepted every page.
        std::vector<int32_t> stored;
        // The upper 16 bits of each saved item are kept and the lower 16 are replaced by the
        // page's key: 0x00051234 with the page key 0x0241 is stored as 0x00050241.
        for (uint32_t item : t->Save())
            stored.push_back(int32_t(item & 0xFFFF0000u));
        for (size_t i = 0; i < stored.size() && i < m_keys.size(); ++i)
            stored[i] |= m_keys[i];
        o.SetOptIntArray(t->OptionName().c_str(), stored.data(), int(stored.size()));
    }
    // ClearModified wipes the only other trace of the change, so this flag is what tells
    // ApplyLiveKeys that there is work to do.
    m_pending = true;
    ClearModified();
    return true;
}

// Does nothing unless SaveOpt ran since the last call, so repeated calls do not register the keys
// again.
void COptHotKey::ApplyLiveKeys()
{
    if (!m_pending)
        return;
    m_pending = false;
    Owner()->m_bHotKeysChanged = true;
    CHotKeys* t = Table();
    if (!t)
        return;
    // The old registrations go before the table changes, and the new ones are made only after
    // every key is set. With the switch off or no window, the keys are stored but stay
    // unregistered.
    t->UnregisterAll();
    for (uint32_t i = 0; i < t->Count(); ++i)
        t->SetKey(i, m_keys[i]);
    if (m_hkUse && Host().HotKeyWindow())
        t->RegisterAll(Host().HotKeyWindow());
    // Reads the keys back, so the page shows what the table holds now, together with the fresh
    // registration states.
    for (uint32_t i = 0; i < t->Count(); ++i) {
        m_keys[i] = t->GetKey(i);
        if (m_list && m_list->topLevelItem(int(i)))
            m_list->topLevelItem(int(i))->setText(kColKey, KeyText(m_keys[i]));
        FillStatus(int(i));
    }
}
