// The label strip of the sound image rulers: texts drawn with QPainter into an image of the
// strip's size on the key colour, then read back into the strip's pixels. The narrow label font
// (10 pixels, light, antialiased) is the condensed sans fontconfig finds; the family found is
// logged once.
#pragma once
#include "LabelStrip.h"

#include <QFont>
#include <QImage>

class CReleaseModeDebug;

class MemBitmap : public CLabelStrip {
public:
    explicit MemBitmap(CReleaseModeDebug* log = nullptr);
    bool Create(int w, int h, uint32_t key, uint32_t background, uint32_t text) override;
    void Clear() override;
    Extent Measure(const std::string& text) override;
    void DrawText(int x, int top, const std::string& text) override;

    static QFont LabelFont();

private:
    void ReadBack();

    QImage m_img;
    QFont m_fonts[2];
};
