/*
 * Lets the user tick video streams and pick the main one among them. A stream is a bit: stream i
 * is 1u << i in m_sel.mask, in the data of list and combo box items and in m_mainBit, where 0
 * means no main stream. List item 0 stands for all streams, so stream i is item i + 1. A tick runs
 * OnItemChanged, which recomputes the mask, redraws the ticks, repairs the main stream and refills
 * the combo box; accept turns the main bit back into an index.
 */
#include "Mp4VSelDlg.h"

#include "ExpUiBox.h"

#include "STLHelper.h"
#include "StringTable.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QListWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <bit>

namespace {

constexpr unsigned IDS_SELECT_VIDEO_STREAMS = 60816;
constexpr unsigned IDS_ALL_STREAMS = 60818;
constexpr unsigned IDS_NO_STREAMS_SELECTED = 60822;
constexpr unsigned IDS_MAIN_MARK = 60958;
constexpr unsigned IDS_MAIN_STREAM = 62600;

const StrTableEntry kStrings[] = {
    {IDS_SELECT_VIDEO_STREAMS, "Select Video Streams", "Sélectionner les flux vidéo"},
    {IDS_ALL_STREAMS, "All streams", "Tous les flux"},
    {IDS_NO_STREAMS_SELECTED, "You have not selected any streams.", "Vous n'avez sélectionné aucun flux."},
    {IDS_MAIN_MARK, "(main)", "(principal)"},
    {IDS_MAIN_STREAM, "Main stream:", "Flux principal :"},
};
const bool kRegistered = RegisterStringTable(kStrings, std::size(kStrings));

constexpr int kListId = 3066;
constexpr int kComboId = 3067;

QString Text(unsigned id)
{
    return QString::fromStdString(LoadStr(id));
}

uint32_t ItemBits(const QListWidgetItem* item)
{
    return item->data(Qt::UserRole).toUInt();
}

int LowestBit(uint32_t bits)
{
    // countr_zero gives 32 for an empty mask, hence the separate -1.
    return bits ? std::countr_zero(bits) : -1;
}

} // namespace

CMp4VSelDlg::CMp4VSelDlg(const CVStrmSelPrm& sel, const std::vector<std::string>& names, QWidget* parent)
    : CDlgExt(parent), m_names(names)
{
    (void)kRegistered;
    m_sel.Copy(&sel);
    // The main stream: the mainIndex-th selected stream.
    m_mainBit = 1;
    // n advances only on selected streams. With streams 0, 2 and 3 selected and mainIndex 1, the
    // loop stops at i = 2 and m_mainBit becomes 4; without a match stream 0 stays.
    for (int i = 0, n = 0; i < int(m_sel.count); ++i)
        if (m_sel.IsSelected(i) && n++ == m_sel.mainIndex) {
            m_mainBit = 1u << i;
            break;
        }
    setWindowTitle(Text(IDS_SELECT_VIDEO_STREAMS));
    setProperty("dialogId", kDialogId);
    m_list = new QListWidget(this);
    m_list->setProperty("controlId", kListId);
    m_combo = new QComboBox(this);
    m_combo->setProperty("controlId", kComboId);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* form = new QFormLayout;
    form->addRow(Text(IDS_MAIN_STREAM), m_combo);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CMp4VSelDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CMp4VSelDlg::reject);

    if (m_sel.reversible) {
        // The main stream has to be resolved before this, because mainIndex counts within the
        // caller's mask.
        m_sel.mask = CVStrmSelPrm::kAllStreams;
        m_list->setEnabled(false);
    }
    m_updating = true;
    auto* all = new QListWidgetItem(Text(IDS_ALL_STREAMS), m_list);
    all->setData(Qt::UserRole, CVStrmSelPrm::kAllStreams);
    all->setFlags(all->flags() | Qt::ItemIsUserCheckable);
    const int minHeight = style()->pixelMetric(QStyle::PM_IndicatorHeight) + 2;
    for (int i = 0; i < int(m_sel.count); ++i) {
        const std::string name = size_t(i) < m_names.size() ? m_names[size_t(i)] : FormatStr("%d", i + 1);
        auto* item = new QListWidgetItem(QString::fromStdString(name), m_list);
        item->setData(Qt::UserRole, 1u << i);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setSizeHint(QSize(item->sizeHint().width(), std::max(item->sizeHint().height(), minHeight)));
        m_allBits |= 1u << i;
    }
    m_updating = false;
    UpdateChecks();
    MarkMain(m_mainBit, true);
    FillCombo();
    connect(m_list, &QListWidget::itemChanged, this, &CMp4VSelDlg::OnItemChanged);
    // activated fires only on a choice by the user, so refilling the combo box does not call
    // OnComboChanged.
    connect(m_combo, qOverload<int>(&QComboBox::activated), this, &CMp4VSelDlg::OnComboChanged);
}

