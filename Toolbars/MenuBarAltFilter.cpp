#include "MenuBarAltFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

CMenuBarAltFilter* CMenuBarAltFilter::Of(QMainWindow* frame)
{
    if (auto* f = frame->findChild<CMenuBarAltFilter*>(QString(), Qt::FindDirectChildrenOnly))
        return f;
    return new CMenuBarAltFilter(frame);
}

CMenuBarAltFilter::CMenuBarAltFilter(QMainWindow* frame) : QObject(frame), m_frame(frame)
{
    qApp->installEventFilter(this);
    QMenuBar* bar = frame->menuBar();
    connect(bar, &QMenuBar::triggered, this, [this] { HideAgain(); });
}

QMainWindow* CMenuBarAltFilter::Frame() const
{
    return qobject_cast<QMainWindow*>(m_frame.data());
}

void CMenuBarAltFilter::SetHidden(bool hidden)
{
    m_hidden = hidden;
    m_shownForAlt = false;
    if (QMainWindow* frame = Frame())
        frame->menuBar()->setVisible(!hidden);
}

void CMenuBarAltFilter::ShowForAlt()
{
    QMainWindow* frame = Frame();
    if (!frame)
        return;
    QMenuBar* bar = frame->menuBar();
    m_shownForAlt = true;
    bar->setVisible(true);
    // A member slot, so that a menu is connected once however often Alt is pressed (a unique
    // connection cannot tell two lambdas apart).
    for (QAction* a : bar->actions())
        if (QMenu* menu = a->menu())
            connect(menu, &QMenu::aboutToHide, this, &CMenuBarAltFilter::OnMenuHiding, Qt::UniqueConnection);
}

void CMenuBarAltFilter::OnMenuHiding()
{
    // Moving to the next menu opens another one right after.
    QTimer::singleShot(0, this, [this] {
        QMainWindow* frame = Frame();
        if (frame && !frame->menuBar()->activeAction())
            HideAgain();
    });
}

void CMenuBarAltFilter::HideAgain()
{
    QMainWindow* frame = Frame();
    if (!m_hidden || !m_shownForAlt || !frame)
        return;
    m_shownForAlt = false;
    frame->menuBar()->setVisible(false);
}

bool CMenuBarAltFilter::eventFilter(QObject* watched, QEvent* e)
{
    QMainWindow* frame = Frame();
    if (!m_hidden || !frame || (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease))
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != frame)
        return false;
    const auto* key = static_cast<QKeyEvent*>(e);
    if (e->type() == QEvent::KeyPress) {
        m_altAlone = key->key() == Qt::Key_Alt && !key->isAutoRepeat();
        return false;
    }
    if (key->key() != Qt::Key_Alt || !m_altAlone)
        return false;
    m_altAlone = false;
    if (m_shownForAlt)
        HideAgain();
    else
        ShowForAlt();
    return false;
}
