/*
 * Shows one bookmark item at a time and writes its fields back while the user types. ShowItem
 * fills the controls from the holder's model with the edits' signals blocked; after that a text
 * change runs through OnFieldChanged to SetItemField, so there is no separate save step. m_id is
 * the shown item that editing, the docket dialog and the attachment button work on. m_lastField is
 * the field the next search starts from, set both by focus and by SelectFindPos. The holder may be
 * null, and code that needs it tests for that first.
 */
#include "BookViewNote.h"

#include "AttachOpener.h"
#include "AttachTypeInfo.h"
#include "BookItem.h"
#include "BookNoteHolder.h"
#include "BookWndHost.h"
#include "BookWndStrings.h"
#include "CommandIds.h"
#include "DocketDlg.h"
#include "FindPos.h"
#include "HvkDockVal.h"
#include "MainOpt.h"
#include "MessError.h"
#include "NoteEditTracker.h"
#include "NoteFont.h"
#include "OptHost.h"
#include "WorkBook.h"
#include "WorkFile.h"

#include <QEvent>
#include <cerrno>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The top 4 bits of an id: 0xA0000003 >> 28 is 10, an attachment, and 0x50000002 >> 28 is 5, a
// docket.
constexpr uint32_t kNoteKindPlain = 0, kNoteKindDocket = 5, kNoteKindAttach = 10, kNoteKindRedact = 13;
constexpr int kMinSpeakerVersion = 400;
constexpr int kNoteIconEdge = 16;

QLineEdit* ReadOnlyLine(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFrame(false);
    return e;
}

// Stored text enters an edit through ToEditText and leaves it through ToNoteText (see
// OnFieldChanged); a field filled without the conversion would not match what is written back.
void SetEditText(QLineEdit* e, const std::string& text)
{
    e->setText(CNoteEditTracker::ToEditText(text));
}

void SetEditText(QPlainTextEdit* e, const std::string& text)
{
    e->setPlainText(CNoteEditTracker::ToEditText(text));
}

} // namespace

// The controls must exist before the tracker, the wrap mode and the font reach them. The closing
// ShowItem(-1) runs while m_holder is still null, which it allows, and leaves the pane empty and
// disabled.
CBookViewNote::CBookViewNote(IBookWndHost& host, QWidget* parent) : QWidget(parent), m_host(host)
{
    BuildControls();
    m_tracker = new CNoteEditTracker(host, this);
    for (QWidget* w : std::initializer_list<QWidget*> {m_speaker, m_notes, m_priv})
        m_tracker->AddEdit(w, CNoteEditTracker::FirstFocus::CaretAtEnd);
    ApplyWordWrap();
    ApplyFont();
    ShowItem(-1);
}

CBookViewNote::~CBookViewNote() = default;

