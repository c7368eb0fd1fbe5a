/*
 * Plays a generated tone into a WAV file chosen through environment variables, checks the file's
 * size, and expects a tone that was never set to be refused.
 */
#include "SineTone.h"
#include "ToneSync.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// The tone reaches the device whole: the WAV-file device keeps what it was given.
TEST(TonePlay, ToneIsPlayedToItsEnd)
{
    const std::filesystem::path out
        = std::filesystem::temp_directory_path() / ("tone-" + std::to_string(getpid()) + ".wav");
    const char* oldOut = std::getenv("HVK_WAVE_OUT");
    // The value is copied because a later setenv may invalidate the pointer from getenv.
    const std::string saved = oldOut ? oldOut : "";
    setenv("HVK_WAVE_OUT", ("file:" + out.string()).c_str(), 1);
    setenv("HVK_WAVE_PACE", "0", 1);
    CSineTone tone;
    tone.Set(1, 2000, 50, 100, 11025, 8, 1, 1);
    std::string err;
    EXPECT_TRUE(PlayToneSync(tone, &err)) << err;
    ASSERT_TRUE(std::filesystem::exists(out));
    // A plain PCM WAV header takes 44 bytes, so a smaller file would mean lost samples.
    EXPECT_GE(std::filesystem::file_size(out), 44u + tone.GetDataSize());
    CSineTone none;
    EXPECT_FALSE(PlayToneSync(none, &err));
    std::filesystem::remove(out);
    unsetenv("HVK_WAVE_PACE");
    if (oldOut)
        setenv("HVK_WAVE_OUT", saved.c_str(), 1);
    else
        unsetenv("HVK_WAVE_OUT");
}

} // namespace