void CMp4VSelDlg::UpdateChecks()
{
    // Ticking every stream singly counts as all: with 3 streams m_allBits is 7, a mask of 7 has 3
    // bits set and becomes kAllStreams, which also ticks item 0.
    if (m_sel.count > 0 && std::popcount(m_sel.mask & m_allBits) == int(m_sel.count))
        m_sel.mask = CVStrmSelPrm::kAllStreams;
    // setCheckState emits itemChanged; the flag keeps OnItemChanged from running on half-updated
    // ticks.
    m_updating = true;
    for (int k = 0; k < m_list->count(); ++k) {
        QListWidgetItem* item = m_list->item(k);
        const uint32_t bits = ItemBits(item);
        const bool on
            = bits == CVStrmSelPrm::kAllStreams ? m_sel.mask == CVStrmSelPrm::kAllStreams : (bits & m_sel.mask) != 0;
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    m_updating = false;
}

void CMp4VSelDlg::MarkMain(uint32_t bit, bool on)
{
    const int i = LowestBit(bit);
    // A bit of 0 gives -1 and nothing is marked, so callers need not test for a missing main
    // stream.
    if (i < 0 || i + 1 >= m_list->count())
        return;
    QListWidgetItem* item = m_list->item(i + 1);
    m_updating = true;
    // The text is rebuilt from the name, so the mark can neither double nor linger.
    QString text = QString::fromStdString(size_t(i) < m_names.size() ? m_names[size_t(i)] : FormatStr("%d", i + 1));
    if (on)
        text += " " + Text(IDS_MAIN_MARK);
    item->setText(text);
    item->setData(Qt::UserRole, 1u << i);
    m_updating = false;
}

void CMp4VSelDlg::FillCombo()
{
    m_combo->clear();
    int selected = -1;
    for (int i = 0; i < int(m_sel.count); ++i) {
        if (!((m_sel.mask >> i) & 1))
            continue;
        const std::string name = size_t(i) < m_names.size() ? m_names[size_t(i)] : FormatStr("%d", i + 1);
        m_combo->addItem(QString::fromStdString(name), 1u << i);
        if ((1u << i) == m_mainBit)
            selected = m_combo->count() - 1;
    }
    // The first item added becomes current by itself, so -1 must be set explicitly when the main
    // stream is not among the selected ones.
    m_combo->setCurrentIndex(selected);
    if (selected < 0)
        m_mainBit = 0;
}

void CMp4VSelDlg::OnItemChanged(QListWidgetItem* changed)
{
    if (m_updating)
        return;
    if (m_sel.reversible) {
        m_sel.mask = CVStrmSelPrm::kAllStreams;
        UpdateChecks();
        return;
    }
    uint32_t mask = 0;
    // Read before the mask is replaced, since it tells a click on item 0 from a leftover tick.
    const bool wasAll = m_sel.mask == CVStrmSelPrm::kAllStreams;
    const bool allChecked = m_list->item(0)->checkState() == Qt::Checked;
    // Item 0 decides only when it was clicked itself. If all of 3 streams are ticked and the
    // second is cleared, item 0 still shows a tick, but the mask is gathered from the others as 1
    // | 4 = 5, and UpdateChecks then clears item 0.
    if (changed == m_list->item(0) && allChecked && !wasAll)
        mask = CVStrmSelPrm::kAllStreams;
    else if (changed == m_list->item(0) && !allChecked && wasAll)
        mask = 0;
    else
        for (int k = 1; k < m_list->count(); ++k)
            if (m_list->item(k)->checkState() == Qt::Checked)
                mask |= ItemBits(m_list->item(k));
    m_sel.mask = mask;
    UpdateChecks();
    const int mainItem = LowestBit(m_mainBit) + 1;
    // A main stream that lost its tick gives up the role to the first ticked stream; with none
    // ticked m_mainBit stays 0.
    if (m_mainBit && (mainItem >= m_list->count() || m_list->item(mainItem)->checkState() != Qt::Checked)) {
        MarkMain(m_mainBit, false);
        m_mainBit = 0;
    }
    if (!m_mainBit)
        for (int k = 1; k < m_list->count(); ++k)
            if (m_list->item(k)->checkState() == Qt::Checked) {
                m_mainBit = ItemBits(m_list->item(k));
                break;
            }
    if (m_mainBit)
        MarkMain(m_mainBit, true);
    FillCombo();
}

void CMp4VSelDlg::OnComboChanged(int index)
{
    if (index < 0)
        return;
    MarkMain(m_mainBit, false);
    m_mainBit = m_combo->itemData(index).toUInt();
    MarkMain(m_mainBit, true);
}

void CMp4VSelDlg::accept()
{
    if (m_sel.mask == 0) {
        ExpBox(this, ExpBoxKind::Warning, LoadStr(IDS_NO_STREAMS_SELECTED));
        return;
    }
    // mainIndex counts selected streams only, so the bit number cannot be stored as it is.
    m_sel.mainIndex = m_sel.SelectedIndexOf(LowestBit(m_mainBit));
    CDlgExt::accept();
}
