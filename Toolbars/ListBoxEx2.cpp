/*
 * Draws command entries and runs the drag between two lists by hand. A left press notes the source
 * row, the next move starts the drag, and TrackDrag then finds the list concerned and either sets
 * its insertion mark or lets it scroll. On release the list under the pointer gets Drop, which
 * emits Dropped with its mark; the entries stay where they are until the owner acts on the signal.
 * Lists find each other as children of the same parent and through the partners set beforehand.
 * EndDrag clears the shared traces of a drag on both sides.
 */
#include "ListBoxEx2.h"

#include "DpiInfo.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

// The two roles form an entry's record; the getters report -1 for a role that was never set.
constexpr int kCmdRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kTextIndent = 2;
const QColor kMarkColor(255, 0, 0);

// Image at (2, 1) of the entry, text after it on one line with an ellipsis; the selection of
// the active list is filled, that of the inactive list framed.
class EntryDelegate : public QStyledItemDelegate {
public:
    explicit EntryDelegate(CListBoxEx2* list) : QStyledItemDelegate(list), m_list(list) { }

    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override
    {
        const QPalette& pal = m_list->palette();
        const bool enabled = m_list->isEnabled();
        const bool selected = opt.state & QStyle::State_Selected;
        // A disabled list uses its disabled text colour for the selection, both as fill and as
        // frame.
        const QColor highlight
            = enabled ? pal.color(QPalette::Highlight) : pal.color(QPalette::Disabled, QPalette::Text);
        QColor back = pal.color(QPalette::Base);
        QColor text = enabled ? pal.color(QPalette::Text) : pal.color(QPalette::Disabled, QPalette::Text);
        if (selected && m_list->IsActive()) {
            back = highlight;
            text = pal.color(QPalette::HighlightedText);
        }
        const QRect r = opt.rect;
        p->fillRect(r, back);
        const int image = index.data(kImageRole).isValid() ? index.data(kImageRole).toInt() : -1;
        const QSize iconSize = m_list->iconSize();
        if (image >= 0)
            m_list->ImageAt(image).paint(p, QRect(r.topLeft() + QPoint(2, 1), iconSize));
        QRect textRect = r.adjusted(kTextIndent, 0, -kTextIndent, 0);
        // The image column is as wide as the row is high and is kept even without an image, so all
        // texts line up. With a row height of 20 and a gap of 4 the text starts 26 pixels in.
        textRect.setLeft(textRect.left() + CDpiInfo().GetItemGap() + r.height());
        p->setPen(text);
        const QString s = opt.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
        p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine | Qt::TextExpandTabs, s);
        if (selected && !m_list->IsActive()) {
            p->setPen(highlight);
            // A one pixel pen draws the right and bottom edges just outside the rectangle's size,
            // hence the shrinking by one to stay within the row.
            p->drawRect(r.adjusted(0, 0, -1, -1));
        }
    }

    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(opt, index);
        const QVariant h = index.data(Qt::SizeHintRole);
        // A height stored with the entry wins if it is positive; otherwise the list's default
        // applies, also after MoveItem has cleared the stored one.
        s.setHeight(h.isValid() && h.toSize().height() > 0 ? h.toSize().height() : m_list->DefaultItemHeight());
        return s;
    }

private:
    CListBoxEx2* m_list;
};

} // namespace

