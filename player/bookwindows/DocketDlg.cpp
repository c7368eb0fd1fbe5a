/*
 * Builds an input form from the rows of a docket definition, fills it, and hands what the user
 * entered to m_form, which decides what OK does. OnInitDialog does the building once: history
 * first, then the widgets, then stored values if the form asks for them, and the widths last.
 * m_rows runs parallel to the form's rows, and the field type of a row picks its input. On OK the
 * dialog shows the form's message, moves the focus and then stays open, rejects or closes, copying
 * the result to the caller's values only when it closes.
 */
#include "DocketDlg.h"

#include "BookWndHost.h"
#include "BookWndStrings.h"
#include "ButtonStyle.h"
#include "ComboBoxExt.h"
#include "DateTimeCtrlExt.h"
#include "DpiInfo.h"
#include "EditExt.h"
#include "MainOpt.h"
#include "NoteDlgButtons.h"
#include "NoteEditTracker.h"
#include "NoteFont.h"
#include "OptHost.h"
#include "ReplaceComboByEdit.h"

#include <QDate>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

HvkSysTime SysDate(const QDate& d)
{
    HvkSysTime t {};
    t.wYear = uint16_t(d.year());
    t.wMonth = uint16_t(d.month());
    t.wDay = uint16_t(d.day());
    // Qt counts Monday as 1 up to Sunday as 7; the remainder turns Sunday into 0 and leaves the
    // other days as they are.
    t.wDayOfWeek = uint16_t(d.dayOfWeek() % 7);
    return t;
}

// The text a row's input shows.
QString ShownText(const QWidget* input)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(input))
        return line->text();
    if (const auto* box = qobject_cast<const QComboBox*>(input))
        return box->currentText();
    // A date input is neither of the two, so it yields no text and FitToShownText leaves its width
    // alone.
    return {};
}

// Widens an input so that its value shows whole (an input's smallest width holds one
// character besides the value's), at most half the width of its screen.
void FitToShownText(QWidget* input)
{
    const QString text = ShownText(input);
    if (text.isEmpty())
        return;
    // 640 is the limit for an input that has no screen.
    const int most = input->screen() ? input->screen()->availableGeometry().width() / 2 : 640;
    // A smallest width of 40 and a text 200 wide ask for 240; on a screen 1920 wide the limit is
    // 960, so 240 is used. A larger minimum set earlier is kept.
    const int wanted = input->minimumSizeHint().width() + input->fontMetrics().horizontalAdvance(text);
    input->setMinimumWidth(std::max(input->minimumWidth(), std::min(wanted, most)));
}

// An input of text is at least as wide as the dialog's template makes it: 109 dialog units,
// a quarter of the font's average character each, so that an empty field of a new docket
// takes a name or a number of the usual length without scrolling it.
void GiveTemplateWidth(QWidget* input)
{
    if (!input || qobject_cast<QDateTimeEdit*>(input))
        return;
    // Multiplying first keeps the precision of the integer division: an average width of 7 gives
    // 763 / 4 = 190, where dividing first would give 109.
    const int templateWidth = input->fontMetrics().averageCharWidth() * 109 / 4;
    input->setMinimumWidth(std::max(input->minimumWidth(), templateWidth));
}

} // namespace

CDocketDlg::CDocketDlg(IBookWndHost& host, CHvkDockVal& values, const CHvkDockDef* def, bool editing, QWidget* parent)
    : CDlgExt(parent), m_host(host), m_values(values), m_form(def, values, editing)
{
    placementSection = "ListWnd\\DocketNew";
    restorePos = 1;
    setSizeGripEnabled(true);
}

CDocketDlg::~CDocketDlg() = default;

void CDocketDlg::SetServerItem(bool restricted, CBookItem* item)
{
    // For values of another kind than 1 the call changes nothing. Otherwise the pointer is kept
    // and accept writes through it, so the item has to live until the dialog has closed.
    if (!item || m_values.m_nKind != 1)
        return;
    m_serverItem = item;
    m_form.SetServerItem(restricted, *item);
}

QWidget* CDocketDlg::RowInput(int row) const
{
    // accept passes the form's focus row straight in, so a row outside the range, such as -1, has
    // to give null here.
    if (row < 0 || row >= int(m_rows.size()))
        return nullptr;
    const RowWidgets& w = m_rows[size_t(row)];
    const CHvkDockFldPrm& p = m_form.Rows()[size_t(row)].prm;
    if (p.nType == DockType::kList)
        return w.list;
    if (p.nType == DockType::kDate)
        return w.date;
    // The plain edit is asked for first; a text row that has none uses its history box.
    return w.edit ? static_cast<QWidget*>(w.edit) : w.history;
}

