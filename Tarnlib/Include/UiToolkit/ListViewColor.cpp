/*
 * Paints list rows in a colour of their own through a delegate. initStyleOption gathers the row's
 * state, RowColoursFor decides on the colours without touching any widget, and the result is
 * written back into the style option.
 */
#include "ListViewColor.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

RowColours RowColoursFor(
    bool selected, bool listFocused, int rowColour, bool capable, const QColor& highlight, const QColor& windowText)
{
    // Both colours start unset, which the delegate takes as leaving the style's own.
    RowColours c;
    if (!capable || rowColour == -1)
        return c;
    const QColor row = QColor::fromRgb(static_cast<QRgb>(rowColour));
    if (selected && listFocused) {
        c.background = highlight;
        c.text = row;
    } else if (!selected) {
        c.background = row;
        c.text = windowText;
    }
    return c;
}

CListViewColor::CListViewColor(QObject* parent) : QStyledItemDelegate(parent)
{
    const QScreen* s = QGuiApplication::primaryScreen();
    colourCapable = !s || s->depth() > 15;
}

void CListViewColor::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Read from column 0 whatever cell is drawn, so the whole row shares one colour.
    const QVariant v = index.siblingAtColumn(0).data(kRowColourRole);
    const bool selected = option->state & QStyle::State_Selected;
    // This asks the widget, since State_HasFocus in the option marks the current item and not the
    // list's focus.
    const bool focused = option->widget && option->widget->hasFocus();
    const RowColours c = RowColoursFor(selected, focused, v.isValid() ? v.toInt() : -1, colourCapable,
        option->palette.color(QPalette::Highlight), option->palette.color(QPalette::WindowText));
    if (c.background) {
        option->backgroundBrush = *c.background;
        // Drawn as background, not as the selection.
        option->state &= ~QStyle::State_Selected;
    }
    // With the selected state cleared above, the style takes the text from QPalette::Text, so this
    // is the entry to change.
    if (c.text)
        option->palette.setColor(QPalette::Text, *c.text);
}