CListBoxEx2::CListBoxEx2(QWidget* parent) : QListWidget(parent)
{
    // setItemDelegate does not take ownership; the delegate is freed with the list because the
    // list is its parent.
    setItemDelegate(new EntryDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt's own drag and drop stays off, as the mouse handlers below do the dragging.
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setUniformItemSizes(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const int edge = CDpiInfo().GetImageSize().height();
    setIconSize(QSize(edge, edge));
}

int CListBoxEx2::GetItemCmd(int index) const
{
    const QListWidgetItem* it = item(index);
    return it && it->data(kCmdRole).isValid() ? it->data(kCmdRole).toInt() : -1;
}

int CListBoxEx2::GetItemImage(int index) const
{
    const QListWidgetItem* it = item(index);
    return it && it->data(kImageRole).isValid() ? it->data(kImageRole).toInt() : -1;
}

void CListBoxEx2::SetItemCmd(int index, int cmd)
{
    QListWidgetItem* it = item(index);
    if (!it)
        return;
    // Completes the record of an entry that has none yet: -1 means no image. SetItemImage does the
    // same the other way round with command 0.
    if (!it->data(kImageRole).isValid())
        it->setData(kImageRole, -1);
    it->setData(kCmdRole, cmd);
}

void CListBoxEx2::SetItemImage(int index, int image)
{
    QListWidgetItem* it = item(index);
    if (!it)
        return;
    if (!it->data(kCmdRole).isValid())
        it->setData(kCmdRole, 0);
    it->setData(kImageRole, image);
    viewport()->update();
}

int CListBoxEx2::InsertEntry(int index, const QString& text, int cmd, int image, int height)
{
    // With three entries, index -5 becomes 0 and index 9 becomes 3, the end.
    index = std::clamp(index, 0, count());
    auto* it = new QListWidgetItem(text);
    it->setData(kCmdRole, cmd);
    it->setData(kImageRole, image);
    if (height > 0)
        it->setData(Qt::SizeHintRole, QSize(0, height));
    // From here the list owns the item. Its data is set before, so the first layout already sees
    // the right height.
    insertItem(index, it);
    return index;
}

// The moved entry takes the list's default height.
void CListBoxEx2::MoveItem(int from, int to)
{
    if (from < 0 || to < 0 || from >= count())
        return;
    // Taken out first, so the target counts the list without the entry and is its final row. In A
    // B C D, moving 0 to 2 gives B C A D.
    QListWidgetItem* it = takeItem(from);
    it->setData(Qt::SizeHintRole, QVariant());
    to = std::min(to, count());
    insertItem(to, it);
    setCurrentRow(to);
}

void CListBoxEx2::SelectItemClamped(int index)
{
    if (count() == 0)
        return;
    // Serves the case where the last row was just removed: with three entries left, index 3
    // selects row 2.
    setCurrentRow(std::min(index, count() - 1));
}

void CListBoxEx2::UpdateHorizontalExtent()
{
    const QFontMetrics fm(font());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(item(i)->text()));
    // With a widest text of 120 pixels and an average character of 7 the extent is 147. It is only
    // computed here, so changed entries or a new font need another call.
    m_extent = widest + fm.averageCharWidth() + 20;
}

// Activating a list takes the flag from its partner, while deactivating hands it to nobody, so
// both may be inactive. Both viewports are repainted because the delegate chooses between filled
// and framed selection by this flag.
void CListBoxEx2::SetActive(bool active)
{
    m_active = active;
    if (m_activationPartner && active)
        m_activationPartner->m_active = false;
    viewport()->update();
    if (m_activationPartner)
        m_activationPartner->viewport()->update();
    if (active)
        emit SelectionNotified();
}

// The link goes one way, so the other list needs its own call. The pointers are not owned and must
// stay valid while set; either may be null.
void CListBoxEx2::SetPartners(CListBoxEx2* activation, CListBoxEx2* drop)
{
    m_activationPartner = activation;
    m_dropPartner = drop;
}

void CListBoxEx2::SetImageList(std::vector<QIcon> images)
{
    m_images = std::move(images);
    viewport()->update();
}

QIcon CListBoxEx2::ImageAt(int image) const
{
    return image >= 0 && image < static_cast<int>(m_images.size()) ? m_images[image] : QIcon();
}

// The platform has no menu height of its own: a menu bar's line of text and its margins.
int CListBoxEx2::DefaultItemHeight() const
{
    if (m_itemHeight > 0)
        return m_itemHeight;
    const QFontMetrics fm(QApplication::font("QMenuBar"));
    // With a font height of 16 and no style margin this is 22, and the entry height becomes 20.
    const int menuHeight = fm.height() + 2 * style()->pixelMetric(QStyle::PM_MenuBarVMargin) + 6;
    return menuHeight - 2;
}

int CListBoxEx2::InsertIndexFromPoint(const QPoint& pos) const
{
    const QModelIndex idx = indexAt(pos);
    if (!idx.isValid()) {
        const QListWidgetItem* last = count() ? item(count() - 1) : nullptr;
        return last && pos.y() >= visualItemRect(last).bottom() ? count() : 0;
    }
    const QRect r = visualRect(idx);
    // For row 2 with top 40 and height 20, y = 49 inserts before it (2) and y = 50 after it (3).
    return pos.y() >= r.top() + r.height() / 2 ? idx.row() + 1 : idx.row();
}

QRect CListBoxEx2::InsertMarkBar() const
{
    // An empty list shows no bar, yet its mark is still 0, so a drop on it works.
    if (m_mark < 0 || m_noReorder || count() == 0)
        return {};
    const bool after = m_mark >= count();
    const QRect r = visualItemRect(item(after ? count() - 1 : m_mark));
    // bottom() is the last pixel row of the entry, so one more puts the bar just beneath it.
    const int y = after ? r.bottom() + 1 : r.top();
    return QRect(0, y, viewport()->width(), 2);
}

void CListBoxEx2::ShowInsertMark(bool show, const QPoint& pos)
{
    const int mark = show ? InsertIndexFromPoint(pos) : -1;
    // The pointer moves far more often than the mark does; without a change there is no repaint.
    if (mark == m_mark)
        return;
    m_mark = mark;
    viewport()->update();
}

void CListBoxEx2::AutoScroll(bool stop, int scrollAction)
{
    if (m_noReorder)
        return;
    if (stop) {
        m_scrollTimer.stop();
        return;
    }
    // The action is renewed on every call, but a running timer is not restarted, or steady pointer
    // movement would keep putting off the next step.
    m_scrollAction = scrollAction;
    ShowInsertMark(false, {});
    if (!m_scrollTimer.isActive())
        m_scrollTimer.start(kScrollTimerMs, this);
}

void CListBoxEx2::Drop(bool dropped, bool sameList, int source)
{
    m_scrollTimer.stop();
    // The mark was counted with the source entry still in place. Dragging row 0 below row 2 of the
    // same list reports mark 3 and source 0, which in MoveItem's counting is a move to 2. The
    // signal has to go out before the mark is reset to -1.
    if (dropped && parentWidget() && (!sameList || !m_noReorder))
        emit Dropped(m_mark, source, sameList);
    ShowInsertMark(false, {});
}

void CListBoxEx2::paintEvent(QPaintEvent* e)
{
    // The entries are painted first so that the mark lies on top of them.
    QListWidget::paintEvent(e);
    const QRect bar = InsertMarkBar();
    if (bar.isEmpty())
        return;
    QPainter p(viewport());
    p.fillRect(bar, kMarkColor);
    const int y = bar.top();
    // The end caps are 6 pixels high around the 2 pixel bar, so they stand out by 2 above and
    // below.
    p.fillRect(QRect(0, y - 2, 2, 6), kMarkColor);
    p.fillRect(QRect(bar.right() - 1, y - 2, 2, 6), kMarkColor);
}

void CListBoxEx2::mousePressEvent(QMouseEvent* e)
{
    // During a drag a right press cancels it, and other presses are swallowed so that they cannot
    // change the source row.
    if (m_dragging) {
        if (e->button() == Qt::RightButton)
            EndDrag();
        return;
    }
    QListWidget::mousePressEvent(e);
    emit SelectionNotified();
    if (e->button() != Qt::LeftButton)
        return;
    const QModelIndex idx = indexAt(e->position().toPoint());
    // A press on empty space leaves -1, and the moves that follow start no drag.
    m_dragSource = idx.isValid() ? idx.row() : -1;
    if (m_dragSource >= 0)
        setCurrentRow(m_dragSource);
}

void CListBoxEx2::mouseMoveEvent(QMouseEvent* e)
{
    // There is no minimum distance: the first move with the left button down on an entry starts
    // the drag.
    if (!(e->buttons() & Qt::LeftButton) || m_dragSource < 0) {
        QListWidget::mouseMoveEvent(e);
        return;
    }
    // The press already holds the pointer for this list, and the focus is here.
    m_dragging = true;
    TrackDrag(e->globalPosition().toPoint());
}

void CListBoxEx2::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_dragging) {
        m_dragSource = -1;
        QListWidget::mouseReleaseEvent(e);
        return;
    }
    const QPoint global = e->globalPosition().toPoint();
    // Only a list whose viewport holds the pointer takes the drop; releasing above or below it,
    // where it was scrolling, drops nothing. EndDrag comes afterwards because it clears marks that
    // Drop still has to report.
    if (CListBoxEx2* target = ListUnder(global))
        target->Drop(true, target == this, m_dragSource);
    EndDrag();
}

