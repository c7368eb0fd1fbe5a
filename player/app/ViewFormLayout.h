// The layout of the player view's form: each control keeps the place the form's geometry
// (CViewLayout) gives it, its left and right edges stretched with the view's width. The
// narrowest width is the one at which every text that must be read whole fits its control;
// the height is the form's. The view is as wide as that when it first shows and grows with
// its window from there.
#pragma once
#include <QLayout>
#include <QPointer>

#include <functional>
#include <vector>

class CViewLayout;

class CViewFormLayout : public QLayout {
public:
    // form: the geometry in form units, read at each placing; it outlives the layout.
    CViewFormLayout(QWidget* parent, const CViewLayout& form);
    ~CViewFormLayout() override;

    // The control w sits at the form's rectangle of id (its visibility stays the caller's).
    void AddCtrl(QWidget* w, int id);
    // The text w must show whole at the narrowest width: its own text, and widest, a sample
    // of the longest text it is given (empty: its own text only).
    void SetWholeText(QWidget* w, const QString& widest = {});
    // Called after every placing (controls the view places beside the form's).
    void SetAfterPlace(std::function<void()> fn) { m_afterPlace = std::move(fn); }

    // A rectangle of the form in the view's pixels at its present width.
    QRect Place(const QRect& formRect) const;
    // Puts every control at its place for the present width (after the form changed).
    void PlaceAll();
    // The narrowest width at which every whole text fits.
    int MinimumWidth() const;

    // QLayout
    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        QLayoutItem* item = nullptr;
        int id = 0;
        bool whole = false;
        QString widest;
    };
    Entry* Find(const QWidget* w);
    // The width a control's whole text needs, 0 for one without.
    static int TextWidth(const Entry& e);

    const CViewLayout& m_form;
    std::vector<Entry> m_items;
    double m_scale = 1;
    int m_width = 0;
    std::function<void()> m_afterPlace;
};
