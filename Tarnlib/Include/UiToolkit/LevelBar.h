// The pictures of a segmented level meter: one per count of lit segments, made once for a
// size and a set of colour ranges, so that showing a level is a lookup.
#pragma once
#include <QPixmap>
#include <QSize>
#include <cstdint>
#include <vector>

struct LevelRange {
    uint32_t rgb; // 0x00RRGGBB
    int segments;
    uint32_t lower, upper; // inclusive
};

class CLevelBar {
public:
    struct Segment {
        uint32_t rgb;
        uint32_t lower, upper;
    };

    // 1 built, 0 failed (ranges with no segment or not following each other, a bar too small
    // for its segments); a failure leaves no pictures.
    int Create(const QSize& size, bool vertical, const LevelRange* ranges, int count);
    // Null when nothing is built or the value lies below the first segment; 0 gives the
    // unlit bar, values above the last segment the full one.
    const QPixmap* GetBitmap(uint32_t value) const;

    const std::vector<Segment>& Segments() const { return m_segments; }
    // Lines of each segment along a bar of length lines: the first ones are one line longer
    // so that the segments and their one-line gaps fill the bar exactly. Empty when the bar
    // is too short.
    static std::vector<int> SegmentLengths(int length, int segments);

    // The output level of the player view: green, yellow and red over 16-bit levels.
    static const LevelRange kOutputLevel[3];

private:
    bool BuildSegments(const LevelRange* ranges, int count);
    QImage Picture(int lit, const std::vector<int>& lengths) const;
    void Clear();

    std::vector<Segment> m_segments;
    QSize m_size;
    bool m_vertical = true;
    std::vector<QPixmap> m_bitmaps;
    QPixmap m_background;
};
