/*
 * Opens the wave output in the tone's own format, writes the whole tone as one buffer and blocks
 * until the completion callback reports or a time limit passes. The callback and the caller share
 * a DoneSignal under its lock. Once opened, the device is closed whether the tone was played or
 * not.
 */
#include "ToneSync.h"

#include "SineTone.h"
#include "platform/WaveOut.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace hvk::platform;

namespace {
// The device's writer thread reports the end; the caller waits for it.
struct DoneSignal {
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    bool played = false;
};
} // namespace

bool PlayToneSync(const CSineTone& tone, std::string* err)
{
    const WAVEFORMATEX* f = tone.GetFormat();
    if (!f || !tone.GetData() || tone.GetDataSize() == 0) {
        if (err)
            *err = "no tone";
        return false;
    }
    WaveOutFormat fmt;
    fmt.channels = f->nChannels;
    fmt.rate = f->nSamplesPerSec;
    fmt.bits = f->wBitsPerSample;
    // Shared ownership keeps the signal alive for a callback that comes after this function has
    // returned.
    auto signal = std::make_shared<DoneSignal>();
    WaveOutError e;
    auto out = CWaveOut::Open(
        0, fmt,
        [signal](WaveHdr*, bool played) {
            std::lock_guard<std::mutex> g(signal->lock);
            signal->done = true;
            signal->played = played;
            signal->cv.notify_all();
        },
        e);
    if (!out) {
        if (err)
            *err = e.text;
        return false;
    }
    WaveHdr hdr;
    hdr.data = tone.GetData();
    hdr.length = tone.GetDataSize();
    if (!out->Write(&hdr, &e)) {
        out->Close(std::chrono::seconds(1));
        if (err)
            *err = e.text;
        return false;
    }
    // 22050 bytes at one byte per frame and 11025 frames a second give 2000 ms, so the wait below
    // lasts about 4 seconds at most.
    const auto length = std::chrono::milliseconds(1000ull * hdr.length / (fmt.FrameBytes() * fmt.rate));
    bool played = false;
    {
        std::unique_lock<std::mutex> g(signal->lock);
        // The done flag covers an end reported before the wait starts and a spurious wake-up; a
        // timeout counts as not played.
        signal->cv.wait_for(g, length + std::chrono::seconds(2), [&] { return signal->done; });
        played = signal->done && signal->played;
    }
    out->Close(std::chrono::seconds(1));
    if (!played && err)
        *err = "the tone was not played";
    return played;
}
