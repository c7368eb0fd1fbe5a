// A list of commands with their images, one of a pair: entries are dragged from one list to
// the other or, where allowed, reordered within one. The lists never move entries
// themselves; they tell their owner where an entry was dropped (Dropped) and the owner
// moves it. During a drag a red mark shows the insertion place and a list scrolls on its own
// while the pointer is above or below it.
#pragma once
#include <QBasicTimer>
#include <QIcon>
#include <QListWidget>
#include <vector>

class CListBoxEx2 : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kScrollTimerMs = 100;

    explicit CListBoxEx2(QWidget* parent = nullptr);

    // -1 for an entry without a record or an index out of range.
    int GetItemCmd(int index) const;
    int GetItemImage(int index) const;
    void SetItemCmd(int index, int cmd);
    void SetItemImage(int index, int image);
    // Inserts at index (clamped to the count); returns the index used.
    int InsertEntry(int index, const QString& text, int cmd, int image, int height = 0);
    void MoveItem(int from, int to);
    void SelectItemClamped(int index);
    void UpdateHorizontalExtent();
    int HorizontalExtent() const { return m_extent; }

    void SetActive(bool active);
    bool IsActive() const { return m_active; }
    void SetPartners(CListBoxEx2* activation, CListBoxEx2* drop);
    void SetNoReorder(bool noReorder) { m_noReorder = noReorder; }
    bool NoReorder() const { return m_noReorder; }
    void SetImageList(std::vector<QIcon> images);
    QIcon ImageAt(int image) const;
    // 0 = the menu height of the platform minus 2.
    void SetItemHeight(int height) { m_itemHeight = height; }
    int DefaultItemHeight() const;

    // The insertion index at a point of the viewport: the item under it, the next one in its
    // lower half, the count below the last item, 0 when there is none.
    int InsertIndexFromPoint(const QPoint& pos) const;
    int InsertMark() const { return m_mark; }
    // The red bar of the mark in viewport coordinates (empty when none is painted).
    QRect InsertMarkBar() const;
    bool IsAutoScrolling() const { return m_scrollTimer.isActive(); }
    bool IsDragging() const { return m_dragging; }

    virtual void ShowInsertMark(bool show, const QPoint& pos);
    virtual void AutoScroll(bool stop, int scrollAction);
    virtual void Drop(bool dropped, bool sameList, int source);

signals:
    void Dropped(int insertIndex, int sourceIndex, bool sameList);
    // The list's selection may have changed (a click or activation).
    void SelectionNotified();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    CListBoxEx2* ListUnder(const QPoint& globalPos) const;
    CListBoxEx2* FindDropTarget(const QPoint& globalPos, bool* outside) const;
    void TrackDrag(const QPoint& globalPos);
    void EndDrag();
    void ClearMarkAndScroll();
    static bool WithinX(const QWidget* w, const QPoint& globalPos);

    int m_itemHeight = 0;
    int m_dragSource = -1;
    int m_mark = -1;
    bool m_dragging = false;
    bool m_noReorder = false;
    bool m_active = false;
    int m_extent = 0;
    CListBoxEx2* m_activationPartner = nullptr;
    CListBoxEx2* m_dropPartner = nullptr;
    int m_scrollAction = 0;
    QBasicTimer m_scrollTimer;
    std::vector<QIcon> m_images;
};
