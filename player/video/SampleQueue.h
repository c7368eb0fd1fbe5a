// The queue through which pictures (or audio buffers) are pushed from the program's threads to
// the thread that delivers them on. One class serves six kinds of source, each with its own
// queue limit and time stamps (kSourceKinds).
#pragma once
#include "BmpInfo.h"
#include "MediaType.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

enum class StampMode { None, Seconds, SampleNumber };
enum class MediaTimeMode { None, Counter, AudioBytes, Zero };

struct SourceKind {
    int kind;
    const char* usedBy;
    int queueLimit;  // pending samples beyond which new ones are dropped; -1 no limit
    bool oneAtATime; // a second pending sample is refused (the writer retries)
    bool retry;      // delivery failures are retried for a second, up to eight times
    StampMode stamp; // how start and end become sample times
    MediaTimeMode media;
};

// 0 playback, 1 and 2 the writers' video and audio input, 3 any media type, 4 audio with
// ten-fold buffers, 5 the source of a decoder.
extern const SourceKind kSourceKinds[6];

// One sample as delivered: data and, when it carries a time, its stamps (100-ns units, or
// sample numbers for kind 5) and media times.
struct VideoSample {
    std::vector<uint8_t> data; // the picture's bytes, then CFrameToImage::kPadding zero bytes
    bool bSyncPoint = false;
    double dStart = 0, dEnd = 0;
    bool bHasTime = false;
    int64_t tStart = 0, tEnd = 0;
    bool bHasMediaTime = false;
    int64_t mStart = 0, mEnd = 0;
};

class SampleQueue {
public:
    static constexpr int kDefaultLimit = 100;

    explicit SampleQueue(int kind);

    int GetKind() const { return m_kind.kind; }
    const SourceKind& Kind() const { return m_kind; }

    // The media type of pictures of the format (header and colour table).
    void SetSource(const BmiBytes& format, int fps);
    void SetMediaType(const CMediaType& mt);
    CMediaType GetMediaType() const;
    // The picture format for kinds 0, 1 and 3.
    std::optional<CBitmapInfo::Header> GetVideoFormat() const;
    // Bytes of one delivery buffer (0 when the type does not say).
    uint64_t GetBufferSize() const;

    // Queues a copy. True also when the sample was dropped; false only when a one-at-a-time
    // source already holds a sample.
    bool AddSample(const uint8_t* data, uint32_t size, double start, double end, bool sync);
    int GetQueueCount() const;
    bool IsQueueBusy() const;

    // The delivering thread's side: streaming starts and stops with an empty queue.
    void StartStreaming();
    void StopStreaming();
    bool IsStreaming() const;
    void SetPaused(bool paused);
    // The oldest sample with its stamps, waiting up to the time for one; none on time-out or
    // after Wake.
    std::optional<VideoSample> Take(std::chrono::milliseconds wait);
    void Wake();

private:
    VideoSample Stamp(VideoSample s);

    const SourceKind& m_kind;
    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<VideoSample> m_queue;
    bool m_streaming = false;
    bool m_paused = false;
    bool m_wake = false;
    uint64_t m_counter = 0; // numbers the delivered video samples
    CMediaType m_mt;
};
