// The toolbar window of every registered toolbar: it can be locked (not movable or floatable,
// its buttons still work), rebuilds its buttons from a list of commands, shows the wait
// cursor while the application is busy, and reports right-clicks for the toolbar menu.
#pragma once
#include <QToolBar>
#include <atomic>
#include <functional>
#include <map>
#include <vector>

class CToolBarItem;

class CToolBarEx2 : public QToolBar {
    Q_OBJECT
public:
    explicit CToolBarEx2(QWidget* parent = nullptr);

    // One action per command (0 = a separator); an empty list gives one disabled blank action.
    virtual bool SetButtonList(const CToolBarItem& item, const std::vector<int>& cmds);
    void SetDockStyle(Qt::ToolBarAreas areas);
    void SetLocked(bool locked);
    bool IsLocked() const { return m_locked; }
    // The application's busy-state code (written by other threads too); non-zero shows the
    // wait cursor over the bar.
    void SetBusyState(const std::atomic<int>* busy) { m_busy = busy; }
    QAction* ActionOf(int cmd) const;
    // Every button takes the frame's enable and check state of its command (the same answers
    // the menu items get).
    void UpdateCmdUI(class CFrameState& state);
    // The button of cmd opens a menu at once, filled by fill each time it opens; kept when
    // the buttons are rebuilt.
    using MenuFiller = std::function<void(QMenu*)>;
    void SetCommandMenu(int cmd, MenuFiller fill);

signals:
    void CommandTriggered(int cmd);
    void ContextMenuRequested(int barId, const QPoint& globalPos);

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool event(QEvent* e) override;

private:
    void AttachMenu(QAction* action, const MenuFiller& fill);

    std::map<int, MenuFiller> m_menus;
    const std::atomic<int>* m_busy = nullptr;
    bool m_locked = true;
    Qt::ToolBarAreas m_dockStyle = Qt::NoToolBarArea;
};
