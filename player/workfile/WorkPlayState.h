// Playback's members of a work file, kept apart so playback fills them without touching the
// work file's own structure. The work file owns one and reads the few it needs.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct CWorkPlayState {
    std::atomic<double> dCurSec {0.0};
    std::atomic<bool> bPlaying {false};
    std::atomic<bool> bStopping {false};
    std::atomic<bool> bVideoPlay {false};
    std::atomic<bool> bStopRequested {false};
    double dSpeed = 1.0;
    // Stop flags of the decode-ahead workers.
    std::vector<std::unique_ptr<std::atomic<bool>>> decStop;
    std::mutex csDecodeBufs, csRestart, csPlayOut, csStopState, csFirstBuf, csChnlMask, csLevels, csProvider, csAPause;
};
