/*
 * Edits a record's named fields, each in a combo box filled from that field's history, together
 * with its free notes text. Initialisation builds the controls once from m_record, and accept
 * copies them back. For a server item, accept sends the record only if it differs from the
 * snapshot SetServerItem took, and the answer decides whether the dialog closes, stays open or is
 * rejected. SetServerItem therefore has to come before initialisation, where Build reads its
 * flags.
 */
#include "NoteFixDlg.h"

#include "BookWndHost.h"
#include "BookWndStrings.h"
#include "ButtonStyle.h"
#include "ComboBoxExt.h"
#include "DpiInfo.h"
#include "FixHistory.h"
#include "HvkDockVal.h"
#include "MainOpt.h"
#include "NoteDlgButtons.h"
#include "NoteEditTracker.h"
#include "NoteFont.h"
#include "OptHost.h"
#include "STLHelper.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Build and StoreFieldValues index the values by field number, so a list shorter than the names is
// filled up with empty values; a longer one is not cut.
CNoteFixDlg::CNoteFixDlg(IBookWndHost& host, WorkNotesData& record, QWidget* parent)
    : CDlgExt(parent), m_host(host), m_record(record)
{
    // A value for every name, as the notes model keeps them.
    if (m_record.values.size() < m_record.names.size())
        m_record.values.resize(m_record.names.size());
    placementSection = "ListWnd\\NoteFix";
    restorePos = 1;
    setWindowTitle(BookUiText(BookUiStr::kEditFields));
    setSizeGripEnabled(true);
}

CNoteFixDlg::~CNoteFixDlg() = default;

// The protected field is counted from 1, unlike the indexes used elsewhere in the dialog.
void CNoteFixDlg::SetServerItem(bool restricted, int protectedField)
{
    m_reference = m_record;
    m_server = true;
    m_restricted = restricted;
    m_protectedField = protectedField;
}

// A field named "Price" shows "Price:"; an unnamed one at index 0 is numbered 1.
QString CNoteFixDlg::LabelText(int i) const
{
    const std::string& name = m_record.names[size_t(i)];
    return name.empty() ? BookUiText(BookUiStr::kFieldN).arg(i + 1) : QString::fromStdString(name + ":");
}

void CNoteFixDlg::OnInitDialog()
{
    // A repeated initialisation must not add a second set of controls.
    if (!m_built) {
        m_built = true;
        Build();
        // Opening the dialog already records the current values in the histories.
        StoreFieldValues();
        SaveFixHistory(m_host.Options(), m_record.values);
    }
    CDlgExt::OnInitDialog();
}

void CNoteFixDlg::Build()
{
    m_tracker = new CNoteEditTracker(m_host, this);
    QFont noteFont;
    const bool useFont = GetNoteQFont(m_host.Options(), &noteFont);
    const FixHistories histories = LoadFixHistory(m_host.Options());

    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    outer->addLayout(form);
    const int n = std::min<int>(kMaxFields, int(m_record.names.size()));
    for (int i = 0; i < n; ++i) {
        auto* label = new QLabel(LabelText(i), this);
        auto* combo = new CComboBoxExt(this);
        combo->setObjectName(QString("field%1").arg(i));
        combo->setEditable(true);
        combo->SubclassChildren();
        // Pressing Enter does not add the typed text to the list; new entries come only through
        // the saved history.
        combo->setInsertPolicy(QComboBox::NoInsert);
        if (useFont)
            combo->setFont(noteFont);
        const QString value = QString::fromStdString(m_record.values[size_t(i)]);
        // The count before an entry is added is the index it will get, so this ends as the first
        // entry equal to the value, or -1.
        int selected = -1;
        for (const std::string& h : histories[size_t(i)]) {
            const QString entry = QString::fromStdString(h);
            if (selected < 0 && entry == value)
                selected = combo->count();
            combo->addItem(entry);
        }
        // A value missing from the history goes on top, so the record's current text can be shown.
        if (selected < 0) {
            combo->insertItem(0, value);
            selected = 0;
        }
        combo->setCurrentIndex(selected);
        // An empty entry is dropped from the top of the list. With history A, B and an empty
        // value, the list is first "", A, B with index 0 selected, then A, B, and the edit text is
        // set to empty again.
        if (combo->count() > 0 && combo->itemText(0).isEmpty()) {
            combo->removeItem(0);
            if (selected == 0)
                combo->SetEditText(QString());
        }
        if (m_server && m_restricted && m_protectedField == i + 1)
            combo->setEnabled(false);
        m_tracker->AddEdit(combo);
        form->addRow(label, combo);
        m_labels.push_back(label);
        m_combos.push_back(combo);
    }
    outer->addWidget(new QLabel(BookUiText(UiStr::kNotesLabel), this));
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName("notes");
    if (useFont)
        m_notes->setFont(noteFont);
    m_notes->setPlainText(CNoteEditTracker::ToEditText(m_record.strText));
    m_tracker->AddEdit(m_notes);
    outer->addWidget(m_notes, 1);

    m_symbol = AddNoteDlgButtons(this, outer);
    connect(m_symbol, &QPushButton::clicked, this, [this] { m_host.RequestInsertSymbol(); });
}

// Only fields with a combo box are written; values beyond kMaxFields stay as they are.
void CNoteFixDlg::StoreFieldValues()
{
    for (size_t i = 0; i < m_combos.size(); ++i)
        m_record.values[i] = TrimSpace(m_combos[i]->currentText().toStdString());
}

void CNoteFixDlg::accept()
{
    m_record.strText = TrimSpace(m_notes ? CNoteEditTracker::ToNoteText(m_notes->toPlainText()) : std::string());
    StoreFieldValues();
    // An unchanged server record skips the sending and is accepted like a local one.
    if (m_server && !(m_record == m_reference)) {
        bool refused = false;
        const int sent = m_host.SendFixNotes(m_record, &refused);
        // A refusal keeps the dialog open with the user's text. The snapshot stays as it was, so
        // the next OK compares with it again.
        if (sent == 1 && refused) {
            std::string field;
            // The range check guards the indexing below; without a valid protected field the
            // message gets an empty text.
            if (m_protectedField >= 1 && m_protectedField <= FieldCount())
                field = "'" + LabelText(m_protectedField - 1).toStdString() + "' : '"
                    + m_record.values[size_t(m_protectedField - 1)] + "'";
            m_host.MessageBox(BookWndText(BookWndStr::kNoRights, field.c_str()), kMbOk | kMbIconWarning);
            return;
        }
        // A result below 0 posts a web edit change, any other failure shows the error box, and
        // both end the dialog as rejected.
        if (sent != 1) {
            if (sent < 0)
                m_host.PostWebEditChange();
            else
                m_host.MessErrBox();
            reject();
            return;
        }
    }
    // Reached only when the record was sent successfully or needed no sending, so refused values
    // are not saved here.
    SaveFixHistory(m_host.Options(), m_record.values);
    CDlgExt::accept();
}
