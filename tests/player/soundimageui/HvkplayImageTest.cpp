// hvkplay --image: the sound image of the sample recording as a PNG, its size read back by
// ffprobe; a file that cannot be written is a failure with its reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Each test runs the player as a child process through the shell and judges it by exit status,
// printed text and the size of the PNG it wrote. Callers set rc to -1 first, because it stays
// untouched when the pipe can't be opened.
std::string Shell(const std::string& cmd, int& rc)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[256];
    while (fgets(buf, sizeof buf, p))
        out += buf;
    // This is a wait status rather than a plain exit code, so callers compare it only with 0,
    // which means a normal exit with code 0.
    rc = pclose(p);
    return out;
}

std::string Sample()
{
    return std::string(HVK_TEST_BINARY_DIR) + "/sample/court-sample.hvk";
}

} // namespace

TEST(HvkplayImage, WritesBothStripsOfTheSampleAsAPng)
{
    if (!std::filesystem::exists(Sample()))
        GTEST_SKIP() << "no sample recording built";
    // The process id keeps test runs going on at the same time from sharing a file.
    const std::string png
        = (std::filesystem::temp_directory_path() / ("sndimg-" + std::to_string(getpid()) + ".png")).string();
    for (const char* draw : {"level", "wave", "dots"}) {
        int rc = -1;
        Shell(std::string(HVK_HVKPLAY) + " --image=" + png + " --draw=" + draw + " '" + Sample() + "' 2>&1", rc);
        ASSERT_EQ(rc, 0) << draw;
        const std::string dims
            = Shell("ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + png + "'", rc);
        // The newline belongs to the expected text because fgets keeps it.
        EXPECT_EQ(dims, "960,264\n") << draw;
    }
    std::filesystem::remove(png);
}

TEST(HvkplayImage, AnUnwritableFileFailsWithItsReason)
{
    if (!std::filesystem::exists(Sample()))
        GTEST_SKIP() << "no sample recording built";
    int rc = -1;
    const std::string out
        = Shell(std::string(HVK_HVKPLAY) + " --image=/nonexistent-dir/x.png '" + Sample() + "' 2>&1", rc);
    EXPECT_NE(rc, 0);
    EXPECT_NE(out.find("cannot write /nonexistent-dir/x.png"), std::string::npos) << out;
    EXPECT_NE(Shell(std::string(HVK_HVKPLAY) + " --draw=bars '" + Sample() + "' 2>&1", rc).find("unknown option"),
        std::string::npos);
}
