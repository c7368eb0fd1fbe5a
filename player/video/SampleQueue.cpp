/*
 * Hands media samples from a producer to a consumer thread and gives them their time stamps.
 * AddSample copies data into the queue while streaming is on; Take waits for a sample, removes it
 * and passes it through Stamp. The row of kSourceKinds chosen at construction decides the queue
 * limit, the handling of pauses and the way times are counted. The media type, queue, counter and
 * flags are guarded by m_lock, and m_cv wakes waiting consumers. StartStreaming must come before
 * the first sample, since earlier ones are dropped.
 */
#include "SampleQueue.h"

#include "FrameToImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using hvk::platform::BI_BITFIELDS;
using hvk::platform::BI_RGB;

// Indexed by kind number, so each row must stay at the position given in its first field. A limit
// of -1 means unlimited.
const SourceKind kSourceKinds[6] = {
    {0, "playback", SampleQueue::kDefaultLimit, false, true, StampMode::Seconds, MediaTimeMode::Counter},
    {1, "writer video", SampleQueue::kDefaultLimit, true, false, StampMode::Seconds, MediaTimeMode::Counter},
    {2, "writer audio", SampleQueue::kDefaultLimit, true, false, StampMode::Seconds, MediaTimeMode::AudioBytes},
    {3, "general", -1, false, false, StampMode::Seconds, MediaTimeMode::Zero},
    {4, "audio", SampleQueue::kDefaultLimit, false, false, StampMode::Seconds, MediaTimeMode::AudioBytes},
    {5, "decoder source", -1, false, true, StampMode::SampleNumber, MediaTimeMode::Counter},
};

namespace {

// A buffer that ends before the fourth byte reads as 0 instead of running past it.
uint32_t Le32(const std::vector<uint8_t>& b, size_t o)
{
    return b.size() < o + 4
        ? 0
        : uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24;
}

// Counts 4 bytes per pixel whatever the real depth: 640 by -480 gives 1228800. Cutting the width
// to 27 bits keeps the product inside 64 bits for any header.
uint64_t FourBytesFrame(const CBitmapInfo::Header& h)
{
    return uint64_t(uint32_t(h.biWidth) % (1u << 27)) * 4 * uint64_t(std::llabs(int64_t(h.biHeight)));
}

// 16-bit plain RGB counts as RGB555, while bit fields count as RGB565 without a look at the masks.
// Other codes become FourCC, with the code itself kept in the media type.
MediaSubtype SubtypeOf(const CBitmapInfo::Header& h)
{
    if (h.biCompression == BI_RGB)
        return h.biBitCount == 24 ? MediaSubtype::RGB24
            : h.biBitCount == 32  ? MediaSubtype::RGB32
            : h.biBitCount == 16  ? MediaSubtype::RGB555
                                  : MediaSubtype::Unknown;
    if (h.biCompression == BI_BITFIELDS)
        return MediaSubtype::RGB565;
    if (h.biCompression == kFourCcYuy2Code)
        return MediaSubtype::YUY2;
    return MediaSubtype::FourCC;
}

} // namespace

// A number outside the table falls back to row 3, "general".
SampleQueue::SampleQueue(int kind) : m_kind(kSourceKinds[kind >= 0 && kind < 6 ? kind : 3]) { }

