/*
 * Edits the first rows of the docket definition and writes them back to the option as XML. ReadOpt
 * and RestoreDefaults fill m_def and then, through TakeFields, the slots in m_prm; ReadControls
 * and WriteControls move data between m_prm and the widgets. LeavePage reads the widgets, trims
 * the titles and checks them, and SaveOpt stores m_prm without reading the widgets itself, so
 * LeavePage has to come first. Notes titles, protected names and the slots without a row travel
 * along unchanged.
 */
#include "OptNota.h"

#include "BookWndStrings.h"
#include "MainOpt.h"
#include "MessError.h"
#include "Opt.h"
#include "OptHost.h"
#include "STLHelper.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {
constexpr const char* kNotaOption = "DocketNota";
constexpr unsigned kRowTexts[COptNota::kRows] = {BookUiStr::kDocketNo, BookUiStr::kJudge, BookUiStr::kPlaintiffAttorney,
    BookUiStr::kPlaintiff, BookUiStr::kDefenseAttorney, BookUiStr::kDefendant};

QString NotaText(const std::string& s)
{
    return QString::fromStdString(s);
}
} // namespace

// The field count must match first, then each given part is compared with a freshly built default
// definition. A null part is skipped, and at most kHvkDockSlots parameters are looked at whatever
// the count says.
bool IsDefaultDocketDef(int count, const CHvkDockFldPrm* prms, const CStrPair* notes, const CStrPair* locked)
{
    const CHvkDockDef def(0);
    CHvkDockFldPrm d[kHvkDockSlots];
    CStrPair dn, dl;
    if (def.GetFields(d, &dn, &dl, false) != count)
        return false;
    for (int i = 0; prms && i < count && i < kHvkDockSlots; ++i)
        if (!prms[i].Equals(d[i]))
            return false;
    if (notes && (notes->str1 != dn.str1 || notes->str2 != dn.str2))
        return false;
    return !locked || (locked->str1 == dl.str1 && locked->str2 == dl.str2);
}

COptNota::COptNota(COpt* owner) : COptExt(owner, kTemplate) { }

void COptNota::InitPage()
{
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(BookUiText(BookUiStr::kUseField), this), 0, 0);
    grid->addWidget(new QLabel(BookUiText(BookUiStr::kTitle), this), 0, 1);
    grid->addWidget(new QLabel(BookUiText(BookUiStr::kDefaultValue), this), 0, 2);
    for (int i = 0; i < kRows; ++i) {
        m_use[size_t(i)] = new QCheckBox(BookUiText(kRowTexts[i]), this);
        m_title[size_t(i)] = new QLineEdit(this);
        m_default[size_t(i)] = new QLineEdit(this);
        m_use[size_t(i)]->setObjectName(QString("use%1").arg(i));
        m_title[size_t(i)]->setObjectName(QString("title%1").arg(i));
        m_default[size_t(i)]->setObjectName(QString("default%1").arg(i));
        grid->addWidget(m_use[size_t(i)], i + 1, 0);
        grid->addWidget(m_title[size_t(i)], i + 1, 1);
        grid->addWidget(m_default[size_t(i)], i + 1, 2);
        // clicked comes from the user alone; setChecked() in WriteControls does not raise it, so
        // filling the page does not count as a change.
        connect(m_use[size_t(i)], &QCheckBox::clicked, this, [this] { OnCtrlChanged(); });
        // Edits the user makes; the page's own moves of data into the edits are not changes.
        for (QLineEdit* e : {m_title[size_t(i)], m_default[size_t(i)]})
            connect(e, &QLineEdit::textEdited, this, [this] { MarkModified(); });
    }
    Body()->addLayout(grid);
    Body()->addStretch(1);
}

// Until this first runs m_rows is 0, so ReadControls and WriteControls pass over no rows and leave
// both the slots and the widgets as they are.
void COptNota::TakeFields()
{
    m_def.GetFields(m_prm.data(), &m_notes, &m_locked, false);
    m_rows = kRows;
}

void COptNota::ReadOpt()
{
    // Reading errors are collected in this local object and not in g_MessErr, so a bad stored text
    // does not show up among the errors of a later save.
    CMessError quiet(1);
    const std::string xml = Opt().GetOptStr(kNotaOption);
    // An unreadable text leaves what the reading left in the definition.
    m_def.FromXml(xml.c_str(), true, &quiet);
    TakeFields();
}

void COptNota::RestoreDefaults()
{
    m_def.SetDefaults();
    TakeFields();
    COptExt::RestoreDefaults();
}

bool COptNota::IsDefault()
{
    // Notes titles and protected names are passed as null because the page cannot change them; the
    // rows alone decide.
    return IsDefaultDocketDef(m_rows, m_prm.data(), nullptr, nullptr);
}

