// The developer tool hvkexport on the demonstration recording: the channel as stored, and
// converted to another rate and channel count, checked with sox against the stored one.
#include "ExpTestShell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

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

} // namespace
