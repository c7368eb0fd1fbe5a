// MFWriter: one MP4 file (and, optionally, a numbered series of part files cut at clean video
// points) with at most one AAC audio stream, encoded from PCM, and one H.264 video stream,
// encoded from frames or passed through as access units. Streams are muxed by libavformat's
// mp4 muxer, audio first; a file appears under its name only once finalised.
//
// Samples may be written from two threads (one audio, one video); everything else expects
// one thread at a time.
#pragma once
#include "AudioConverterMF.h"
#include "MFWriterOut.h"
#include "Mp4SinkWriter.h"
#include "VideoConverterMF.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CReleaseModeDebug;
struct ErPr_ERR_DESCR;

class MFWriter {
public:
    explicit MFWriter(CReleaseModeDebug* sink = nullptr);
    virtual ~MFWriter();
    MFWriter(const MFWriter&) = delete;
    MFWriter& operator=(const MFWriter&) = delete;

    bool InitMFWriter(const CMFWriterOut& out, ErPr_ERR_DESCR* d);
    bool WriteAudioData(const uint8_t* pcm, uint32_t length, int64_t sourcePos, ErPr_ERR_DESCR* d);
    // One uncompressed frame to encode.
    bool WriteVideoData(const uint8_t* frame, uint32_t length, int64_t time, int64_t sourcePos, ErPr_ERR_DESCR* d);
    // One H.264 access unit (Annex B) written as it is.
    bool WriteVideoData(const uint8_t* unit, uint32_t length, int64_t time, int64_t duration, bool key,
        int64_t sourcePos, ErPr_ERR_DESCR* d);
    bool Finalize(ErPr_ERR_DESCR* d);
    void Free();

    // The name of part file n ("<prefix>_000001.mp4" for the first).
    static std::string PartFileName(const std::string& prefix, uint32_t part);

    int AudioSamples() const { return m_audioSamples; }
    int VideoSamples() const { return m_videoSamples; }
    int VideoKeyFrames() const { return m_videoKeys; }
    uint32_t PartNumber() const { return m_partNumber; }
    const VideoConverterMF& VideoConverter() const { return m_videoConv; }

private:
    enum class Kind { Audio, Video };

    std::unique_ptr<CMp4SinkWriter> CreateSinkWriter(const std::string& name, ErPr_ERR_DESCR* d);
    bool StartNextPart(ErPr_ERR_DESCR* d);
    bool FinishPart(ErPr_ERR_DESCR* d);
    void NoteSourcePos(int64_t pos);
    bool WriteConvertedOutput(Kind kind, ErPr_ERR_DESCR* d);
    bool WriteSample(Kind kind, const CMFSample& sample, ErPr_ERR_DESCR* d);
    void LogSample(Kind kind, const CMFSample& sample);
    bool PrepareAudioType(ErPr_ERR_DESCR* d);
    bool PrepareVideoType(ErPr_ERR_DESCR* d);
    bool HasPcmAudio() const;
    void DiscardOutputs();
    // A failed write: the outputs are removed and Finalize reports the failure.
    void Abandon();

    std::unique_ptr<CMp4SinkWriter> m_fileWriter;
    std::unique_ptr<CMp4SinkWriter> m_partWriter;
    CMFMediaType m_audioType;
    CMFMediaType m_videoType;
    CMFWriterOut m_out;
    bool m_started = false;
    AudioConverterMF m_audioConv;
    VideoConverterMF m_videoConv;
    int m_audioIndex = -1;
    int m_videoIndex = -1;
    std::mutex m_writeLock;
    int64_t m_lastSourcePos = 0;
    int64_t m_firstSourcePos = 0;
    bool m_initialised = false;
    bool m_failed = false;
    int m_audioSamples = 0;
    int m_videoSamples = 0;
    int m_videoKeys = 0;
    int m_videoNonKeys = 0;
    int64_t m_lastAudioEnd = -1;
    int64_t m_lastVideoTime = -1;
    uint32_t m_partNumber = 0;
    int64_t m_partStart = 0;
    bool m_audioInPart = false;
    bool m_videoInPart = false;
    CReleaseModeDebug* m_sink;
};

// The parameter sets at the head of an Annex B access unit: offset of the first and length up
// to the first unit of another kind; 1 when both an SPS and a PPS lead the unit, else 0.
int FindH264SeqHeader(const uint8_t* data, uint32_t length, uint32_t* offset, uint32_t* seqLength);
