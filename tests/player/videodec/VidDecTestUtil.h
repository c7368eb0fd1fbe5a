// What the decoder tests share: a consumer that records what reaches it and lets a test wait
// for it, and a temporary folder for the decoders' intermediate files.
#pragma once
#include "MessError.h"
#include "VidFrame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace viddectest {

struct Got {
    double time;
    uint32_t size;
    bool hasData;
    uint8_t key;
    uint64_t filePos;
    uint32_t firstBytes; // a little of the picture, to tell pictures apart
};

class FrameSink {
public:
    static int Callback(const structVidFrame* f, void* user, CMessError*)
    {
        return static_cast<FrameSink*>(user)->Take(*f);
    }

    int Take(const structVidFrame& f)
    {
        std::lock_guard lock(m);
        if (f.bAbort) {
            ++aborts;
        } else {
            uint32_t first = 0;
            for (uint32_t i = 0; f.pData && i < 4 && i < f.nSize; ++i)
                first |= uint32_t(f.pData[i]) << (8 * i);
            frames.push_back({f.dTime, f.nSize, f.pData != nullptr, f.bKey, f.nFilePos, first});
        }
        cv.notify_all();
        return refuse ? 0 : 1;
    }

    // Waits until pred() holds under the lock, at most the limit; returns pred().
    template<class Pred> bool WaitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, limit, [&] { return pred(); });
    }

    std::mutex m;
    std::condition_variable cv;
    std::vector<Got> frames;
    int aborts = 0;
    bool refuse = false;
};

inline std::string TempFolder()
{
    static const std::string dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "viddec-XXXXXX").string();
        const char* made = mkdtemp(tmpl.data());
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

} // namespace viddectest
