// The common base of the exports' AVI and Windows Media writers: one output file made by a
// libavformat muxer, with one audio stream and, for video files, one video stream. A stream
// either stores what it is given (PCM audio, frames in the stream's own compression) or
// encodes it (FFmpeg's encoders for Windows Media). Build, start, feed, stop: stopping
// flushes the encoders and writes the file's index and trailer, so no queued sample is lost.
//
// Every put is synchronous: a taken block is in the muxer when the call returns. Failures are
// recorded in the writer's error object with a site code of their own.
#pragma once
#include "BmpInfo.h"
#include "WFmtUtil.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMessError;
class CReleaseModeDebug;
struct AVFormatContext;
struct AVStream;

class CVideoWriter {
public:
    CVideoWriter(CMessError* err, int graphId);
    virtual ~CVideoWriter();
    CVideoWriter(const CVideoWriter&) = delete;
    CVideoWriter& operator=(const CVideoWriter&) = delete;

    void SetLog(CReleaseModeDebug* log) { m_log = log; }
    // The name the error texts give the file (its own path unless set): the user's name of a
    // file that is written under a work name.
    void SetShownName(std::string name) { m_shownName = std::move(name); }
    // video none: an audio-only file. fps: frames per second of the video stream.
    virtual bool BuildGraph(const std::string& file, const WAVEFORMATEX* audio, const BmiBytes* video, uint32_t fps);
    // Opens the file and writes its header.
    bool StartGraph();
    // Flushes the encoders, writes the trailer and closes the file; true when it is complete.
    bool StopGraph();

    // 0 without an audio stream; 1 when the block was taken, -1 when it failed or the writer
    // is not running (recorded). Times in seconds from the file's start.
    int PutAudioData(const uint8_t* data, uint32_t n, double start, double end);
    // The same for one video frame; key: the frame is a sync point.
    int PutVideoFrame(const uint8_t* data, uint32_t n, double start, double end, bool key);

    bool IsBuilt() const { return m_built; }
    bool IsRunning() const { return m_running; }
    bool HasVideo() const { return m_video != nullptr; }
    // Frames and audio blocks the muxer took.
    int VideoFrames() const { return m_videoFrames; }
    int AudioBlocks() const { return m_audioBlocks; }

protected:
    struct Stream;
    // The muxer for the file ("avi", "asf"); false recorded.
    bool OpenMuxer(const char* format, const std::string& file, const char* site);
    // PCM stored as it comes.
    bool AddPcmAudio(const WAVEFORMATEX& wfx, const char* site);
    // Encoded by the encoder of that wave tag at the bit rate (16-bit PCM in).
    bool AddEncodedAudio(uint32_t waveTag, const WAVEFORMATEX& wfx, uint32_t bitRate, const char* site);
    // Frames stored in the format's own compression (BI_RGB: uncompressed bottom-up rows).
    bool AddStoredVideo(const BmiBytes& bmi, uint32_t fps, const char* site);
    // Uncompressed bottom-up RGB frames encoded by the encoder of that FOURCC.
    bool AddEncodedVideo(
        uint32_t fourcc, const BmiBytes& bmi, uint32_t fps, uint32_t bitRate, int gopFrames, const char* site);
    // Stream metadata (language) and the muxer's options (ASF preroll).
    void SetAudioLanguage(const std::string& iso639);
    void SetMuxOption(const char* key, const std::string& value);
    void ReleaseFilters();
    void MarkBuilt() { m_built = true; }
    void Prot(const std::string& text) const;
    bool Fail(const char* site, int avCode, const char* what);
    CMessError* Err() const { return m_err; }

private:
    bool WritePacket(Stream& s, struct AVPacket* pkt);
    bool EncodeAudio(const uint8_t* data, uint32_t n);
    bool EncodeVideo(const uint8_t* data, uint32_t n, int64_t pts);
    bool Drain(Stream& s, bool flush);

    CMessError* m_err;
    int m_id;
    CReleaseModeDebug* m_log = nullptr;
    AVFormatContext* m_fmt = nullptr;
    std::unique_ptr<Stream> m_audio, m_video;
    std::string m_file, m_shownName;
    std::vector<std::pair<std::string, std::string>> m_muxOptions;
    bool m_built = false, m_running = false, m_headerWritten = false;
    int m_videoFrames = 0, m_audioBlocks = 0;
    int64_t m_lastVideoPts = -1;
};
