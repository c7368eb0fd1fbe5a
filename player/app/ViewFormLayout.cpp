/*
 * Stretches a form's controls sideways with the view while their tops and heights stay in form
 * units. Controls are registered first, some marked as having text that must show whole; the
 * minimum width follows from those texts. When Qt hands over a new width, the scale is worked out
 * from it and each control with a place in the form is set from its form rectangle, so repeated
 * resizing adds up no rounding errors.
 */
#include "ViewFormLayout.h"

#include "ViewLayout.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>

CViewFormLayout::CViewFormLayout(QWidget* parent, const CViewLayout& form) : QLayout(parent), m_form(form)
{
    setContentsMargins(0, 0, 0, 0);
}

CViewFormLayout::~CViewFormLayout()
{
    // The items belong to the layout; deleting a QWidgetItem leaves its widget alone.
    for (Entry& e : m_items)
        delete e.item;
}

void CViewFormLayout::AddCtrl(QWidget* w, int id)
{
    addChildWidget(w);
    // A control added after the first placing gets its place only at the next change of width or
    // PlaceAll.
    m_items.push_back(Entry {new QWidgetItem(w), id, false, {}});
    invalidate();
}

void CViewFormLayout::SetWholeText(QWidget* w, const QString& widest)
{
    if (Entry* e = Find(w)) {
        e->whole = true;
        e->widest = widest;
        invalidate();
    }
}

void CViewFormLayout::addItem(QLayoutItem* item)
{
    // Only controls with a place in the form belong here (AddCtrl).
    delete item;
}

QLayoutItem* CViewFormLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_items[size_t(index)].item : nullptr;
}

QLayoutItem* CViewFormLayout::takeAt(int index)
{
    // Null past the end is what stops Qt's loops over a layout; the caller owns a taken item.
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = m_items[size_t(index)].item;
    m_items.erase(m_items.begin() + index);
    return item;
}

CViewFormLayout::Entry* CViewFormLayout::Find(const QWidget* w)
{
    for (Entry& e : m_items)
        if (e.item->widget() == w)
            return &e;
    return nullptr;
}

int CViewFormLayout::TextWidth(const Entry& e)
{
    QWidget* w = e.item->widget();
    if (!e.whole || !w)
        return 0;
    int need = w->sizeHint().width();
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        // Its text and margins: the style's least button width is no need of the text.
        const QStyle* st = button->style();
        need = button->fontMetrics().horizontalAdvance(button->text())
            + 2
                * (st->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button)
                    + st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
    }
    if (auto* label = qobject_cast<QLabel*>(w); label && !e.widest.isEmpty()) {
        // The label's margins and frame stay; the sample stands in for its present text.
        const QFontMetrics fm = label->fontMetrics();
        // With a hint of 80, a present text of 50 and a sample of 70, the need is 100; a shorter
        // sample leaves it at 80.
        need = std::max(need, need - fm.horizontalAdvance(label->text()) + fm.horizontalAdvance(e.widest));
    }
    return need;
}

int CViewFormLayout::MinimumWidth() const
{
    double scale = 1;
    for (const Entry& e : m_items) {
        const int room = m_form.Rect(e.id).width();
        const int need = TextWidth(e);
        // One pixel more: the edges are rounded apart.
        if (room > 0 && need > 0)
            scale = std::max(scale, double(need + 1) / room);
    }
    return int(std::ceil(CViewLayout::kFormWidth * scale));
}

QSize CViewFormLayout::minimumSize() const
{
    return {MinimumWidth(), m_form.ScrollHeight()};
}

QRect CViewFormLayout::Place(const QRect& formRect) const
{
    if (formRect.isNull())
        return formRect;
    const int left = int(std::lround(formRect.left() * m_scale));
    // The right edge is rounded by itself, so that controls touching in the form still touch: at
    // scale 1.5, left 10 and width 15 give 15 to 38, and a neighbour at 25 starts at 38.
    const int right = int(std::lround((formRect.left() + formRect.width()) * m_scale));
    return {left, formRect.top(), right - left, formRect.height()};
}

void CViewFormLayout::PlaceAll()
{
    for (const Entry& e : m_items)
        if (QWidget* w = e.item->widget(); w && m_form.Has(e.id))
            w->setGeometry(Place(m_form.Rect(e.id)));
    if (m_afterPlace)
        m_afterPlace();
}

void CViewFormLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    // A new text asks for a new layout too: the places change only with the width.
    if (rect.width() <= 0 || rect.width() == m_width)
        return;
    m_width = rect.width();
    // Must be set before PlaceAll, as Place reads it.
    m_scale = double(rect.width()) / CViewLayout::kFormWidth;
    PlaceAll();
}
