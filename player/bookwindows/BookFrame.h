// The bookmark window: a docking frame (slot 1) titled "Bookmarks" with its own menu bar,
// toolbar and colour popup around two rows, the bookmark list above the note pane. It routes
// the window's commands (its own, the list's, and those of the main frame and the player
// view), and it is the note pane's holder: the pane reaches the recording, the bookmark model
// and the list through it, and its edits go through it into the model, the sound image and
// the list row.
#pragma once
#include "AccelTable.h"
#include "BookNoteHolder.h"
#include "DockFrame.h"
#include "FrameState.h"

#include <QPointer>
#include <QTimer>

#include <memory>

class CBookSplitter;
class CBookViewList;
class CBookViewNote;
class CColorMenu;
class CMenuSystem;
class CMenuTool;
class CToolBarEx2;
class IBookFrameHost;
class IBookWndHost;
class QAction;
class QMenu;

// Where the window opens the first time: beside the owner on the right with its size, else on
// the left, else the owner's rectangle moved right and down by the caption height.
DockRect BookFrameDefaultRect(const DockRect& owner, const DockRect& workArea, int caption);

class CBookFrame : public CDockFrame, public IBookNoteHolder, public CFrameState {
    Q_OBJECT
public:
    static constexpr int kSlot = 1;

    // owner: the main frame; appTitle follows " - " in the title when not empty; accel: the main
    // window's keys, which act in this window too (null: none).
    CBookFrame(IBookWndHost& host, IBookFrameHost& frame, QWidget* owner, const QString& appTitle,
        const CAccelTable* accel = nullptr);
    ~CBookFrame() override;

    CBookViewList* List() const { return m_list; }
    CBookViewNote* Note() const { return m_note; }
    CBookSplitter* Splitter() const { return m_splitter; }
    CColorMenu* ColorMenu() const { return m_colorMenu; }
    CToolBarEx2* ToolBar() const { return m_bar; }

    // Once, before the first show: the list's first fill.
    void InitialUpdate();
    // A command of the window's menu, toolbar or keys, or one the main frame gives on.
    void OnBookCommand(int cmd);
    // The current colour in the colour popup and on the highlight items.
    void UpdateColorDisplay();
    // The toolbar buttons take the command rules' answers.
    void UpdateCmdUI();

    // IBookNoteHolder
    CWorkFile* GetWorkFile() override;
    CWorkBook* GetBook() override;
    bool IsEditable() override;
    bool IsCmdEnabled(int cmd) override;
    void FieldFocused(int field) override;
    void FocusList(bool backwards) override;
    void SetItemField(uint32_t id, int ctrlId, const std::string& text, bool keepUnchanged) override;
    IHvkDockHistStore* DocketHistory() override;
    void ShowError() override;
    // CFrameState (IsCmdEnabled above)
    int GetCmdCheck(int cmd, bool forMenu) override;
    int GetCmdRadio(int cmd) override { return (void)cmd, -1; }

protected:
    void hideEvent(QHideEvent* e) override;

private:
    // The rows and the columns into the options.
    void SaveLayout();
    void BuildMenu();
    void BuildToolBar();
    void InstallKeys(const CAccelTable& accel);
    void ResetColors();
    void ChooseMoreColor();
    void SetCurrentColor(uint32_t colour);
    std::vector<uint32_t> CustomColors() const;
    void OnMenuAction(QAction* a);
    bool ToolBarShown() const;

    IBookWndHost& m_host;
    IBookFrameHost& m_frame;
    CBookSplitter* m_splitter = nullptr;
    CBookViewList* m_list = nullptr;
    CBookViewNote* m_note = nullptr;
    CColorMenu* m_colorMenu = nullptr;
    std::unique_ptr<CMenuSystem> m_menus;
    std::unique_ptr<CMenuTool> m_toolItems;
    CToolBarEx2* m_bar = nullptr;
    CToolBarEx2* m_barMenu = nullptr;
    QTimer m_cmdUi;
    CAccelTable m_accel;
};
