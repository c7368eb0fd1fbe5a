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

void CMenuBarAltFilter::SetHidden(bool hidden)
{
    m_hidden = hidden;
    m_shownForAlt = false;
    if (m_frame)
        m_frame->menuBar()->setVisible(!hidden);
}

void CMenuBarAltFilter::ShowForAlt()
{
    QMenuBar* bar = m_frame->menuBar();
    m_shownForAlt = true;
    bar->setVisible(true);
    for (QAction* a : bar->actions()) {
        if (QMenu* menu = a->menu()) {
            connect(
                menu, &QMenu::aboutToHide, this,
                [this] {
                    // Moving to the next menu opens another one right after.
                    QTimer::singleShot(0, this, [this] {
                        if (m_frame && !m_frame->menuBar()->activeAction())
                            HideAgain();
                    });
                },
                Qt::UniqueConnection);
        }
    }
}

void CMenuBarAltFilter::HideAgain()
{
    if (!m_hidden || !m_shownForAlt || !m_frame)
        return;
    m_shownForAlt = false;
    m_frame->menuBar()->setVisible(false);
}

bool CMenuBarAltFilter::eventFilter(QObject* watched, QEvent* e)
{
    if (!m_hidden || !m_frame || (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease))
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != m_frame)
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
