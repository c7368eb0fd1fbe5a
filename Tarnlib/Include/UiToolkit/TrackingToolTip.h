// A free-floating tip that its owner moves along with the mouse (the time and bookmark under
// the cursor of the sound image), kept inside the work area of the screen.
#pragma once
#include <QPointer>
#include <QRect>
#include <QSize>
#include <string>

class QLabel;
class QWidget;

// Where a tip of size goes for the tracked point: below it by 20 pixels times the scale,
// moved back inside the work area at its right and bottom edges.
QPoint TrackedTipPos(const QPoint& point, const QSize& tip, const QRect& workArea, float scale);

class CTrackingToolTip {
public:
    virtual ~CTrackingToolTip();

    // 1 made, 0 failed. An empty title shows none.
    int Create(QWidget* owner, const std::string& title, const std::string& text);
    void TrackPosition(const QPoint& screenPoint);
    void Activate(bool on);
    void SetText(const std::string& text);
    void Destroy();

    QWidget* Window() const;

private:
    void ShowText();

    QPointer<QLabel> m_tip;
    QPointer<QWidget> m_owner;
    std::string m_title;
    std::string m_text;
};
