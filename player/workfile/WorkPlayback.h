// What the work file calls of playback. Playback lives a layer above the work file and
// installs one IWorkPlayback at start-up; without it a work file has no workers and no engine.
#pragma once
#include <cstdint>
#include <memory>

class CWorkFile;

// One decode-ahead worker as the work file holds it.
struct IWorkChnl {
    virtual ~IWorkChnl() = default;
    virtual void Bind(CWorkFile* owner, uint32_t chnlBit) = 0;
    virtual uint32_t GetChnlBit() const = 0;
    // Asked to stop by PlayStopPost; never waits.
    virtual void RequestStop() = 0;
    // Pause drops the input not yet converted; the worker acknowledges it.
    virtual void SetPause(bool pause) = 0;
    // Stops the thread (waits for it) and closes the conversion.
    virtual void Close() = 0;
};

// The engine of one work file's plays.
struct IWorkPlayEngine {
    virtual ~IWorkPlayEngine() = default;
    // The work file closes: every thread of a play ends and the device closes.
    virtual void StopOnClose() = 0;
    // Size of the decoded-frame buffer of one video stream; 0 when it has none.
    virtual int InitVPlayBuf(int index) = 0;
};

struct IWorkPlayback {
    virtual ~IWorkPlayback() = default;
    virtual std::unique_ptr<IWorkChnl> CreateDecodeWorker() = 0;
    virtual std::unique_ptr<IWorkPlayEngine> CreateEngine(CWorkFile& wf) = 0;
};
void SetWorkPlayback(IWorkPlayback* playback);
IWorkPlayback* GetWorkPlayback();
