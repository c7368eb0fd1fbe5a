// Small fixtures for the strip pictures: slots, a mono PCM image format, and pictures written
// as rows of characters (top row first) through a legend of the colours they may hold.
#pragma once
#include "BitmapFromPoints.h"
#include "SndImgData.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace drawtest {

using Slots = std::vector<SndImgData::MSS_DESCR>;

inline SndImgData::MSS_DESCR Slot(float lo, float hi, bool computed = true, bool book = false)
{
    SndImgData::MSS_DESCR s;
    s.state = computed ? 1 : 0;
    s.levels[0] = lo;
    s.levels[1] = hi;
    if (book)
        s.books.push_back({7, "mark"});
    return s;
}

inline WAVEFORMATEX MonoPcm(uint32_t rate = 8000)
{
    WAVEFORMATEX f;
    f.wFormatTag = 1;
    f.nChannels = 1;
    f.nSamplesPerSec = rate;
    f.nAvgBytesPerSec = rate * 2;
    f.nBlockAlign = 2;
    f.wBitsPerSample = 16;
    return f;
}

// '?' for a colour the legend lacks.
inline std::vector<std::string> Art(const CBitmapFromPoints& pic, const std::map<uint32_t, char>& legend)
{
    std::vector<std::string> rows;
    for (int r = pic.Height() - 1; r >= 0; --r) {
        std::string line;
        for (int x = 0; x < pic.Width(); ++x) {
            const auto it = legend.find(pic.Pixel(x, r));
            line += it == legend.end() ? '?' : it->second;
        }
        rows.push_back(line);
    }
    return rows;
}

// One column from the bottom row up.
inline std::string ColumnArt(const CBitmapFromPoints& pic, int x, const std::map<uint32_t, char>& legend)
{
    std::string s;
    for (int r = 0; r < pic.Height(); ++r) {
        const auto it = legend.find(pic.Pixel(x, r));
        s += it == legend.end() ? '?' : it->second;
    }
    return s;
}

} // namespace drawtest
