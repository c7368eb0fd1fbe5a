// The notes window's view: one multi-line edit with the open recording's file notes. Without
// named fields the free text is edited in place and every change goes into the notes model;
// with fields the fields and the free text are shown together, read-only, and "Edit Fields..."
// opens the field editor.
#pragma once
#include <QWidget>

class CFindPos;
class CNoteEditTracker;
class IBookWndHost;
class QPlainTextEdit;

class CNoteView : public QWidget {
    Q_OBJECT
public:
    CNoteView(IBookWndHost& host, QWidget* parent);

    // Text, state and the frame's menu from the notes model.
    void Refresh();
    void ApplyWordWrap();
    void ApplyNoteFont();
    // A find hit in the notes (part 4): selected and shown; other parts are ignored.
    void ShowFindPos(const CFindPos& pos);
    // Where a search starts: the caret, one past a selection's start.
    CFindPos GetFindPos() const;
    // "Edit Fields...": the field editor on a copy of the notes; a changed copy is stored.
    void EditFields();

    QPlainTextEdit* Edit() const { return m_edit; }

signals:
    // The frame shows its menu (fields exist) and enables "Edit Fields..." (they may change).
    void MenuState(bool shown, bool enabled);

private:
    void OnTextChanged();

    IBookWndHost& m_host;
    QPlainTextEdit* m_edit = nullptr;
    CNoteEditTracker* m_tracker = nullptr;
    bool m_loading = false;
};
