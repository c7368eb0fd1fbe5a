// The bitmap control of a sound image strip: shows the strip's finished picture as it is,
// without erasing first and without scaling; with no picture it paints nothing.
#pragma once
#include "SndImgSurface.h"

#include <QImage>
#include <QWidget>

class SndImageStatic : public QWidget, public ISndImgSurface {
    Q_OBJECT
public:
    explicit SndImageStatic(QWidget* parent = nullptr);

    bool IsShown() const override { return isVisible(); }
    bool GetSize(int& w, int& h) const override;
    bool Present(const CBitmapFromPoints& picture, std::string& error) override;
    const QImage& Image() const { return m_image; }

    // The picture as an image: Format_RGB32, rows flipped (the picture's bottom row first).
    static QImage ToImage(const CBitmapFromPoints& picture);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage m_image;
};
