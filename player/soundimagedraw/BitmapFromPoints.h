// A picture in memory: width x height 32-bit pixels 0x00RRGGBB, stored row by row from the
// bottom row (row 0 is the bottom line). The sound image strips draw into it; the screen side
// turns it into an image only where it is shown.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class CBitmapFromPoints {
public:
    virtual ~CBitmapFromPoints() = default;

    int Width() const { return m_w; }
    int Height() const { return m_h; }
    // The size of a surface (1 x 1 when it has none), every pixel the colour; reallocates
    // only when the size changed.
    void FitToWindow(bool sizeKnown, int w, int h, uint32_t colour);
    void Fill(uint32_t colour);
    void CopyFrom(const CBitmapFromPoints& other);

    uint32_t Pixel(int x, int row) const { return m_px[size_t(row) * size_t(m_w) + size_t(x)]; }
    bool Contains(int x, int row) const { return x >= 0 && row >= 0 && x < m_w && row < m_h; }
    // Pixels off the picture are skipped.
    void SetPixel(int x, int row, uint32_t colour);
    // (a * colour + b * old) / (a + b) per channel.
    void BlendPixel(int x, int row, uint32_t colour, int a, int b);
    // Blends (colour + weight * old) / (weight + 1) over columns x0..x1 and rows y0..y1 (limited
    // to the picture), leaving pixels of the keep colour.
    void FillRect(int x0, int x1, int y0, int y1, uint32_t colour, uint32_t keep, int weight);
    // The same blend on the rectangle's edges, each edge first limited to the picture; corner
    // pixels are blended twice.
    void FrameRect(int x0, int x1, int y0, int y1, uint32_t colour, uint32_t keep, int weight);
    const std::vector<uint32_t>& Pixels() const { return m_px; }

    // One channel blend of two 0x00RRGGBB colours: (a * c + b * p) / (a + b).
    static uint32_t Blend(uint32_t c, uint32_t p, int a, int b);

private:
    void Resize(int w, int h);
    void BlendKeep(int x, int row, uint32_t colour, uint32_t keep, int weight);

    int m_w = 0, m_h = 0;
    std::vector<uint32_t> m_px;
};
