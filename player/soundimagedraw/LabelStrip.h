// A label strip: a small picture of label texts on a key colour, copied into a strip's picture
// without the key pixels. The texts are drawn by a subclass (MemBitmap over QPainter in the
// program, a fixed-width fake in tests); the strip's pixels, clearing and copying are here, so
// that the copy rule is the same for both.
#pragma once
#include "BitmapFromPoints.h"

#include <string>

class CLabelStrip {
public:
    struct Extent {
        int w = 0, h = 0;
    };
    enum Font { TimeFont = 0, LevelFont = 1 };

    virtual ~CLabelStrip() = default;

    // Size and colours (0x00RRGGBB); the strip is filled with the key colour.
    virtual bool Create(int w, int h, uint32_t key, uint32_t background, uint32_t text);
    // Fills the strip with the key colour.
    virtual void Clear() { m_px.Fill(m_key); }
    void SelectFont(Font f) { m_font = f; }
    int Width() const { return m_px.Width(); }
    int Height() const { return m_px.Height(); }
    const CBitmapFromPoints& Pixels() const { return m_px; }

    virtual Extent Measure(const std::string& text) = 0;
    // Draws the text with its top-left corner at (x, top), counted from the strip's top edge,
    // the text cell on the background colour.
    virtual void DrawText(int x, int top, const std::string& text) = 0;
    // The same, right-aligned: the text ends at column right.
    void DrawTextRight(int right, int top, const std::string& text);

    // Copies the first columns x rows (all when 0) to (x + column, y + row) of the picture:
    // key pixels are left out, background pixels blended 3 : 1 over the picture, the others
    // (text and its antialiasing) copied. Pixels off the picture are skipped.
    void CopyTo(CBitmapFromPoints& dst, int x, int y, int columns, int rows) const;

protected:
    CBitmapFromPoints m_px; // bottom row first, as every picture
    uint32_t m_key = 0x0000FF, m_back = 0xFFFFFF, m_text = 0;
    Font m_font = TimeFont;
};
