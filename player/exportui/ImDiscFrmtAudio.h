// Audio tracks onto one blank disc, track at once. The drive writes a session in one go, so
// AddTrack only checks that the track still fits (free sectors, 99 tracks) and queues it;
// WriteTracks writes the queue, polls the drive every 100 ms into the recording's progress
// report and cancels when that report says so. The track files are only read; a last
// partial sector is padded with zeros.
#pragma once
#include "DiscDrives.h"
#include "ImDiscFrmtAudioEvents.h"

#include <functional>
#include <string>
#include <vector>

class CImDiscRecorder;
class CMessError;

class CImDiscFrmtAudio {
public:
    static constexpr int kMaxTracks = 99;
    static constexpr int kPollMs = 100;

    explicit CImDiscFrmtAudio(CMessError* err);
    ~CImDiscFrmtAudio();
    CImDiscFrmtAudio(const CImDiscFrmtAudio&) = delete;
    CImDiscFrmtAudio& operator=(const CImDiscFrmtAudio&) = delete;

    bool Init(CImDiscRecorder* recorder, IBurnAEventHelper* events);
    // Starts a disc's track list; finalize false leaves the disc open for more sessions.
    bool Prepare(bool finalize);
    // 1 queued; 0 nothing to add to (not prepared, no file); -1 failed, with the codes of a
    // full disc (not enough space, track limit) before anything is written.
    int AddTrack(const std::string& file);
    // 1 written (the queue is empty again), 0 cancelled with no error, -1 failed.
    int WriteTracks();
    void ReleaseMedia();
    void Free();
    // 1 written only once, 0 not (or no drive), -1 the disc's type is unknown.
    int IsWriteOnceMedia();
    // The blank test: 0 with *blank set, or the code of no disc or one becoming ready.
    uint32_t MediaHeuristicallyBlank(bool* blank);

    size_t QueuedTracks() const { return m_queue.size(); }
    // How the writer waits between two polls (tests answer at once).
    void SetWait(std::function<void(int ms)> wait) { m_wait = std::move(wait); }

private:
    int Fail(const char* site, uint32_t code);
    int WaitForEnd(CImDiscFrmtAudioEvents& events);

    CMessError* m_err;
    hvk::platform::IDiscDrive* m_drive = nullptr;
    IBurnAEventHelper* m_events = nullptr;
    bool m_bPrepared = false;
    bool m_bFinalize = true;
    int64_t m_freeSectors = 0;
    int64_t m_queuedSectors = 0;
    std::vector<std::string> m_queue;
    std::function<void(int ms)> m_wait;
};