// Creates the controls for every kind of item once; ShowItem later only shows, hides and fills
// them.
void CBookViewNote::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* speakerRow = new QHBoxLayout;
    m_speakerLabel = new QLabel(BookUiText(BookUiStr::kSpeaker), this);
    m_speaker = new QLineEdit(this);
    m_speaker->setObjectName("speaker");
    m_speakerLabel->setBuddy(m_speaker);
    speakerRow->addWidget(m_speakerLabel);
    speakerRow->addWidget(m_speaker, 1);
    layout->addLayout(speakerRow);

    m_redactGroup = new QWidget(this);
    auto* redact = new QGridLayout(m_redactGroup);
    redact->setContentsMargins(0, 0, 0, 0);
    redact->addWidget(new QLabel(BookUiText(BookUiStr::kDuringPlayback), m_redactGroup), 0, 0, 1, 2);
    const unsigned modeTexts[4]
        = {BookUiStr::kPlaySegment, BookUiStr::kSkipSegment, BookUiStr::kBlackOutSegment, BookUiStr::kDistortSegment};
    // The buttons fill a 2 by 2 grid below the caption: i = 3 lands in row 2, column 1. They are
    // disabled because they only display the mode of the mark.
    for (int i = 0; i < 4; ++i) {
        m_modes[i] = new QRadioButton(BookUiText(modeTexts[i]), m_redactGroup);
        m_modes[i]->setEnabled(false);
        redact->addWidget(m_modes[i], 1 + i / 2, i % 2);
    }
    m_settings = new QPushButton(BookUiText(UiStr::kSettingsMore), m_redactGroup);
    m_settings->setEnabled(false);
    redact->addWidget(m_settings, 3, 1, Qt::AlignRight);
    layout->addWidget(m_redactGroup);

    m_attachGroup = new QWidget(this);
    auto* attach = new QGridLayout(m_attachGroup);
    attach->setContentsMargins(0, 0, 0, 0);
    m_open = new QPushButton(BookUiText(UiStr::kOpen), m_attachGroup);
    m_open->setObjectName("open");
    m_typeIcon = new QLabel(m_attachGroup);
    m_type = ReadOnlyLine(m_attachGroup, "fileType");
    m_programIcon = new QLabel(m_attachGroup);
    m_program = ReadOnlyLine(m_attachGroup, "program");
    attach->addWidget(m_open, 0, 0);
    attach->addWidget(m_typeIcon, 0, 1);
    attach->addWidget(m_type, 0, 2);
    attach->addWidget(new QLabel(BookUiText(BookUiStr::kOpensWith), m_attachGroup), 1, 0);
    attach->addWidget(m_programIcon, 1, 1);
    attach->addWidget(m_program, 1, 2);
    attach->setColumnStretch(2, 1);
    layout->addWidget(m_attachGroup);

    auto* notesRow = new QHBoxLayout;
    m_notesLabel = new QLabel(BookUiText(UiStr::kNotesLabel), this);
    m_edit = new QPushButton(BookUiText(BookUiStr::kEditMore), this);
    m_edit->setObjectName("editDocket");
    notesRow->addWidget(m_notesLabel);
    notesRow->addStretch(1);
    notesRow->addWidget(m_edit);
    layout->addLayout(notesRow);
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName("notes");
    // Without this a plain text edit takes Tab as a character instead of moving the focus.
    m_notes->setTabChangesFocus(true);
    m_notesLabel->setBuddy(m_notes);
    layout->addWidget(m_notes, 1);

    m_privLabel = new QLabel(BookUiText(BookUiStr::kPrivNotes), this);
    m_priv = new QPlainTextEdit(this);
    m_priv->setObjectName("privateNotes");
    m_priv->setTabChangesFocus(true);
    m_privLabel->setBuddy(m_priv);
    layout->addWidget(m_privLabel);
    layout->addWidget(m_priv, 1);

    // textChanged fires when code sets the text as well as when the user types, so a method that
    // fills a field without meaning an edit has to block the signals, as ShowItem and EditDocket
    // do.
    connect(m_speaker, &QLineEdit::textChanged, this, [this] { OnFieldChanged(kIdSpeaker); });
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] { OnFieldChanged(kIdNotes); });
    connect(m_priv, &QPlainTextEdit::textChanged, this, [this] { OnFieldChanged(kIdPrivNotes); });
    connect(m_edit, &QPushButton::clicked, this, &CBookViewNote::EditDocket);
    connect(m_open, &QPushButton::clicked, this, &CBookViewNote::OpenAttachment);
    for (QWidget* w : std::initializer_list<QWidget*> {m_speaker, m_notes, m_priv})
        w->installEventFilter(this);
}

