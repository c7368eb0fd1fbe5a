// The lower pane of the bookmark window: the item of the list's first selected row with its
// speaker, notes and private notes, edited in place (every change goes through the holder into
// the bookmark model at once); for an attachment its type, the program that opens it and
// "Open"; for a redaction mark how its segment plays; for a docket "Edit...".
#pragma once
#include <QWidget>

#include <cstdint>
#include <string>

class CAttachOpener;
class CFindPos;
class CNoteEditTracker;
class IBookNoteHolder;
class IBookWndHost;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class CBookViewNote : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIdNotes = 3536, kIdSpeaker = 3537, kIdPrivNotes = 3538;

    CBookViewNote(IBookWndHost& host, QWidget* parent);
    ~CBookViewNote() override;

    // Without a holder the pane shows nothing.
    void SetHolder(IBookNoteHolder* holder) { m_holder = holder; }
    // Shows the item (-1: none; the pane is emptied and disabled). Writes nothing.
    void ShowItem(int64_t id);
    int64_t ShownId() const { return m_id; }
    // The caret into the first field that takes text.
    void FocusFirstField();
    // The last field that is shown (Shift+Tab from the list).
    void FocusLastField();
    void ApplyWordWrap();
    void ApplyFont();
    // "BookShowSpeak" and "BookShowPriv" set and applied.
    void ShowSpeaker(bool show);
    void ShowPrivate(bool show);
    // A found place: its field shown and the range selected; with replace, the range replaced
    // (and so stored).
    void SelectFindPos(const CFindPos& pos, bool replace, const std::string& text);
    // Where a search starts when a field of the pane had the focus last: false otherwise.
    bool GetFindPos(CFindPos* out) const;
    // The screen rectangle of the field of a found place (empty: none).
    QRect FieldRect(int field) const;
    // Opens the docket dialog on the shown docket; its values are stored on OK.
    void EditDocket();
    // Writes the shown attachment out and opens the copy with the desktop's program.
    void OpenAttachment();
    // Where the copy is opened (tests put a fake launcher in); not owned, null: the default.
    void SetOpener(const CAttachOpener* opener) { m_opener = opener; }

    QLineEdit* SpeakerEdit() const { return m_speaker; }
    QPlainTextEdit* NotesEdit() const { return m_notes; }
    QPlainTextEdit* PrivNotesEdit() const { return m_priv; }
    QLineEdit* TypeEdit() const { return m_type; }
    QLineEdit* ProgramEdit() const { return m_program; }
    QPushButton* EditButton() const { return m_edit; }
    QPushButton* OpenButton() const { return m_open; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildControls();
    void OnFieldChanged(int ctrlId);
    void ShowAttachment(const std::string& fileName);
    void ShowRedaction(int mode);
    void Refuse(const std::string& text);
    QWidget* FieldOf(int field) const;
    int FieldFocusedLast() const { return m_lastField; }

    IBookWndHost& m_host;
    IBookNoteHolder* m_holder = nullptr;
    const CAttachOpener* m_opener = nullptr;
    CNoteEditTracker* m_tracker = nullptr;
    int64_t m_id = -1;
    int m_lastField = 0;
    QLabel *m_speakerLabel, *m_notesLabel, *m_privLabel, *m_typeIcon, *m_programIcon;
    QLineEdit *m_speaker, *m_type, *m_program;
    QPlainTextEdit *m_notes, *m_priv;
    QPushButton *m_edit, *m_open, *m_settings;
    QWidget *m_attachGroup, *m_redactGroup;
    QRadioButton* m_modes[4];
};
