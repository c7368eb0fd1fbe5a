// The pictures of an exported file against the recording's: decoded by ffmpeg to 4:2:0 planes
// at the demonstration recording's 320 x 240, compared sample by sample.
#pragma once
#include "ExpTestShell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace exptest {

// The decoded pictures of a file, one per picture.
inline std::vector<std::string> PlanarPictures(const std::string& path)
{
    constexpr size_t kBytes = 320 * 240 * 3 / 2;
    const std::string raw
        = Shell("ffmpeg -v error -i '" + path + "' -map 0:v -f rawvideo -pix_fmt yuv420p - 2>/dev/null");
    std::vector<std::string> out;
    for (size_t at = 0; at + kBytes <= raw.size(); at += kBytes)
        out.push_back(raw.substr(at, kBytes));
    return out;
}

// The samples of two pictures (brightness and colour) that differ by more than coding does.
inline int FarSamples(const std::string& a, const std::string& b)
{
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))) > 24;
    return n;
}

// Each decoded picture of a file encoded again is the recorded picture of the same number in
// brightness and colour, and differs from the next one's digits.
inline void ExpectRecordedPictures(const std::string& path, const std::vector<std::string>& recorded)
{
    const std::vector<std::string> again = PlanarPictures(path);
    ASSERT_GE(again.size(), 18u);
    ASSERT_GE(recorded.size(), 19u);
    for (size_t k = 0; k < 18; ++k) {
        EXPECT_LT(FarSamples(again[k], recorded[k]), 100) << "picture " << k;
        EXPECT_GT(FarSamples(again[k], recorded[k + 1]), 500) << "picture " << k;
    }
}

} // namespace exptest
