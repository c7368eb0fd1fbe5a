// The image resources and sizes of the toolbars and the thin view by the screen's DPI level.
#pragma once
#include "DpiInfo.h"

struct BarBitmaps {
    int toolbar; // toolbar resource; 0 = none
    int normal;  // strip ids; 0 = none
    int disabled;
};
struct ButtonSizes {
    int image;
    int button; // square
};
struct IndicatorBitmap {
    int bitmap, firstMetric, cellWidth, cellHeight, glyph99Width, glyph98Width, lastMetric;
};

class CImgScheme : public CDpiInfo {
public:
    CImgScheme() = default;
    explicit CImgScheme(float scale) : CDpiInfo(scale) { }

    BarBitmaps GetMainBarBitmaps() const;       // the bookmark window's toolbar
    BarBitmaps GetSecondBarBitmaps() const;     // the main window's toolbar
    BarBitmaps GetMenuButtonBitmaps() const;    // the companion bar
    BarBitmaps GetSelectionBarBitmaps() const;  // the selection panel
    BarBitmaps GetSoundImageBarBitmaps() const; // the sound image view
    ButtonSizes GetButtonSizes() const;
    IndicatorBitmap GetIndicatorBitmap() const;
};