void CDocketDlg::OnInitDialog()
{
    // Keeps a repeated call from adding a second set of widgets and from loading stored values
    // over what the user has typed.
    if (!m_built) {
        m_built = true;
        const std::string caption = m_form.Caption();
        if (!caption.empty())
            setWindowTitle(Q(caption));
        // Has to come before BuildRows, which copies each row's history and preselected entry into
        // its box.
        m_form.LoadHistory(m_history, m_host.Options().GetOptBool("DocketSelFromList"));
        BuildRows();
        if (m_form.LoadsValues())
            LoadValues();
        // Done last because FitToShownText measures the text and font the inputs have by now; an
        // earlier pass would miss the loaded values.
        for (size_t r = 0; r < m_rows.size(); ++r) {
            GiveTemplateWidth(RowInput(int(r)));
            FitToShownText(RowInput(int(r)));
        }
    }
    CDlgExt::OnInitDialog();
}

void CDocketDlg::BuildRows()
{
    m_tracker = new CNoteEditTracker(m_host, this);
    using First = CNoteEditTracker::FirstFocus;
    const First first = m_form.IsEditing()                   ? First::Default
        : m_host.Options().GetOptBool("DocketFirstPosToEnd") ? First::CaretAtEnd
                                                             : First::SelectAll;
    QFont noteFont;
    const bool useFont = GetNoteQFont(m_host.Options(), &noteFont);

    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid);
    const std::vector<DocketRow>& rows = m_form.Rows();
    for (size_t r = 0; r < rows.size(); ++r) {
        const DocketRow& row = rows[r];
        const CHvkDockFldPrm& p = row.prm;
        const int n = int(r);
        RowWidgets w;
        w.label = new QLabel(Q(p.strName + ":"), this);
        w.label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(w.label, n, 0);
        QWidget* input = nullptr;
        if (p.nType == DockType::kList) {
            w.list = new CComboBoxExt(this);
            w.list->setObjectName(QString("list%1").arg(n));
            for (const std::string& v : p.arrFixed)
                w.list->addItem(Q(v));
            // Qt makes the first item added to an empty box current, so the choice is cleared
            // after filling. ReadInputs reports an empty text while nothing is chosen.
            w.list->setCurrentIndex(-1);
            input = w.list;
        } else if (p.nType == DockType::kDate) {
            w.date = new CDateTimeCtrlExt(this);
            w.date->setObjectName(QString("date%1").arg(n));
            w.date->setCalendarPopup(true);
            w.date->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
            // Today stays in the field unless LoadValues finds a stored date for it.
            w.date->setDate(QDate::currentDate());
            m_tracker->AddNonEdit(w.date);
            input = w.date;
        } else {
            w.history = new CComboBoxExt(this);
            w.history->setObjectName(QString("history%1").arg(n));
            w.history->setEditable(true);
            w.history->SubclassChildren();
            // Without this, pressing Enter would add the typed text to the box's list.
            w.history->setInsertPolicy(QComboBox::NoInsert);
            grid->addWidget(w.history, n, 1);
            if (p.nHist) {
                for (const std::string& h : row.history)
                    w.history->addItem(Q(h));
                // Set after the items are in, as filling an empty box selects its first item. A
                // negative index means no preselection, and the edit text is then emptied too.
                w.history->setCurrentIndex(row.preselect);
                if (row.preselect < 0)
                    w.history->SetEditText(QString());
                m_tracker->AddEdit(w.history, first);
                input = w.history;
            } else {
                w.edit = ReplaceComboByEdit(w.history, QString("edit%1").arg(n));
                m_tracker->AddEdit(w.edit, first);
                input = w.edit;
            }
            if (p.nType == DockType::kTemplate) {
                w.hint = new QLabel(Q(" " + p.strTemplate + " "), this);
                w.hint->setObjectName(QString("hint%1").arg(n));
                grid->addWidget(w.hint, n, 2);
            }
        }
        // Places list and date inputs only; the text branch has already put its box into the grid,
        // before any replacement by an edit.
        if (input != w.history && input != w.edit)
            grid->addWidget(input, n, 1);
        if (useFont)
            input->setFont(noteFont);
        // A locked row is only disabled: it still shows its value, and ReadInputs still reads it.
        if (m_form.IsLocked(n))
            input->setEnabled(false);
        // Added for each row without exception, so that an index into m_rows is also the index of
        // the form's row.
        m_rows.push_back(w);
    }
    auto* notesLabel = new QLabel(Q(m_form.NotesTitle() + ":"), this);
    outer->addWidget(notesLabel);
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName("notes");
    if (useFont)
        m_notes->setFont(noteFont);
    m_tracker->AddEdit(m_notes, first);
    notesLabel->setBuddy(m_notes);
    outer->addWidget(m_notes, 1);

    m_symbol = AddNoteDlgButtons(this, outer);
    connect(m_symbol, &QPushButton::clicked, this, [this] { m_host.RequestInsertSymbol(); });
    if (!m_rows.empty())
        if (QWidget* in = RowInput(0))
            in->setFocus();
}

