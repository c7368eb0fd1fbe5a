#include "ButtonExt.h"

#include <QEvent>

CButtonExt::CButtonExt(const QString& text, QWidget* parent) : QPushButton(text, parent) { }

void CButtonExt::SetCanBeDefault(bool on)
{
    m_canBeDefault = on;
    if (!on) {
        setAutoDefault(false);
        setDefault(false);
    }
}

bool CButtonExt::event(QEvent* e)
{
    // The dialog marks its default button through setDefault, which ends in a style change;
    // drop the mark again before it is painted.
    if (!m_canBeDefault && isDefault() && (e->type() == QEvent::Paint || e->type() == QEvent::FocusIn))
        setDefault(false);
    return QPushButton::event(e);
}