void SampleQueue::SetSource(const BmiBytes& format, int fps)
{
    CMediaType mt;
    mt.major = MediaMajor::Video;
    mt.formatType = MediaFormat::VideoInfo;
    // Builds the video information block as zeros followed by the caller's bitmap info; a short
    // one is then padded to the full header size, which the size test in GetVideoFormat requires.
    mt.format.assign(kVideoInfoBmiOffset, 0);
    mt.format.insert(mt.format.end(), format.begin(), format.end());
    if (mt.format.size() < kVideoInfoSize)
        mt.format.resize(kVideoInfoSize, 0);
    if (fps > 0) {
        // The time per frame in 100 ns units, stored low byte first at offset 40: 25 fps gives
        // 400000, bytes 80 1A 06. The division truncates, so 30 fps gives 333333.
        const uint64_t avg = uint64_t(10000000 / fps);
        for (int b = 0; b < 8; ++b)
            mt.format[size_t(40 + b)] = uint8_t(avg >> (8 * b));
    }
    const CBitmapInfo::Header h = CBitmapInfo::Read(format);
    mt.subtype = SubtypeOf(h);
    mt.fourcc = h.biCompression;
    const bool plain
        = h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS || h.biCompression == kFourCcYuy2Code;
    mt.bTemporalCompression = !plain;
    // A plain format without a stored image size cannot promise a fixed sample size.
    mt.bFixedSizeSamples = plain && h.biSizeImage != 0;
    mt.lSampleSize = plain ? h.biSizeImage : 0;
    // The type is assembled before locking, so the lock is held just for the move.
    std::lock_guard<std::mutex> g(m_lock);
    m_mt = std::move(mt);
}

void SampleQueue::SetMediaType(const CMediaType& mt)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_mt = mt;
}

CMediaType SampleQueue::GetMediaType() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_mt;
}

std::optional<CBitmapInfo::Header> SampleQueue::GetVideoFormat() const
{
    const int k = m_kind.kind;
    if (k != 0 && k != 1 && k != 3)
        return std::nullopt;
    std::lock_guard<std::mutex> g(m_lock);
    if (m_mt.formatType != MediaFormat::VideoInfo || m_mt.format.size() < kVideoInfoSize)
        return std::nullopt;
    return hvk::platform::ReadBitmapInfoHeader(m_mt.format.data() + kVideoInfoBmiOffset);
}

uint64_t SampleQueue::GetBufferSize() const
{
    const CMediaType mt = GetMediaType();
    const int k = m_kind.kind;
    if (k == 2 || k == 4) {
        if (mt.formatType != MediaFormat::WaveFormatEx || mt.format.size() < 18)
            return 0;
        // A block size of 0 is raised to 1, since it is a divisor below.
        const uint64_t align = std::max<uint32_t>(1, mt.format[12] | mt.format[13] << 8);
        // A tenth of a second of audio, rounded up to whole blocks: 22050 bytes per second with
        // blocks of 2 gives 2205, then 2206. Kind 4 takes ten times that, 22060.
        const uint64_t tenth = uint64_t(Le32(mt.format, 8) * 0.1);
        const uint64_t size = (tenth + align - 1) / align * align;
        return k == 4 ? size * 10 : size;
    }
    size_t offset = kVideoInfoBmiOffset;
    if (mt.formatType == MediaFormat::VideoInfo2 || mt.formatType == MediaFormat::Mpeg2Video)
        offset = kVideoInfo2BmiOffset;
    else if (mt.formatType == MediaFormat::Unknown || mt.formatType == MediaFormat::WaveFormatEx)
        return 0;
    if (mt.format.size() < offset + 40)
        return 0;
    const CBitmapInfo::Header h = hvk::platform::ReadBitmapInfoHeader(mt.format.data() + offset);
    // Kinds 0 and 1 use the stored image size when there is one; otherwise the estimate of 4 bytes
    // per pixel applies.
    if ((k == 0 || k == 1) && h.biSizeImage)
        return h.biSizeImage;
    return FourBytesFrame(h);
}