void CDocketDlg::SelectListValue(CComboBoxExt* list, const QString& value)
{
    // Looks for the first exact match, case included. A stored value that the definition no longer
    // lists is put on top and selected, so that OK returns it instead of an empty text.
    int at = -1;
    for (int i = 0; i < list->count() && at < 0; ++i)
        if (list->itemText(i) == value)
            at = i;
    if (at < 0) {
        list->insertItem(0, value);
        at = 0;
    }
    list->setCurrentIndex(at);
}

void CDocketDlg::LoadValues()
{
    const CHvkDockVal& v = m_form.Values();
    const std::vector<DocketRow>& rows = m_form.Rows();
    for (size_t r = 0; r < rows.size(); ++r) {
        const CHvkDockFldPrm& p = rows[r].prm;
        const RowWidgets& w = m_rows[r];
        const QString value = Q(v.GetPlainText(p.nSlot));
        if (p.nType == DockType::kList) {
            SelectListValue(w.list, value);
        } else if (p.nType == DockType::kDate) {
            HvkSysTime t {};
            // Without a stored date the input keeps the day BuildRows gave it.
            if (v.GetDate(p.nSlot, &t))
                w.date->setDate(QDate(t.wYear, t.wMonth, t.wDay));
        } else if (w.edit) {
            w.edit->setText(value);
        } else {
            w.history->SetEditText(value);
        }
    }
    // accept turns the text back with ToNoteText, so the two conversions have to be changed
    // together.
    m_notes->setPlainText(CNoteEditTracker::ToEditText(v.GetComment()));
}

std::vector<DocketRowInput> CDocketDlg::ReadInputs() const
{
    std::vector<DocketRowInput> inputs;
    const std::vector<DocketRow>& rows = m_form.Rows();
    for (size_t r = 0; r < rows.size(); ++r) {
        const RowWidgets& w = m_rows[r];
        DocketRowInput in;
        switch (rows[r].prm.nType) {
        case DockType::kList:
            // An index of -1 leaves the text empty.
            if (w.list->currentIndex() >= 0)
                in.text = w.list->currentText().toStdString();
            break;
        case DockType::kDate: in.date = SysDate(w.date->date()); break;
        default: in.text = (w.edit ? w.edit->text() : w.history->currentText()).toStdString(); break;
        }
        // One entry per row, in row order, lets the form match inputs to fields by index.
        inputs.push_back(std::move(in));
    }
    return inputs;
}

void CDocketDlg::accept()
{
    // The form does the checking and calls the lambda when it wants the docket sent; the dialog
    // only carries out the result.
    const DocketOkResult r
        = m_form.OnOK(ReadInputs(), m_notes ? CNoteEditTracker::ToNoteText(m_notes->toPlainText()) : std::string(),
            [this](const CHvkDockVal& values, bool* refused) { return m_host.SendDocket(values, refused); });
    // Shown while the dialog is still open, whatever the action; the focus moves after the box is
    // gone.
    if (!r.message.empty())
        m_host.MessageBox(r.message, kMbOk | r.boxIcon);
    if (QWidget* in = RowInput(r.focusRow))
        in->setFocus();
    switch (r.action) {
    case DocketOkResult::StayOpen: return;
    case DocketOkResult::Cancel:
        // This Cancel is the form's answer to OK, not the Cancel button. The dialog ends as
        // rejected and m_values is not assigned.
        if (r.showAppError)
            m_host.MessErrBox();
        if (r.postWebChange)
            m_host.PostWebEditChange();
        reject();
        return;
    case DocketOkResult::Close:
        // Copied before the dialog closes, so the caller finds the new values as soon as it sees
        // the accepted result. The server item is written back only if both the caller and the
        // form have one.
        m_values = m_form.Result();
        if (m_serverItem && m_form.ServerItem())
            *m_serverItem = *m_form.ServerItem();
        CDlgExt::accept();
        return;
    }
}
