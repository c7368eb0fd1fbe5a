// A slider that jumps to the clicked point instead of paging, follows the mouse while the
// button is held, and paints a selection range as a band in its groove (the player view marks
// the selected part of the recording with it).
#pragma once
#include <QSlider>

class QPainter;

// Scroll codes of the notification.
constexpr int TB_THUMBTRACK = 5;
constexpr int TB_ENDTRACK = 8;

// The position a point on the usable span gives, rounded half towards zero; on the initial
// click (not dragging) a result equal to current steps one towards the click instead. Kept
// within [min, max].
int SliderPosFromPoint(int coord, int spanStart, int spanEnd, int min, int max, int current, bool dragging);
// MulDiv as the band needs it: a * b / c rounded to nearest; 0 for c 0.
int MulDivRound(int a, int b, int c);
// Start and end of the selection band along the groove.
struct SliderBand {
    int start = 0, end = 0;
};
SliderBand SliderSelectionBand(
    int grooveStart, int grooveLength, int thumbLength, int min, int max, int selStart, int selEnd);

class CSliderCtrlEx : public QSlider {
    Q_OBJECT
public:
    explicit CSliderCtrlEx(Qt::Orientation o = Qt::Horizontal, QWidget* parent = nullptr);

    // Empty when start equals end.
    void SetSelection(int start, int end);
    int SelStart() const { return m_selStart; }
    int SelEnd() const { return m_selEnd; }

    // Moves to the position under the point (widget coordinates); true when it changed.
    bool SetPosFromPoint(const QPoint& pt, bool dragging);

    QRect GrooveRect() const;
    QRect HandleRect() const;

signals:
    // code TB_THUMBTRACK while tracking, TB_ENDTRACK when a moving click ends.
    void scrollNotify(int code, int pos);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    bool UpsideDown() const;
    void PaintBand(QPainter& p) const;
    void NotifyParent(int code) { emit scrollNotify(code, value()); }

    bool m_tracking = false;
    bool m_moved = false;
    QPoint m_pressPoint;
    int m_selStart = 0, m_selEnd = 0;
};
