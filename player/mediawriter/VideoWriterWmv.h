// The Windows Media writer of the exports: a WMA file, or a WMV file with video, over
// libavformat's "asf" muxer. The profile names the streams: the audio stream's encoder (wave
// tag) and bit rate, the video stream's encoder (FOURCC), bit rate and key-frame spacing, and
// the language; the profile must hold a video stream exactly when a video format is given.
#pragma once
#include "VideoWriter.h"
#include "WmWriterProfile.h"

class CVideoWriterWmv : public CVideoWriter {
public:
    // The profile is the caller's and must outlive the writer.
    CVideoWriterWmv(CMessError* err, int graphId, const CWmWriterProfile* profile)
        : CVideoWriter(err, graphId), m_profile(profile)
    { }
    ~CVideoWriterWmv() override;

    bool BuildGraph(const std::string& file, const WAVEFORMATEX* audio, const BmiBytes* video, uint32_t fps) override;

private:
    const CWmWriterProfile* m_profile;
};
