// The highlight-colour menu: "&None", eight colour swatches and "&More Colors...", the
// swatches filled from the user's custom colours, the current colour checked.
#pragma once
#include "CommandIds.h"

#include <QMenu>
#include <cstdint>
#include <vector>

constexpr int ID_COLOR_NONE = Cmd::kColorFirst;
constexpr int ID_COLOR_FIRST = Cmd::kColorFirst + 1; // the eight swatches
constexpr int ID_COLOR_MORE = Cmd::kColorLast;
constexpr int kColorSwatches = 8;

struct ColorMenuMetrics {
    int swatchHeight;
    int hMargin, vMargin;
};
// Swatch height 18 and margins 3, times the screen scale, rounded half down.
ColorMenuMetrics ColorMenuMetricsOf(double scale);

class CColorMenu : public QMenu {
    Q_OBJECT
public:
    explicit CColorMenu(QWidget* parent = nullptr);
    QAction* ItemOf(int id) const;
    // The colour a swatch stands for (Windows colour order).
    static uint32_t ColorOf(const QAction* swatch);
};

// customColors: the 16 colours of "ViewCustomClr"; current in Windows colour order, or
// 0xFFFFFFFF for none.
void FillColorMenu(CColorMenu* menu, uint32_t current, const std::vector<uint32_t>& customColors);
