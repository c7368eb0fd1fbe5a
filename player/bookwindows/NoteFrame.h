// The notes window: a docking frame (slot 2) titled "File Notes" around the notes view, with a
// menu bar of the single command "Edit Fields..." while the recording has named fields.
#pragma once
#include "CommandIds.h"
#include "DockFrame.h"

class CNoteView;
class IBookWndHost;
class QAction;

// Where the notes window opens the first time: a strip 100 pixels high below the owner, else
// above it, else the owner's rectangle moved by the caption height, 100 pixels high.
DockRect NoteFrameDefaultRect(const DockRect& owner, const DockRect& workArea, int caption);

class CNoteFrame : public CDockFrame {
    Q_OBJECT
public:
    static constexpr int kSlot = 2;
    static constexpr int kCmdEditFields = Cmd::kEditFields;

    // owner: the main frame; appTitle follows " - " in the title when not empty.
    CNoteFrame(IBookWndHost& host, QWidget* owner, const QString& appTitle);

    CNoteView* View() const { return m_view; }
    QAction* EditFieldsAction() const { return m_editFields; }
    void ShowMenuBar(bool show);
    void EnableEditFields(bool enable);

private:
    CNoteView* m_view = nullptr;
    QAction* m_editFields = nullptr;
};
