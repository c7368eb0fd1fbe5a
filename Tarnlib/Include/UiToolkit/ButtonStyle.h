// A push button showing only an image, placed by the button's alignment: an image larger than
// the content area shows its left, right or middle part. The face is the style's own.
#pragma once
#include "ButtonExt.h"

// Where an image of extent w goes in a content area [start, start + W): left (alignment -1),
// right (1) or centred (0).
struct ImageSpan {
    int pos = 0;   // where it is drawn
    int src = 0;   // first source pixel
    int width = 0; // pixels drawn
};
ImageSpan PlaceImage(int align, int w, int start, int W);

class CButtonStyle : public CButtonExt {
    Q_OBJECT
public:
    explicit CButtonStyle(QWidget* parent = nullptr);
    void SetImage(const QPixmap& image, Qt::Alignment alignment = Qt::AlignCenter);
    const QPixmap& Image() const { return m_image; }
    Qt::Alignment ImageAlignment() const { return m_alignment; }
    // Where the image is drawn in widget coordinates (source part and target).
    void ImageRects(QRect* source, QRect* target) const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QPixmap m_image;
    Qt::Alignment m_alignment = Qt::AlignCenter;
};
