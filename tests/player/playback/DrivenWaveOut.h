// The wave device of a driven play: it takes every block at once and plays blocks of 30 ms only
// when the test steps it. The audio clock the pictures follow then moves by the test's steps, so
// a busy machine makes a test slower, never its pictures late.
#pragma once
#include "VPlayProc.h"
#include "player/playback/PlayTestUtil.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace playtest {

class DrivenWaveOut {
public:
    static constexpr double kBlockSec = 0.03;

    DrivenWaveOut()
    {
        CWorkPlay::SetWaveOutOpener([this](unsigned, const WaveOutFormat& f, WaveOutDone done, WaveOutError& e) {
            m_rate = f.rate;
            return CWaveOut::OpenSink(std::make_unique<ManualSink>(m_clock), f, std::move(done), e);
        });
    }
    ~DrivenWaveOut()
    {
        m_clock->Release();
        CWorkPlay::SetWaveOutOpener({});
    }
    DrivenWaveOut(const DrivenWaveOut&) = delete;
    DrivenWaveOut& operator=(const DrivenWaveOut&) = delete;

    // Plays one block and waits, the events handled, until settled holds; it is given the
    // audio clock as it stood before the block.
    bool Step(const std::function<bool(const CVPlayProc::SyncPos& before)>& settled)
    {
        // The play opens its device on its own thread, after the start.
        if (!hvktest::WaitFor([&] { return m_rate != 0; }, std::chrono::seconds(30)))
            return false;
        const CVPlayProc::SyncPos before = CVPlayProc::GetSyncPos();
        // A play block is 30 ms rounded up to whole frames (661.5 frames at 22.05 kHz are 662).
        m_clock->Play((uint64_t(m_rate) * 3 + 99) / 100);
        return hvktest::WaitFor([&] { return settled(before); }, std::chrono::seconds(30));
    }

private:
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    std::atomic<uint32_t> m_rate {0};
};

} // namespace playtest