void CBookViewNote::ApplyWordWrap()
{
    const bool wrap = m_host.Options().GetOptBool("ViewNoteWordWrap");
    for (QPlainTextEdit* e : {m_notes, m_priv})
        e->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void CBookViewNote::ApplyFont()
{
    QFont f;
    // Without a note font to apply, the edits keep the one they have.
    if (!GetNoteQFont(m_host.Options(), &f))
        return;
    m_speaker->setFont(f);
    m_notes->setFont(f);
    m_priv->setFont(f);
}

// The option is stored first because ShowItem reads it again to decide what is visible. ShowItem
// also refills the fields from the model, so carets and selections in them are not kept.
void CBookViewNote::ShowSpeaker(bool show)
{
    m_host.Options().SetOptBool("BookShowSpeak", show);
    ShowItem(m_id);
}

void CBookViewNote::ShowPrivate(bool show)
{
    m_host.Options().SetOptBool("BookShowPriv", show);
    ShowItem(m_id);
}

// The kind and the options decide which controls are visible, then the item fills them. A model
// that is not there or does not know the id ends the same way as a negative id.
void CBookViewNote::ShowItem(int64_t id)
{
    // Filling the fields is not an edit: nothing may reach the model.
    const QSignalBlocker b1(m_speaker), b2(m_notes), b3(m_priv);
    m_id = id;
    // 0xFF cannot come out of the 4-bit shift, so no kind matches when there is no item; 0 would
    // pass for a plain bookmark.
    const uint32_t kind = id >= 0 ? uint32_t(id) >> 28 : 0xFFu;
    CMainOpt& opts = m_host.Options();
    CWorkBook* book = m_holder ? m_holder->GetBook() : nullptr;
    CWorkFile* wf = m_holder ? m_holder->GetWorkFile() : nullptr;

    const bool speaker = kind != kNoteKindAttach && kind != kNoteKindRedact && opts.GetOptBool("BookShowSpeak");
    // A plain bookmark shows the private notes by the option alone. With no item they stay only if
    // they are visible now, so losing the selection does not make the field appear.
    const bool priv = opts.GetOptBool("BookShowPriv") && (kind == kNoteKindPlain || (id < 0 && m_priv->isVisible()));
    m_speakerLabel->setVisible(speaker);
    m_speaker->setVisible(speaker);
    m_privLabel->setVisible(priv);
    m_priv->setVisible(priv);
    m_attachGroup->setVisible(kind == kNoteKindAttach);
    m_redactGroup->setVisible(kind == kNoteKindRedact);
    m_edit->setVisible(kind == kNoteKindDocket);
    m_typeIcon->clear();
    m_programIcon->clear();
    m_type->clear();
    m_program->clear();
    // Version 3 with minor 50 gives 350 and disables the speaker; version 4 with minor 0 gives 400
    // and enables it. No open recording disables it too.
    m_speaker->setEnabled(wf && int(wf->nVerMajor * 100 + wf->nVerMinor) >= kMinSpeakerVersion);

    CBookItem item;
    // The sign is tested before the cast: uint32_t(-1) is 0xFFFFFFFF and would look like an id of
    // kind 15.
    if (!book || id < 0 || !book->GetItem(uint32_t(id), &item)) {
        // The next item undoes this step by step: the version check enables the speaker, the code
        // below the two notes fields, and the last line the pane itself.
        for (QWidget* w : std::initializer_list<QWidget*> {m_notes, m_priv, m_speaker})
            w->setEnabled(false);
        m_speaker->clear();
        m_notes->clear();
        m_priv->clear();
        setEnabled(false);
        return;
    }
    const bool editable = m_holder->IsEditable();
    const bool restricted = kind == kNoteKindPlain && (item.Flags & BOOKF_RESTRICTION);
    // The speaker and the private notes follow this stricter rule: only an unrestricted plain
    // bookmark that has a position can be changed there.
    const bool plainEdit = editable && kind == kNoteKindPlain && !restricted && !item.NoPos;
    // The public notes may also be typed for attachments and redaction marks. A docket's notes are
    // read-only because its text is built from the dialog's values in EditDocket.
    const bool notesRo = !editable || restricted
        || (kind != kNoteKindPlain && kind != kNoteKindAttach && kind != kNoteKindRedact) || item.NoPos;
    // Enabled even when read-only, so the text can still be selected and copied.
    m_notes->setEnabled(true);
    m_notes->setReadOnly(notesRo);
    SetEditText(m_notes, book->NoteTextOf(&item, false));
    m_priv->setEnabled(true);
    m_priv->setReadOnly(!plainEdit);
    SetEditText(m_priv, item.PrivNote);
    m_speaker->setReadOnly(!plainEdit);
    SetEditText(m_speaker, item.Speaker);
    m_edit->setEnabled(m_holder->IsCmdEnabled(Cmd::kEditDocket));
    if (kind == kNoteKindAttach) {
        m_open->setEnabled(m_holder->IsCmdEnabled(Cmd::kOpenAttach));
        ShowAttachment(item.AttachName);
    }
    if (kind == kNoteKindRedact)
        ShowRedaction(item.PlayMode);
    setEnabled(true);
}

void CBookViewNote::ShowAttachment(const std::string& fileName)
{
    const AttachTypeInfo info = DescribeAttachType(fileName);
    m_type->setText(info.typeText);
    m_typeIcon->setPixmap(info.typeIcon.pixmap(kNoteIconEdge, kNoteIconEdge));
    m_program->setText(info.program);
    // ShowItem has cleared both icon labels before this, so a program without an icon does not
    // keep the icon of the item shown earlier.
    if (!info.programIcon.isNull())
        m_programIcon->setPixmap(info.programIcon.pixmap(kNoteIconEdge, kNoteIconEdge));
}

void CBookViewNote::ShowRedaction(int mode)
{
    // Modes 1 to 4 belong to buttons 0 to 3: mode 3 checks the black-out button. Radio buttons
    // with one parent exclude each other, so checking one clears the rest.
    for (int i = 0; i < 4; ++i)
        m_modes[i]->setChecked(mode == i + 1);
}

// Sends the field's whole text, not the changed part, so one call per change keeps the model equal
// to the edit. With no holder or no item the change goes nowhere.
void CBookViewNote::OnFieldChanged(int ctrlId)
{
    if (!m_holder || m_id < 0)
        return;
    const QString text = ctrlId == kIdSpeaker ? m_speaker->text()
        : ctrlId == kIdNotes                  ? m_notes->toPlainText()
                                              : m_priv->toPlainText();
    m_holder->SetItemField(uint32_t(m_id), ctrlId, CNoteEditTracker::ToNoteText(text), false);
}

// The speaker comes first only while both it and the notes are empty; otherwise the caret goes to
// the end of the notes. A docket's notes are read-only, so there the Edit button gets the focus.
// If none of these can take it, the focus stays where it is.
void CBookViewNote::FocusFirstField()
{
    auto takes = [](QWidget* w) { return w->isVisible() && w->isEnabled() && CNoteEditTracker::IsWritableEdit(w); };
    if (takes(m_speaker) && m_speaker->text().isEmpty() && m_notes->toPlainText().isEmpty()) {
        m_speaker->setFocus();
        m_speaker->setCursorPosition(0);
    } else if (takes(m_notes)) {
        m_notes->setFocus();
        m_notes->moveCursor(QTextCursor::End);
    } else if (m_edit->isVisible() && m_edit->isEnabled()) {
        m_edit->setFocus();
    }
}

// Picks the same field as "last" in eventFilter, so a plain Tab from it leads back to the list.
void CBookViewNote::FocusLastField()
{
    if (m_priv->isVisible())
        m_priv->setFocus(Qt::BacktabFocusReason);
    else
        m_notes->setFocus(Qt::BacktabFocusReason);
}

// Null for a number that is none of the three fields, including the initial 0 of m_lastField;
// callers use that as their "no field" case.
QWidget* CBookViewNote::FieldOf(int field) const
{
    switch (field) {
    case FP_SPEAKER: return m_speaker;
    case FP_NOTE: return m_notes;
    case FP_PRIVNOTE: return m_priv;
    default: return nullptr;
    }
}

// The caller must have shown the item already: only the field and the range of the place are used
// here, not its id. A hidden field is brought up by setting its option, which stays set
// afterwards.
void CBookViewNote::SelectFindPos(const CFindPos& pos, bool replace, const std::string& text)
{
    if (pos.field == FP_SPEAKER && !m_speaker->isVisible())
        ShowSpeaker(true);
    if (pos.field == FP_PRIVNOTE && !m_priv->isVisible())
        ShowPrivate(true);
    QWidget* edit = FieldOf(pos.field);
    if (!edit) {
        // Field 0 means no place: the selections of all three edits are dropped. Other unknown
        // numbers change nothing.
        if (pos.field == 0) {
            m_speaker->deselect();
            for (QPlainTextEdit* e : {m_notes, m_priv}) {
                QTextCursor c = e->textCursor();
                c.clearSelection();
                e->setTextCursor(c);
            }
        }
        return;
    }
    // The place counts bytes of the stored text; the edits count characters.
    const std::string stored = CNoteEditTracker::ToNoteText(
        pos.field == FP_SPEAKER ? m_speaker->text() : static_cast<QPlainTextEdit*>(edit)->toPlainText());
    // Cuts the stored bytes at the offset and converts that piece back; its length is the offset
    // in characters. Offsets are clamped first: in a 5-byte text -1 counts as 0 and 9 as 5.
    auto at = [&](int bytes) {
        return int(
            CNoteEditTracker::ToEditText(stored.substr(0, std::min(stored.size(), size_t(std::max(bytes, 0))))).size());
    };
    const int start = at(pos.pos1), end = at(pos.pos2);
    edit->setFocus();
    // The shown place is where the next step starts, even while the find dialog keeps the
    // focus in its own window.
    m_lastField = pos.field;
    CNoteEditTracker::SelectRange(edit, start, end);
    if (replace && CNoteEditTracker::IsWritableEdit(edit)) {
        const QString with = CNoteEditTracker::ToEditText(text);
        // The signals are not blocked here, because the edit's textChanged is what carries the
        // replacement to the model.
        CNoteEditTracker::InsertAtSelection(edit, start, end, with);
        // Leaves the new text selected: a 3-character replacement at 4 selects 4 to 7.
        CNoteEditTracker::SelectRange(edit, start, start + int(with.size()));
    }
}

bool CBookViewNote::GetFindPos(CFindPos* out) const
{
    QWidget* edit = FieldOf(m_lastField);
    // False also before any field had the focus, when m_lastField is 0 and FieldOf gives null.
    if (!edit || m_id < 0 || !edit->isVisible())
        return false;
    int start = 0, end = 0;
    CNoteEditTracker::EditSelection(edit, &start, &end);
    const QString text
        = m_lastField == FP_SPEAKER ? m_speaker->text() : static_cast<QPlainTextEdit*>(edit)->toPlainText();
    // The reverse of the conversion in SelectFindPos: the text before the selection, in stored
    // form, gives the byte offset. A selection adds one, so a match still selected at byte 10
    // starts the next search at 11 and is not found again; a bare caret at 10 stays 10.
    const int bytes = int(CNoteEditTracker::ToNoteText(text.left(start)).size());
    *out = CFindPos(int32_t(m_id), m_lastField, bytes + (end > start ? 1 : 0), -1);
    return true;
}

QRect CBookViewNote::FieldRect(int field) const
{
    const QWidget* edit = FieldOf(field);
    if (!edit || !edit->isVisible())
        return {};
    return QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size());
}

