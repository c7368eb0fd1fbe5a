// Rows that carry a colour (Qt::UserRole + 1, an RGB value, -1 for none). A selected row of a
// focused list shows the highlight with the row colour as text; an unselected row the row
// colour as background; a selected row of an unfocused list keeps the style's colours.
#pragma once
#include <QColor>
#include <QStyledItemDelegate>
#include <optional>

constexpr int kRowColourRole = Qt::UserRole + 1;

struct RowColours {
    std::optional<QColor> background;
    std::optional<QColor> text;
};
// highlight and windowText are the palette's; capable false (a screen of 15 bits or fewer)
// keeps every row in the default colours.
RowColours RowColoursFor(
    bool selected, bool listFocused, int rowColour, bool capable, const QColor& highlight, const QColor& windowText);

class CListViewColor : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CListViewColor(QObject* parent = nullptr);
    bool colourCapable;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
