// The picture of the channels' recorded levels: one row per channel with a bar of alternate
// lit columns turning from green to yellow to red, separator lines, a play marker on the
// channels selected for playing, and texts that replace a channel's bar. The pixel buffers
// are made once per Init; each Render only copies, paints and makes one picture.
#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

class CChnlLevMeter {
public:
    static constexpr int kChannels = 32;
    static constexpr int kFullScale = 65535;

    CChnlLevMeter() = default;
    ~CChnlLevMeter() { Free(); }
    CChnlLevMeter(const CChnlLevMeter&) = delete;
    CChnlLevMeter& operator=(const CChnlLevMeter&) = delete;

    bool Init(int width, int height, int rows, const QString& title = {}, bool largeMarker = false);
    // levels and texts: 32 entries by channel index, or null. A null picture when not ready.
    QImage Render(int first, uint32_t barMask, const int* levels, uint32_t markerMask, bool drawTitle,
        const QString* texts = nullptr);
    int GetRowPitch() const;
    // Takes the current palette's background for the following pictures.
    void OnSysColorChange() { FillBackground(); }
    void Free();
    bool IsReady() const { return m_ready; }
    int Rows() const { return m_rows; }
    QSize Size() const { return {m_width, m_height}; }

private:
    void FillBackground();
    void PutPixel(int x, int y, uint32_t rgb);
    void PaintSeparators(int rows, int pitch);
    void PaintBars(int first, int rows, int pitch, uint32_t barMask, const int* levels);
    void PaintMarkers(int first, int rows, int pitch, uint32_t markerMask);
    void PaintTexts(QImage& picture, int first, int rows, int pitch, const QString* texts) const;

    bool m_ready = false;
    int m_width = 0, m_height = 0, m_rows = 0;
    std::vector<uint32_t> m_work, m_back;
    QImage m_marker; // the marker over the background, top row first
    QString m_title;
    QFont m_titleFont, m_textFont;
};
