// The upper pane of the bookmark window: one row per item of the open recording's bookmark
// model, the user's columns (movable, chosen in the header's menu or "Choose Columns..."), an
// icon per kind, the item's highlight colour, and a selection that follows playback. The note
// pane below always shows the first selected item.
#pragma once
#include "BookCmdRules.h"
#include "BookListModel.h"
#include "BookViewList.h"
#include "FindPos.h"

#include <QTableView>
#include <QTimer>

#include <functional>

class IBookFrameHost;
class QMenu;
class IBookWndHost;
class CBookViewNote;

class CBookViewList : public QTableView, public IBookViewList {
    Q_OBJECT
public:
    static constexpr int kPauseMs = 1000;

    CBookViewList(IBookWndHost& host, IBookFrameHost& frame, QWidget* parent);
    ~CBookViewList() override;

    void SetNotePane(CBookViewNote* note) { m_note = note; }
    CBookListModel& Model() { return m_model; }

    // The first fill: columns from the options, rows, the play position's row.
    void InitialUpdate();
    // The model of the open recording (none: empty) and every row anew.
    void Fill();
    // Rows re-read against the model; with selectNew the new rows become the selection.
    void Refresh(bool selectNew);
    // One item added or changed (select: it becomes the only selected row).
    void AddOrUpdateItem(uint32_t id, bool select);
    void UpdateNoteColumns(uint32_t id);
    // The row of the play position, unless the user chose a row less than a second ago.
    void AutoScroll();
    void GoTo(int direction);
    void SelectClosest();
    // The selected rows take the current colour ("BookCurrClr").
    void ColorSelected();
    void ToggleColumn(int id);
    void ChooseColumns();
    void SaveColumns();
    int64_t GetFirstSelectedId() const;
    std::vector<uint32_t> SelectedIds() const;
    void SelectRows(const std::vector<int>& rows);
    bool IsPaused() const { return m_pause.isActive(); }
    // Where a search in the bookmarks starts: the first selected item.
    CFindPos GetFindStart() const;
    // A found place: its row selected (the note pane shows the field).
    bool ShowFindRow(const CFindPos& pos);

    // The list's commands (the frame gives them on): true when carried out here.
    bool OnListCommand(int cmd);
    bool IsCommandEnabled(int cmd) const;
    int GetCommandCheck(int cmd) const;
    // The row popup's items in the program's language (the command id in each item's data),
    // each enabled as its command is available.
    void FillRowPopup(QMenu& menu) const;

    // IBookViewList
    void Reload() override { Fill(); }
    void AddCadBookmark(int64_t pos, const std::string& text) override;
    void DeleteCadBookmarks() override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    // The row popup: the list's commands, each as available.
    void contextMenuEvent(QContextMenuEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    BookListOptions ReadOptions() const;
    // The list's commands on the model (BookListCmd.cpp).
    BookCmdState CommandState(int cmd) const;
    void DeleteSelected();
    void Reposition();
    void AddSealMark(bool begin);
    void SealAttachmentsInSeals();
    void ToggleAttachSeal();
    void ImportKtb();
    void ShowError(const char* site);
    bool RunModelCommand(int cmd);
    void TakeCurrentColor();
    void LoadColumns();
    void BuildColumns();
    void ApplyColumnWidths();
    void Rebuild();
    void SelectRow(int row);
    void ShowFirstSelected();
    void OnHeaderMenu(const QPoint& at);
    bool FlipOption(const char* name);
    void Warn(const std::string& text);

    IBookWndHost& m_host;
    IBookFrameHost& m_frame;
    CBookListModel m_model;
    CBookViewNote* m_note = nullptr;
    BookColumnLayout m_layout;
    QTimer m_pause;
    int m_ownSelections = 0; // selection changes the list makes itself during playback
    bool m_initialised = false;
    bool m_widthsFromList = false; // no stored widths and no column sized by the user yet
    bool m_applyingWidths = false;
};
