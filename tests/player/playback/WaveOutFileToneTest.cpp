// What playback writes reaches the file device unchanged: checked with sox, an independent
// reader of WAV files.
#include "SineTone.h"
#include "platform/WaveOut.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unistd.h>

using namespace hvk::platform;
using namespace std::chrono_literals;

namespace {

// Returns what the command wrote to standard output. Its exit status is dropped and a failed popen
// gives an empty string, so a missing sox shows up as a failed comparison in the caller.
std::string Shell(const std::string& cmd)
{
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// The destructor does not restore earlier values: it leaves the output at "null" and the pace
// unset, so later tests in the process do not write to this file.
struct EnvGuard {
    EnvGuard(const std::string& out, const char* pace)
    {
        ::setenv("HVK_WAVE_OUT", out.c_str(), 1);
        ::setenv("HVK_WAVE_PACE", pace, 1);
    }
    ~EnvGuard()
    {
        ::setenv("HVK_WAVE_OUT", "null", 1);
        ::unsetenv("HVK_WAVE_PACE");
    }
};

// Plays the data in records of 30 ms through device 0 and waits until every one came back.
void Play(const uint8_t* data, uint32_t len, const WaveOutFormat& fmt)
{
    // Declared before dev, so they are destroyed after it; the callback holds references to all
    // three.
    std::mutex m;
    std::condition_variable cv;
    size_t back = 0;
    WaveOutError err;
    auto dev = CWaveOut::Open(
        0, fmt,
        [&](WaveHdr*, bool) {
            std::lock_guard<std::mutex> g(m);
            ++back;
            cv.notify_all();
        },
        err);
    ASSERT_TRUE(dev) << err.text;
    // Whole frames come first, then bytes, so no record splits a frame: 22050 * 30 / 1000 gives
    // 661 frames, 2644 bytes at 4 bytes a frame.
    const uint32_t block = fmt.rate * 30 / 1000 * fmt.FrameBytes();
    std::vector<WaveHdr> hdrs;
    for (uint32_t at = 0; at < len; at += block)
        hdrs.push_back({data + at, std::min(block, len - at), nullptr});
    // Writing starts once hdrs is complete, because a push_back could move the headers whose
    // addresses the device holds.
    for (WaveHdr& h : hdrs)
        ASSERT_TRUE(dev->Write(&h));
    std::unique_lock<std::mutex> lk(m);
    ASSERT_TRUE(cv.wait_for(lk, 10s, [&] { return back == hdrs.size(); }));
    // The callback takes m, so holding it across Close could block a late callback.
    lk.unlock();
    EXPECT_TRUE(dev->Close(3s));
}

} // namespace

TEST(WaveOutFileTone, ToneReadsBackSampleForSample)
{
    const std::string path
        = (std::filesystem::temp_directory_path() / ("hvk-tone-" + std::to_string(::getpid()) + ".wav")).string();
    // A leftover file of the same format would be appended to and spoil the sizes below.
    std::filesystem::remove(path);
    EnvGuard env("file:" + path, "8");
    CSineTone tone;
    tone.Set(1, 1000, 50, 400, 22050, 16, 0, 2);
    ASSERT_TRUE(tone.GetData());
    const WaveOutFormat fmt {2, 22050, 16};
    Play(tone.GetData(), tone.GetDataSize(), fmt);

    EXPECT_EQ(Shell("sox --i -r '" + path + "'"), "22050\n");
    EXPECT_EQ(Shell("sox --i -c '" + path + "'"), "2\n");
    const std::string raw = Shell("sox '" + path + "' -t raw -e signed -b 16 -");
    // Equal sizes are required first, since memcmp reads raw.size() bytes from both buffers.
    ASSERT_EQ(raw.size(), tone.GetDataSize()) << Shell("ls -l '" + path + "'; sox --i '" + path + "'");
    EXPECT_EQ(0, std::memcmp(raw.data(), tone.GetData(), raw.size()));

    // A second play with the same format appends.
    Play(tone.GetData(), tone.GetDataSize(), fmt);
    const std::string twice = Shell("sox '" + path + "' -t raw -e signed -b 16 -");
    ASSERT_EQ(twice.size(), 2u * tone.GetDataSize());
    // The second copy begins one tone length in.
    EXPECT_EQ(0, std::memcmp(twice.data() + tone.GetDataSize(), tone.GetData(), tone.GetDataSize()));

    // Another format starts the file afresh.
    CSineTone mono;
    mono.Set(1, 500, 50, 100, 8000, 8, 0, 1);
    Play(mono.GetData(), mono.GetDataSize(), WaveOutFormat {1, 8000, 8});
    EXPECT_EQ(Shell("sox --i -r '" + path + "'"), "8000\n");
    EXPECT_EQ(Shell("sox '" + path + "' -t raw -e unsigned -b 8 -").size(), mono.GetDataSize());
    std::filesystem::remove(path);
}
