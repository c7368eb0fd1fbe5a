/*
 * Turns a list of command numbers into toolbar actions and keeps the number in the action's data,
 * which is how later calls find the action again. Menu fillers live in a map by command, apart
 * from the actions, so they survive a rebuild of the buttons. Clicks and right-clicks leave as
 * signals, and the lock flag and dock style together decide where the bar may go.
 */
#include "ToolBarEx2.h"

#include "FrameState.h"
#include "ToolBarItem.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QToolButton>

CToolBarEx2::CToolBarEx2(QWidget* parent) : QToolBar(parent)
{
    SetLocked(true);
}

bool CToolBarEx2::SetButtonList(const CToolBarItem& item, const std::vector<int>& cmds)
{
    clear();
    for (int cmd : cmds) {
        if (cmd == 0) {
            addSeparator();
            continue;
        }
        QAction* a = addAction(item.GetButtonIcon(cmd), QString());
        a->setData(cmd);
        a->setToolTip(QString::fromStdString(item.ToolTipOf(cmd)));
        // The button shows only its picture: its tip is its name for a screen reader.
        if (QWidget* button = widgetForAction(a))
            button->setAccessibleName(a->toolTip());
        connect(a, &QAction::triggered, this, [this, cmd] { emit CommandTriggered(cmd); });
        // clear() took the old button and its menu away, so the stored filler is attached to the
        // new one.
        if (auto it = m_menus.find(cmd); it != m_menus.end())
            AttachMenu(a, it->second);
    }
    if (cmds.empty()) {
        QAction* blank = addAction(QString());
        blank->setData(0);
        blank->setEnabled(false);
    }
    return true;
}

QAction* CToolBarEx2::ActionOf(int cmd) const
{
    // Separators and the blank action stand for 0, so asking for 0 finds nothing.
    for (QAction* a : actions())
        if (!a->isSeparator() && a->data().toInt() == cmd && cmd != 0)
            return a;
    return nullptr;
}

void CToolBarEx2::UpdateCmdUI(CFrameState& state)
{
    for (QAction* a : actions()) {
        const int cmd = a->isSeparator() ? 0 : a->data().toInt();
        if (cmd == 0)
            continue;
        a->setEnabled(state.IsCmdEnabled(cmd));
        // A negative answer means the command has no check state; 0 shows unchecked and 1 checked.
        const int check = state.GetCmdCheck(cmd, false);
        a->setCheckable(check >= 0);
        if (check >= 0)
            a->setChecked(check == 1);
    }
}

void CToolBarEx2::SetCommandMenu(int cmd, MenuFiller fill)
{
    m_menus[cmd] = fill;
    if (QAction* a = ActionOf(cmd))
        AttachMenu(a, fill);
}

void CToolBarEx2::AttachMenu(QAction* action, const MenuFiller& fill)
{
    auto* button = qobject_cast<QToolButton*>(widgetForAction(action));
    if (!button)
        return;
    // The button owns the menu, so the menu goes when a rebuild deletes the button.
    auto* menu = new QMenu(button);
    connect(menu, &QMenu::aboutToShow, menu, [menu, fill] {
        // Without this, entries would pile up with every opening.
        menu->clear();
        fill(menu);
    });
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
}

void CToolBarEx2::SetDockStyle(Qt::ToolBarAreas areas)
{
    m_dockStyle = areas;
    SetLocked(m_locked);
}

void CToolBarEx2::SetLocked(bool locked)
{
    m_locked = locked;
    setMovable(!locked);
    setFloatable(!locked);
    // NoToolBarArea means that no style was set, so it allows all areas, not none.
    setAllowedAreas(locked || m_dockStyle == Qt::NoToolBarArea ? Qt::AllToolBarAreas : m_dockStyle);
}

void CToolBarEx2::contextMenuEvent(QContextMenuEvent* e)
{
    emit ContextMenuRequested(property("barId").toInt(), e->globalPos());
    e->accept();
}

bool CToolBarEx2::event(QEvent* e)
{
    if (e->type() == QEvent::Enter || e->type() == QEvent::HoverMove) {
        if (m_busy && m_busy->load() != 0)
            setCursor(Qt::WaitCursor);
        else
            unsetCursor();
    }
    return QToolBar::event(e);
}
