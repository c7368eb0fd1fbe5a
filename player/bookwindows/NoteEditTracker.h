// The note edits of one window (line edits and multi-line edits): each reports to the host,
// when it loses the focus, that it was the last note edit and where its selection was (a
// read-only one clears the record, and so does a date field); each types the national
// characters of the symbol keys; and each can take its first focus with the caret after its
// text or with the text selected. The window's destruction clears a record naming one of its
// edits.
#pragma once
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <string>

class IBookWndHost;
class QWidget;

class CNoteEditTracker : public QObject {
    Q_OBJECT
public:
    enum class FirstFocus { Default, SelectAll, CaretAtEnd };

    CNoteEditTracker(IBookWndHost& host, QObject* parent);
    ~CNoteEditTracker() override;

    // A line edit, a multi-line edit or an editable combo box (its edit is the note edit).
    void AddEdit(QWidget* edit, FirstFocus first = FirstFocus::Default);
    // A control whose focus clears the last-edit record (a date field).
    void AddNonEdit(QWidget* control);

    // The edit is one a symbol can go into: visible, enabled, writable.
    static bool IsWritableEdit(const QWidget* w);
    // The edit that stands for a widget in the last-edit record (a combo's line edit).
    static QWidget* LastEditOf(QWidget* w);
    // The edit's selection (the caret twice when nothing is selected).
    static void EditSelection(const QWidget* edit, int* start, int* end);
    // Replaces the range start..end of the edit by text, as one undoable step.
    static void InsertAtSelection(QWidget* edit, int start, int end, const QString& text);
    // Selects the range and shows it.
    static void SelectRange(QWidget* edit, int start, int end);
    // Notes keep lines ended by CR LF, the edits by LF.
    static QString ToEditText(const std::string& text);
    static std::string ToNoteText(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void ApplyFirstFocus(QWidget* edit, FirstFocus mode);

    IBookWndHost& m_host;
    QSet<QWidget*> m_edits;
    QSet<QWidget*> m_nonEdits;
    QHash<QWidget*, FirstFocus> m_first;
};
