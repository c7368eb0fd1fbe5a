// Wave output of blocks of samples. The caller owns its records; it writes
// them one by one, and each one comes back exactly once through the done callback: when the
// device has played it, or when a reset or close throws it away. Every backend shares one
// writer core (the thread that feeds the device and fires the callbacks); a backend is only
// the device calls behind IWaveSink.
//
// Backends: ALSA (the normal case), a null device and a WAV-file device. HVK_WAVE_OUT=null or
// HVK_WAVE_OUT=file:PATH picks the last two; both keep a device clock in real time, run
// HVK_WAVE_PACE=N times faster (0: a record counts as played as soon as it is written).
//
// Wakes of the writer: a write wakes it only while the device could run short before it comes
// by on its own (less than two periods queued and not played). A device that plays at once
// cannot run short: a write wakes its writer when it rests (nothing was queued for a while) or
// once a batch of periods has been queued since it came by; between batches it comes by
// within half a period. Either way every record comes back, in order, exactly once.
//
// Threads: Open, Write, Reset, Pause, Restart, Close and the position calls may be used from
// any thread, one at a time per device (the engine serialises them). The done callback runs
// on the writer thread and must not call back into the device.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hvk::platform {

// The PCM layout a device plays: interleaved, 8-bit unsigned or 16-bit signed little-endian.
struct WaveOutFormat {
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;

    uint32_t FrameBytes() const { return static_cast<uint32_t>(channels) * (bits / 8u); }
    bool IsPlayable() const { return (bits == 8 || bits == 16) && channels >= 1 && channels <= 8 && rate >= 1000; }
};

// One caller-owned record: the data stays the caller's and must live until the record is
// returned. length is in bytes and is cut down to whole frames.
struct WaveHdr {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    void* user = nullptr;
};

// played is false for records thrown away by a reset or close.
using WaveOutDone = std::function<void(WaveHdr* hdr, bool played)>;

enum class WaveOutErrKind {
    None,
    Busy,      // the device is used by another program
    Alsa,      // code is an ALSA error (negative errno)
    System,    // code is a Win32 code (files)
    BadFormat, // the device does not take the format
    Unusable,  // an earlier operation timed out: the device is abandoned
    Closed,    // the device is not open
};

struct WaveOutError {
    WaveOutErrKind kind = WaveOutErrKind::None;
    int code = 0;
    std::string text; // the library's text, with the device or file named

    bool IsError() const { return kind != WaveOutErrKind::None; }
    void Set(WaveOutErrKind k, int c, std::string t)
    {
        kind = k;
        code = c;
        text = std::move(t);
    }
};

// The device calls of one backend. Everything but Wake runs on the writer thread only.
class IWaveSink {
public:
    virtual ~IWaveSink() = default;
    // Opens the device for the format; the buffer the device keeps is returned in frames.
    virtual bool Open(const WaveOutFormat& fmt, uint32_t& bufferFrames, WaveOutError& err) = 0;
    // Frames taken (possibly fewer than offered, 0 when full), or a negative ALSA-style error.
    virtual long WriteFrames(const uint8_t* data, uint32_t frames) = 0;
    // Frames written but not played yet.
    virtual int64_t DelayFrames() = 0;
    // Waits until the time passes or Wake is called; with forRoom also until the device can
    // take data.
    virtual void Wait(std::chrono::milliseconds most, bool forRoom) = 0;
    // Ends a Wait early; any thread.
    virtual void Wake() = 0;
    // Throws away what the device holds and makes it ready again.
    virtual void Drop() = 0;
    // Holds or resumes the device clock; false when the device cannot pause.
    virtual bool Pause(bool on) = 0;
    // Handles an error that WriteFrames returned (underrun: prepare); false when the device is
    // lost.
    virtual bool Recover(int err) = 0;
    virtual void Close() = 0;
    // Milliseconds of the clock the play's checks measure waits by (see WaveOutTicks); a
    // device of a test may keep its own. Any thread.
    virtual uint64_t Ticks();
    // The device plays whatever it takes at once (an unpaced clock): it never runs short in
    // time, so the writer is woken for a batch of records rather than for each. Fixed for the
    // life of the sink.
    virtual bool PlaysAtOnce() const { return false; }
};

