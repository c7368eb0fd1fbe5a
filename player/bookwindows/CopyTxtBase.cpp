/*
 * Holds the choice of bookmarks and data kinds behind a text output dialog, together with the
 * controls that show it. The constructor reads the choice from three options, MakeControls builds
 * and fills the controls, a click on a mode button refills the list, AcceptChoice reads the checks
 * back and tests them, and SaveChoice writes the options. Labels, bits and refusals come from the
 * functions of CopyTxtRules.h; the code here moves data between those, the options and the
 * widgets.
 */
#include "CopyTxtBase.h"

#include "BookWndHost.h"
#include "BookWndStrings.h"
#include "CheckListBoxHighDPI.h"
#include "MainOpt.h"
#include "OptHost.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidgetItem>
#include <QRadioButton>

CCopyTxtBase::CCopyTxtBase(IBookWndHost& host, CopyTxtSource source, std::string family)
    : m_host(host), m_source(std::move(source)), m_family(std::move(family))
{
    // Option names are the family plus a suffix: "CopyTxt" gives "CopyTxtBM", "CopyTxtFNote" and
    // "CopyTxtSelMark".
    CMainOpt& o = m_host.Options();
    m_bits = o.GetOptInt(Opt("BM").c_str());
    m_fileNotes = o.GetOptBool(Opt("FNote").c_str());
    m_selectedOnly = o.GetOptBool(Opt("SelMark").c_str());
}

CCopyTxtBase::~CCopyTxtBase() = default;

void CCopyTxtBase::MakeControls(QWidget* parent, const QString& lead)
{
    m_modeLabel = new QLabel(lead, parent);
    m_listLabel = new QLabel(BookUiText(BookUiStr::kIncludeData), parent);
    m_modeBox = new QWidget(parent);
    auto* row = new QHBoxLayout(m_modeBox);
    row->setContentsMargins(0, 0, 0, 0);
    m_all = new QRadioButton(BookUiText(BookUiStr::kAllBooks), m_modeBox);
    m_baseText = BookUiText(BookUiStr::kSelBooks).toStdString();
    m_selected = new QRadioButton(QString::fromStdString(m_baseText), m_modeBox);
    row->addWidget(m_all);
    row->addWidget(m_selected);
    row->addStretch(1);
    m_list = new CCheckListBoxHighDPI(parent);
    (m_selectedOnly ? m_selected : m_all)->setChecked(true);
    // GetSelText builds on m_baseText, never on the button's present text, so repeated updates do
    // not pile up counts.
    m_selected->setText(QString::fromStdString(GetSelText()));
    // clicked is not emitted by setChecked, so setting the initial state above does not run
    // OnModeClicked.
    QObject::connect(m_all, &QRadioButton::clicked, m_all, [this] { OnModeClicked(); });
    QObject::connect(m_selected, &QRadioButton::clicked, m_selected, [this] { OnModeClicked(); });
    FillList();
}

const CopyTxtEmpty& CCopyTxtBase::Emptiness()
{
    // Slot 0 answers for all bookmarks, slot 1 for the selected ones; switching back and forth
    // asks the source once per mode.
    std::optional<CopyTxtEmpty>& e = m_empty[m_selectedOnly ? 1 : 0];
    if (!e) {
        BookTextPresence p;
        if (m_source.presence)
            p = m_source.presence(m_selectedOnly);
        const bool none = m_selectedOnly && (!m_source.selectedCount || m_source.selectedCount() <= 0);
        e = CopyTxtEmptyOf(p, none);
    }
    return *e;
}

void CCopyTxtBase::FillList()
{
    if (!m_list)
        return;
    // The checks are taken before the clear and put back by row, which works because each fill
    // makes the same eight rows in the same order. With nothing kept, the checks from m_fileNotes
    // and m_bits stand.
    const std::vector<bool> kept = m_list->Checks();
    m_list->clear();
    for (const CopyTxtItem& it : CopyTxtItems(Emptiness(), m_fileNotes, m_bits)) {
        const int row = m_list->AddString(QString::fromStdString(it.label));
        QListWidgetItem* item = m_list->item(row);
        item->setData(Qt::UserRole, it.data);
        item->setCheckState(it.checked ? Qt::Checked : Qt::Unchecked);
    }
    if (!kept.empty())
        m_list->SetChecks(kept);
}

void CCopyTxtBase::ReadList()
{
    if (!m_list)
        return;
    std::vector<int> checked;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            checked.push_back(m_list->item(i)->data(Qt::UserRole).toInt());
    ReadCopyTxtChecks(checked, &m_fileNotes, &m_bits);
}

std::string CCopyTxtBase::GetSelText() const
{
    const int count = m_selectedOnly && m_source.selectedCount ? m_source.selectedCount() : 0;
    return CopyTxtSelText(m_baseText, m_selectedOnly, count);
}

void CCopyTxtBase::OnModeClicked()
{
    if (!m_selected)
        return;
    // Set before the two calls below, as both read the mode from this member.
    m_selectedOnly = m_selected->isChecked();
    FillList();
    m_selected->setText(QString::fromStdString(GetSelText()));
}

bool CCopyTxtBase::AcceptChoice()
{
    // The members take the new checks even if the choice is then refused; the options stay as they
    // were until SaveChoice.
    ReadList();
    const int count = m_selectedOnly && m_source.selectedCount ? m_source.selectedCount() : 0;
    if (const unsigned refusal = CopyTxtRefusal(m_fileNotes, m_bits, m_selectedOnly, count)) {
        m_host.MessageBox(BookWndText(refusal), kMbOk | kMbIconWarning);
        return false;
    }
    return true;
}

void CCopyTxtBase::SaveChoice()
{
    CMainOpt& o = m_host.Options();
    o.SetOptInt(Opt("BM").c_str(), m_bits);
    o.SetOptBool(Opt("FNote").c_str(), m_fileNotes);
    o.SetOptBool(Opt("SelMark").c_str(), m_selectedOnly);
}