// False is returned solely when a one-at-a-time source still holds a sample. Samples dropped
// because streaming is off, the data is empty or the queue is full return true, so true does not
// prove that a sample was queued.
bool SampleQueue::AddSample(const uint8_t* data, uint32_t size, double start, double end, bool sync)
{
    std::unique_lock<std::mutex> g(m_lock);
    if (!m_streaming)
        return true;
    if (m_kind.oneAtATime && !m_queue.empty())
        return false;
    if (!data || size == 0)
        return true;
    // The limit lets limit + 1 wait: the check comes before the new one is added.
    if (m_kind.queueLimit >= 0 && int(m_queue.size()) > m_kind.queueLimit)
        return true;
    VideoSample s;
    // Kept padded: the picture goes to the scaler as it is (CFrameToImage::Convert).
    s.data.assign(size_t(size) + CFrameToImage::kPadding, 0);
    std::memcpy(s.data.data(), data, size);
    s.bSyncPoint = sync;
    s.dStart = start;
    s.dEnd = end;
    m_queue.push_back(std::move(s));
    // Unlocked before notifying, so the woken consumer does not run straight into a held lock.
    g.unlock();
    m_cv.notify_one();
    return true;
}

int SampleQueue::GetQueueCount() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return int(m_queue.size());
}

bool SampleQueue::IsQueueBusy() const
{
    return GetQueueCount() > 0;
}

void SampleQueue::StartStreaming()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_queue.clear();
    m_counter = 0;
    m_streaming = true;
    // Clears a wake-up left from an earlier stop, which would otherwise end the first Take at
    // once.
    m_wake = false;
}

void SampleQueue::StopStreaming()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_streaming = false;
        m_queue.clear();
        m_counter = 0;
    }
    // Called outside the block above because Wake locks m_lock itself.
    Wake();
}

bool SampleQueue::IsStreaming() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_streaming;
}

void SampleQueue::SetPaused(bool paused)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_paused = paused;
}

void SampleQueue::Wake()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        // The flag remembers a wake-up that arrives while nobody waits; the next Take then returns
        // without waiting.
        m_wake = true;
    }
    m_cv.notify_all();
}

std::optional<VideoSample> SampleQueue::Take(std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> g(m_lock);
    // The writers' sources hold their samples while the graph is paused.
    auto ready = [this] { return m_wake || (!m_queue.empty() && !(m_kind.oneAtATime && m_paused)); };
    m_cv.wait_for(g, wait, ready);
    m_wake = false;
    // Tested again because a timeout or Wake also ends the wait. A sample that may be delivered is
    // still returned after a Wake.
    if (m_queue.empty() || (m_kind.oneAtATime && m_paused))
        return std::nullopt;
    VideoSample s = std::move(m_queue.front());
    m_queue.pop_front();
    // The lock is still held here, which protects the counter and media type that Stamp uses.
    return Stamp(std::move(s));
}

// Samples without an end time carry no time at all (every playback picture).
VideoSample SampleQueue::Stamp(VideoSample s)
{
    // Such a sample does not advance the counter either.
    if (s.dEnd == 0)
        return s;
    s.bHasTime = true;
    if (m_kind.stamp == StampMode::SampleNumber) {
        // Here dStart is a sample number, not a time: sample 7 spans 7 to 8.
        s.tStart = int64_t(s.dStart);
        s.tEnd = s.tStart + 1;
    } else {
        // Seconds become units of 100 ns: 1.5 gives 15000000.
        s.tStart = int64_t(s.dStart * 10000000.0);
        s.tEnd = int64_t(s.dEnd * 10000000.0);
    }
    s.bHasMediaTime = true;
    switch (m_kind.media) {
    case MediaTimeMode::Counter:
        // Each stamped sample takes one number: the first after StartStreaming spans 0 to 1, the
        // next 1 to 2.
        s.mStart = int64_t(m_counter);
        s.mEnd = int64_t(++m_counter);
        break;
    case MediaTimeMode::AudioBytes: {
        // Average bytes per second from the wave format turn times into byte positions: 176400 at
        // 0.5 s gives 88200. A format too short for the field gives rate 0 and both positions 0.
        const double rate = double(Le32(m_mt.format, 8));
        s.mStart = int64_t(rate * s.dStart);
        s.mEnd = int64_t(rate * s.dEnd);
        break;
    }
    default: s.mStart = s.mEnd = 0; break;
    }
    return s;
}
