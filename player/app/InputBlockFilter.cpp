/*
 * Swallows input events while the shared operation kind is non-zero, by returning true from the
 * event filter. Events for the active modal window, or for a widget with a marked ancestor, still
 * pass.
 */
#include "InputBlockFilter.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {
constexpr const char* kPassProperty = "hvkLongOpPass";
}

void CInputBlockFilter::SetPassThrough(QWidget* w, bool pass)
{
    if (w)
        w->setProperty(kPassProperty, pass);
}

bool CInputBlockFilter::IsInputEvent(int type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: return true;
    default: return false;
    }
}

bool CInputBlockFilter::eventFilter(QObject* watched, QEvent* e)
{
    // Objects that are not widgets pass, which also makes the static_cast below valid.
    if (m_kind.load(std::memory_order_relaxed) == 0 || !IsInputEvent(e->type()) || !watched->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    // A question the operation asks (a modal box of its own) must be answerable.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && target->window() == modal)
        return false;
    // The walk starts at the widget itself and crosses window borders, so a dialog whose parent is
    // marked passes too. An unset property reads as false.
    for (QWidget* w = target; w; w = w->parentWidget())
        if (w->property(kPassProperty).toBool())
            return false;
    return true;
}
