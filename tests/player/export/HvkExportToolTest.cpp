// The developer tool hvkexport on the demonstration recording: the channel as stored, and
// converted to another rate and channel count, checked with sox against the stored one.
#include "ExpTestShell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using exptest::Shell;

// "RMS     amplitude" of sox's stat effect.
double SoxRms(const std::string& args)
{
    const std::string s = Shell("sox " + args + " -n stat 2>&1");
    const size_t at = s.find("RMS     amplitude:");
    return at == std::string::npos ? -1 : std::stod(s.substr(at + 18));
}

TEST(HvkExportTool, ExportsAndConvertsTheDemonstrationRecording)
{
    const std::string dir
        = (std::filesystem::temp_directory_path() / ("hvkexport-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    const std::string rec = dir + "/sample.hvk", plain = dir + "/plain.raw", conv = dir + "/conv.raw";
    ASSERT_EQ(std::system((std::string(HVK_MKSAMPLE) + " '" + rec + "' > /dev/null 2>&1").c_str()), 0);
    const std::string tool = HVK_HVKEXPORT;
    ASSERT_EQ(std::system((tool + " --channel 2 '" + rec + "' '" + plain + "' 2>/dev/null").c_str()), 0);
    ASSERT_EQ(
        std::system((tool + " --channel 2 --rate 44100 --channels 2 '" + rec + "' '" + conv + "' 2>/dev/null").c_str()),
        0);
    const auto plainBytes = std::filesystem::file_size(plain);
    ASSERT_GT(plainBytes, 22050u * 2); // more than a second of 22050 Hz 16-bit mono
    // Twice the rate and twice the channels: four times the bytes.
    EXPECT_NEAR(double(std::filesystem::file_size(conv)) / double(plainBytes), 4.0, 0.001);
    const double a = SoxRms("-t raw -e signed -b 16 -c 1 -r 22050 '" + plain + "'");
    const double b = SoxRms("-t raw -e signed -b 16 -c 2 -r 44100 '" + conv + "'");
    ASSERT_GT(a, 0.001);
    EXPECT_NEAR(20 * std::log10(b / a), 0.0, 0.5);
    // Bad arguments and a channel the recording lacks end with a failure and no file.
    EXPECT_NE(std::system((tool + " --channel 9 '" + rec + "' '" + dir + "/none.raw' 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system((tool + " --bogus 1 '" + rec + "' '" + dir + "/none.raw' 2>/dev/null").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir + "/none.raw"));
    std::filesystem::remove_all(dir);
}

std::vector<int16_t> ReadSamples(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    const std::string b {std::istreambuf_iterator<char>(f), {}};
    std::vector<int16_t> v(b.size() / 2);
    std::memcpy(v.data(), b.data(), v.size() * 2);
    return v;
}

// The WAV export of the demonstration recording: its three channels mixed by their mean,
// as ffmpeg decodes the file, and its length.
TEST(HvkExportTool, WavOfTheDemonstrationRecordingIsTheMeanOfItsChannels)
{
    const std::string dir
        = (std::filesystem::temp_directory_path() / ("hvkexport-wav-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    const std::string rec = dir + "/sample.hvk", wav = dir + "/sample.wav", mix = dir + "/mix.raw";
    ASSERT_EQ(std::system((std::string(HVK_MKSAMPLE) + " '" + rec + "' > /dev/null 2>&1").c_str()), 0);
    const std::string tool = HVK_HVKEXPORT;
    std::vector<std::vector<int16_t>> chnls;
    for (int c = 1; c <= 3; ++c) {
        const std::string raw = dir + "/c" + std::to_string(c) + ".raw";
        ASSERT_EQ(std::system(
                      (tool + " --channel " + std::to_string(c) + " '" + rec + "' '" + raw + "' 2>/dev/null").c_str()),
            0);
        chnls.push_back(ReadSamples(raw));
        ASSERT_EQ(chnls.back().size(), chnls.front().size());
    }
    std::vector<int16_t> own(chnls[0].size());
    for (size_t i = 0; i < own.size(); ++i)
        own[i] = int16_t((int(chnls[0][i]) + chnls[1][i] + chnls[2][i]) / 3);
    std::ofstream(mix, std::ios::binary).write(reinterpret_cast<const char*>(own.data()), long(own.size() * 2));
    ASSERT_EQ(std::system((tool + " --wav -1 --mix 0 '" + rec + "' '" + wav + "' 2>/dev/null").c_str()), 0);
    EXPECT_EQ(Shell("ffmpeg -v error -i '" + wav + "' -f s16le - | md5sum | cut -c1-32"),
        Shell("md5sum '" + mix + "' | cut -c1-32"));
    const double sec = std::stod(Shell("ffprobe -v error -show_entries stream=duration -of csv=p=0 '" + wav + "'"));
    EXPECT_NEAR(sec, double(own.size()) / 22050, 1e-4);
    std::filesystem::remove_all(dir);
}

} // namespace