// Escape ends a drag without a drop; the other keys do nothing meanwhile.
void CListBoxEx2::keyPressEvent(QKeyEvent* e)
{
    if (!m_dragging) {
        QListWidget::keyPressEvent(e);
        return;
    }
    if (e->key() == Qt::Key_Escape)
        EndDrag();
    // An accepted key does not travel on to the parent, where Escape would close a dialog.
    e->accept();
}

void CListBoxEx2::focusInEvent(QFocusEvent* e)
{
    QListWidget::focusInEvent(e);
    SetActive(true);
}

void CListBoxEx2::timerEvent(QTimerEvent* e)
{
    // The base class runs timers of its own, so foreign ids must be passed on.
    if (e->timerId() != m_scrollTimer.timerId()) {
        QListWidget::timerEvent(e);
        return;
    }
    verticalScrollBar()->triggerAction(static_cast<QAbstractSlider::SliderAction>(m_scrollAction));
}

// A list of the parent under the point whose client area holds it.
CListBoxEx2* CListBoxEx2::ListUnder(const QPoint& globalPos) const
{
    QWidget* parent = parentWidget();
    if (!parent)
        return nullptr;
    // childAt returns the innermost widget, often the viewport, so the loop climbs to the list
    // around it. Over a scroll bar the list is found but refused, since the point is outside its
    // viewport.
    for (QWidget* w = parent->childAt(parent->mapFromGlobal(globalPos)); w && w != parent; w = w->parentWidget()) {
        if (auto* list = qobject_cast<CListBoxEx2*>(w)) {
            const QPoint local = list->viewport()->mapFromGlobal(globalPos);
            return list->isVisible() && list->viewport()->rect().contains(local) ? list : nullptr;
        }
    }
    return nullptr;
}

