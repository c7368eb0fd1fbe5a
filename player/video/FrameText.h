// Draws text into uncompressed pictures in place: the picture is copied into a drawing image,
// painted with QPainter and copied back. YUY2 pictures are drawn through RGB24.
#pragma once
#include "BmpInfo.h"
#include "PixConv.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class CMessError;
class QPainter;

class CFrameText {
public:
    struct Margins {
        int left = 0, top = 0, right = 0, bottom = 0;
    };

    CFrameText() = default;

    // Prepares drawing for pictures of the format (header and colour table).
    bool Init(int sizeClass, CMessError* err, const BmiBytes& format);
    bool IsReady() const { return m_ready; }

    // Attaches a picture of the format and loads it (or, with clear, blanks it).
    void SetFrame(uint8_t* buffer, bool clear);
    // Copies the drawing back into the attached picture.
    void GetFrame();

    // White text, word-wrapped and centred, in the lower two thirds of the picture.
    void DrawText(const QString& text);
    QRect GetDrawTextRect() const;
    // Where a one-line text goes for placements 0-4 (see the cpp); false when not ready.
    bool GetTextPos(int placement, const QString& text, QPoint* pt, const Margins& m, int* textHeight) const;
    // The text in black around the point, then in the colour at it; pt is its top left.
    void DrawOutlined(QPoint pt, QColor colour, const QString& text);
    void CreateFont(int sizeClass);

    uint64_t GetSrcFrameSize() const { return m_srcFrameSize; }
    const QFont& GetFont() const { return m_font; }
    static int FontPixelSize(int sizeClass);

private:
    void Paint(const std::function<void(QPainter&)>& fn);
    void Reset();

    BmiBytes m_srcFormat;
    uint64_t m_srcFrameSize = 0;
    uint8_t* m_attached = nullptr;
    BmiBytes m_drawFormat;
    std::vector<uint8_t> m_drawBuffer; // RGB24 of a YUY2 source
    std::unique_ptr<CPixConv> m_toRgb;
    std::unique_ptr<CPixConv> m_back;
    QImage m_image;         // rows in the drawing format's memory order
    bool m_bottomUp = true; // the drawing format's rows run from the bottom
    QFont m_font;
    int m_width = 0, m_height = 0;
    uint64_t m_drawStride = 0;
    bool m_ready = false;
};