bool CBookViewNote::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusIn) {
        m_lastField = watched == m_speaker ? FP_SPEAKER : watched == m_notes ? FP_NOTE : FP_PRIVNOTE;
        if (m_holder)
            m_holder->FieldFocused(m_lastField);
    } else if (e->type() == QEvent::KeyPress && m_holder) {
        // Tab past the last field (Shift+Tab before the first) goes back to the list.
        const auto* k = static_cast<QKeyEvent*>(e);
        // Shift is left out because Shift+Tab arrives as Key_Backtab. Tab with Ctrl or Alt is not
        // handled here.
        const bool mods = k->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        QWidget* last = m_priv->isVisible() ? static_cast<QWidget*>(m_priv) : m_notes;
        // A disabled speaker cannot hold the focus, so the notes count as first. If the private
        // notes are hidden as well, the notes are both first and last, and either key leaves the
        // pane.
        QWidget* first = m_speaker->isVisible() && m_speaker->isEnabled() ? static_cast<QWidget*>(m_speaker) : m_notes;
        if (!mods && k->key() == Qt::Key_Tab && watched == last) {
            m_holder->FocusList(false);
            // Taking the event keeps Qt from moving the focus a second time.
            return true;
        }
        if (!mods && k->key() == Qt::Key_Backtab && watched == first) {
            m_holder->FocusList(true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// Works on a parsed copy of the item's text, so cancelling the dialog leaves both the model and
// the pane as they were.
void CBookViewNote::EditDocket()
{
    CWorkBook* book = m_holder ? m_holder->GetBook() : nullptr;
    CBookItem item;
    if (!book || m_id < 0 || (uint32_t(m_id) >> 28) != kNoteKindDocket || !book->GetItem(uint32_t(m_id), &item))
        return;
    // The pane may show another item by the time the dialog closes. The result belongs to the
    // docket it was opened for, so the id is kept here and the notes field is refreshed only if
    // that docket is still shown.
    const int64_t id = m_id;
    CHvkDockVal values;
    values.ParseText(item.PublNote, item.DockType);
    const CHvkDockDef& def = book->GetDocketDef();
    QWidget* owner = window();
    CDocketDlg dlg(m_host, values, &def, true, owner);
    dlg.SetHistoryStore(m_holder->DocketHistory());
    if (dlg.DoModal() != QDialog::Accepted)
        return;
    // Two texts from the same values: the one formatted with the docket definition is for the
    // screen, the one without it is for the model.
    const std::string display = values.FormatText(&def, false);
    const std::string stored = values.FormatText(nullptr, false);
    if (m_id == id) {
        // Unblocked, filling the field would send the display text through OnFieldChanged into the
        // model.
        const QSignalBlocker block(m_notes);
        SetEditText(m_notes, display);
    }
    m_holder->SetItemField(uint32_t(id), kIdNotes, stored, false);
    FocusFirstField();
}

void CBookViewNote::Refuse(const std::string& text)
{
    m_host.MessageBox(text, kMbOk | kMbIconWarning);
}

// Extracts the attachment to a file first and then hands its path to the opener; the kind is
// checked because only an attachment has something to extract.
void CBookViewNote::OpenAttachment()
{
    CWorkFile* wf = m_holder ? m_holder->GetWorkFile() : nullptr;
    if (!wf || m_id < 0 || (uint32_t(m_id) >> 28) != kNoteKindAttach)
        return;
    std::string path;
    // The error object is passed in, so ShowError can follow directly when extraction fails.
    if (!wf->ExtractAttach(&g_MessErr, uint32_t(m_id), &path)) {
        m_holder->ShowError();
        return;
    }
    const CAttachOpener fallback;
    const CAttachOpener& opener = m_opener ? *m_opener : fallback;
    switch (opener.Open(path)) {
    case CAttachOpener::Result::kOpened: break;
    case CAttachOpener::Result::kRefused: Refuse(BookWndText(BookWndStr::kAttachRefused, path.c_str())); break;
    case CAttachOpener::Result::kFailed:
        // Open reports only a result, so the error has to be set before ShowError has something to
        // show.
        g_MessErr.SetError("CVVHEZPE7V6XCAE", uint32_t(ENOENT), std::string("The attached file could not be opened."));
        m_holder->ShowError();
        break;
    }
}