void COptNota::UpdateCtrls()
{
    for (int i = 0; i < kRows; ++i) {
        if (!m_use[size_t(i)])
            return;
        // The first field is always used.
        m_use[size_t(i)]->setEnabled(i != 0);
        // The state comes from m_prm and not from the check box, so a click takes effect here only
        // after ReadControls has copied it.
        const bool used = m_prm[size_t(i)].nUse != 0;
        m_title[size_t(i)]->setEnabled(used);
        m_default[size_t(i)]->setEnabled(used);
    }
}

bool COptNota::ReadControls()
{
    for (int i = 0; i < m_rows && i < kRows; ++i) {
        if (!m_use[size_t(i)])
            return false;
        CHvkDockFldPrm& p = m_prm[size_t(i)];
        p.nUse = m_use[size_t(i)]->isChecked() ? 1 : 0;
        p.strName = m_title[size_t(i)]->text().toStdString();
        p.strDefault = m_default[size_t(i)]->text().toStdString();
    }
    return true;
}

void COptNota::WriteControls()
{
    for (int i = 0; i < m_rows && i < kRows; ++i) {
        if (!m_use[size_t(i)])
            return;
        const CHvkDockFldPrm& p = m_prm[size_t(i)];
        m_use[size_t(i)]->setChecked(p.nUse != 0);
        m_title[size_t(i)]->setText(NotaText(p.strName));
        m_default[size_t(i)]->setText(NotaText(p.strDefault));
    }
}

bool COptNota::Warn(unsigned strId, QWidget* focus)
{
    Host().MessageBox(BookWndText(strId), kMbOk | kMbIconWarning);
    if (focus)
        focus->setFocus();
    return false;
}

bool COptNota::LeavePage(int)
{
    if (!IsModified())
        return true;
    if (!ReadControls())
        return false;
    // Trimmed before the checks, so a title of blanks counts as empty and "Judge " equals "Judge".
    // The edits themselves keep the typed blanks until WriteControls runs.
    for (int i = 0; i < m_rows; ++i)
        m_prm[size_t(i)].strName = TrimSpace(m_prm[size_t(i)].strName);
    bool anyUsed = false;
    for (int i = 0; i < m_rows; ++i) {
        const CHvkDockFldPrm& p = m_prm[size_t(i)];
        if (!p.nUse)
            continue;
        anyUsed = true;
        if (p.strName.empty())
            return Warn(BookWndStr::kTitleEmpty, m_title[size_t(i)]);
    }
    if (!anyUsed)
        return Warn(BookWndStr::kOneFieldUsed, m_use[0]);
    // Each pair of rows is compared once, without regard to case, and only when both are used:
    // "Judge" in row 1 and "JUDGE" in row 3 give the warning with the focus on row 3, while an
    // unused row may repeat a title.
    for (int i = 0; i < m_rows; ++i)
        for (int j = i + 1; j < m_rows; ++j) {
            const CHvkDockFldPrm &a = m_prm[size_t(i)], &b = m_prm[size_t(j)];
            if (a.nUse && b.nUse && NotaText(a.strName).compare(NotaText(b.strName), Qt::CaseInsensitive) == 0)
                return Warn(BookWndStr::kDuplicateTitles, m_title[size_t(j)]);
        }
    return true;
}

bool COptNota::SaveOpt()
{
    if (!IsModified())
        return true;
    // The history flags the page does not show: rows the stored definition lacks take the
    // default definition's.
    CHvkDockDef stored(0);
    CMessError quiet(1);
    stored.FromXml(Opt().GetOptStr(kNotaOption).c_str(), true, &quiet);
    // With null targets GetFields serves only to count. If the stored definition has 4 fields and
    // the default one has 6, rows 4 and 5 (from 0) take their nHist from the default, and rows 0
    // to 3 keep what m_prm holds.
    const int n = stored.GetFields(nullptr, nullptr, nullptr, false);
    if (n < m_rows) {
        const CHvkDockDef defaults(0);
        CHvkDockFldPrm d[kHvkDockSlots];
        const int dn = defaults.GetFields(d, nullptr, nullptr, false);
        for (int i = n; i < std::min(dn, m_rows); ++i)
            m_prm[size_t(i)].nHist = d[i].nHist;
    }
    // The slots beyond the page's rows are kept as they were read.
    m_def.SetFields(m_prm.data(), kHvkDockSlots, &m_notes, &m_locked);
    std::string xml;
    // On failure the option keeps its earlier text and the page stays modified, so a later save
    // tries again.
    if (!m_def.ToXml(&xml, &g_MessErr)) {
        g_MessErr.AddPoint(kSaveSite);
        return false;
    }
    Opt().SetOptStr(kNotaOption, xml);
    // Set only once the new text is in the options, so the flag is not raised by a save that
    // failed or had nothing to do.
    Owner()->m_bDocketChanged = true;
    ClearModified();
    return true;
}
