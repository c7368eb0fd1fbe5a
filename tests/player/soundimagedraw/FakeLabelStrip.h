// A label strip with a fixed-width font, so that ruler pictures are the same everywhere: every
// character is a cell of 3 x 6 pixels whose first column is text and the other two background.
#pragma once
#include "LabelStrip.h"
#include "SndImgFixedHost.h"

#include <memory>

class FakeLabelStrip : public CLabelStrip {
public:
    static constexpr int kCharW = 3, kCharH = 6;
    Extent Measure(const std::string& text) override { return {kCharW * int(text.size()), kCharH}; }
    void DrawText(int x, int top, const std::string& text) override
    {
        for (int i = 0; i < int(text.size()); ++i)
            for (int dy = 0; dy < kCharH; ++dy)
                for (int dx = 0; dx < kCharW; ++dx)
                    m_px.SetPixel(x + i * kCharW + dx, m_px.Height() - 1 - (top + dy), dx == 0 ? m_text : m_back);
    }
};

inline void UseFakeLabels(CSndImgFixedHost& host)
{
    host.labelStrips = [] { return std::make_unique<FakeLabelStrip>(); };
}