class CWaveOut {
public:
    // Opens device deviceId of the output list (see WaveOutDevices), or the backend that
    // HVK_WAVE_OUT names.
    static std::unique_ptr<CWaveOut> Open(
        unsigned deviceId, const WaveOutFormat& fmt, WaveOutDone done, WaveOutError& err);
    // Opens a given backend (tests, tools).
    static std::unique_ptr<CWaveOut> OpenSink(
        std::unique_ptr<IWaveSink> sink, const WaveOutFormat& fmt, WaveOutDone done, WaveOutError& err);
    // Closes with a one-second limit when the owner did not close.
    ~CWaveOut();
    CWaveOut(const CWaveOut&) = delete;
    CWaveOut& operator=(const CWaveOut&) = delete;

    // Queues a record; false (record not taken) when the device is closed or unusable.
    bool Write(WaveHdr* hdr, WaveOutError* err = nullptr);
    // Called on the writer thread once the records that one pass of the writer found played
    // have all been through the done callback (not for a pass that found none), so that the
    // owner can hand on what they brought once for them all. Any thread.
    void SetBatchDone(std::function<void()> batchDone);
    // Throws every queued record away (each returned once, not played) and waits until that
    // is done; the device stays open. False when the writer did not answer within the limit:
    // the device is then unusable.
    bool Reset(std::chrono::milliseconds limit, WaveOutError* err = nullptr);
    // Holds and resumes the device. A device that cannot pause stops being fed instead.
    bool Pause(std::chrono::milliseconds limit, WaveOutError* err = nullptr);
    bool Restart(std::chrono::milliseconds limit, WaveOutError* err = nullptr);
    // Reset, end of the writer within the limit, close of the device. A writer that does not
    // end in time is left running on its own: the device is marked unusable, everything it
    // may touch stays alive, and it starts no further done callback.
    bool Close(std::chrono::milliseconds limit, WaveOutError* err = nullptr);

    // Frames played since the open or the last reset.
    uint64_t GetPosition() const;
    // Records written and not yet returned.
    uint32_t QueuedRecords() const;
    // The device's clock in milliseconds (IWaveSink::Ticks).
    uint64_t Ticks() const;
    bool IsUsable() const;
    const WaveOutFormat& GetFormat() const { return m_fmt; }

    struct Shared;

private:
    CWaveOut(std::shared_ptr<Shared> s, const WaveOutFormat& fmt) : m_s(std::move(s)), m_fmt(fmt) { }
    bool Command(int cmd, std::chrono::milliseconds limit, WaveOutError* err);

    std::shared_ptr<Shared> m_s;
    WaveOutFormat m_fmt;
};

// Backends.
std::unique_ptr<IWaveSink> MakeWaveSinkAlsa(const std::string& pcmName);
// pace: the clock runs pace times faster than real time; 0 plays each write at once.
std::unique_ptr<IWaveSink> MakeWaveSinkNull(double pace);
// The WAV file gets what the clock has played; a reopen with the same format appends.
std::unique_ptr<IWaveSink> MakeWaveSinkFile(const std::string& path, double pace);
// HVK_WAVE_PACE, 1 when unset or not a number of 0 or more.
double WaveOutPaceFromEnv();

// One output PCM of the system, in the order the device ids follow.
struct WaveOutPcmDev {
    std::string pcm;      // the ALSA name ("default", "sysdefault:CARD=PCH", ...)
    std::string desc;     // the description, its lines joined by ", "; empty when it has none
    int card = -1;        // the card it belongs to, -1 for none
    std::string cardName; // the card's name (at most 31 characters)
    int mixer = -1;       // the mixer that goes with it (MixerAlsa.h), -1 for none
};

// The output PCMs: "default" first when the system has it, then every playback hint. The
// list is taken once and kept, so device ids stay put for the whole run;
// WaveOutRefreshDevices takes it again.
std::vector<WaveOutPcmDev> WaveOutDevices();
std::vector<WaveOutPcmDev> WaveOutRefreshDevices();
// The capture PCMs, taken afresh on each call.
std::vector<WaveOutPcmDev> WaveInDevices();
// The PCM name of a device id, empty when there is none.
std::string WaveOutPcmName(unsigned deviceId);

// True when the device takes the format (a non-blocking open, tested, closed again). Device
// id 0 is the default device where the system has one.
bool WaveOutQueryFormat(unsigned deviceId, const WaveOutFormat& fmt);
bool WaveOutQueryFormatPcm(const std::string& pcmName, const WaveOutFormat& fmt, WaveOutError* err = nullptr);

// Milliseconds of a steady clock, for first-write and underrun ticks.
uint64_t WaveOutTicks();

// ALSA writes its own complaints to stderr; the layers silence that once per process.
void AlsaQuietErrors();

} // namespace hvk::platform