bool CListBoxEx2::WithinX(const QWidget* w, const QPoint& globalPos)
{
    const int x = w->mapFromGlobal(globalPos).x();
    return x >= 0 && x < w->width();
}

// Sets outside to false when the pointer is over a list, even on its scroll bar, where the result
// is null. Elsewhere outside is true and the list sharing the pointer's horizontal position is
// returned, to be scrolled rather than dropped on.
CListBoxEx2* CListBoxEx2::FindDropTarget(const QPoint& globalPos, bool* outside) const
{
    *outside = false;
    QWidget* parent = parentWidget();
    if (parent) {
        QWidget* w = parent->childAt(parent->mapFromGlobal(globalPos));
        for (; w && w != parent; w = w->parentWidget())
            if (qobject_cast<CListBoxEx2*>(w))
                return ListUnder(globalPos);
    }
    *outside = true;
    // The partner is tried first, so it wins if both lists span the pointer's x.
    if (m_dropPartner && WithinX(m_dropPartner, globalPos))
        return m_dropPartner;
    if (WithinX(this, globalPos))
        return const_cast<CListBoxEx2*>(this);
    return nullptr;
}

void CListBoxEx2::TrackDrag(const QPoint& globalPos)
{
    bool outside = false;
    CListBoxEx2* target = FindDropTarget(globalPos, &outside);
    // The list that is not the target must lose its mark and timer, or a trace would stay behind
    // when the pointer crosses over.
    CListBoxEx2* other = target == this ? m_dropPartner : this;
    if (!target) {
        ClearMarkAndScroll();
        if (m_dropPartner)
            m_dropPartner->ClearMarkAndScroll();
        setCursor(Qt::ForbiddenCursor);
        return;
    }
    if (!outside) {
        target->AutoScroll(true, 0);
        target->ShowInsertMark(true, target->viewport()->mapFromGlobal(globalPos));
        setCursor(Qt::DragMoveCursor);
    } else {
        target->ShowInsertMark(false, {});
        // The pointer is known to be off the list here, so y = -5 means above it and scrolls up,
        // while any y from 0 on means below.
        const bool below = target->mapFromGlobal(globalPos).y() >= 0;
        target->AutoScroll(false, below ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
    }
    if (other)
        other->ClearMarkAndScroll();
}

void CListBoxEx2::ClearMarkAndScroll()
{
    ShowInsertMark(false, {});
    AutoScroll(true, 0);
}

void CListBoxEx2::EndDrag()
{
    ClearMarkAndScroll();
    if (m_dropPartner)
        m_dropPartner->ClearMarkAndScroll();
    // Without a source row, further moves with the button still held after a cancel cannot start
    // the drag again.
    m_dragSource = -1;
    m_dragging = false;
    unsetCursor();
}
