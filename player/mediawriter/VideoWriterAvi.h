// The AVI writer of the exports: PCM audio stored as it comes (the master stream the video is
// timed against) and video frames stored in their own compression, over libavformat's "avi"
// muxer, which writes the AVI 1.0 index with its OpenDML one.
#pragma once
#include "VideoWriter.h"

class CVideoWriterAvi : public CVideoWriter {
public:
    CVideoWriterAvi(CMessError* err, int graphId) : CVideoWriter(err, graphId) { }
    ~CVideoWriterAvi() override;

    bool BuildGraph(const std::string& file, const WAVEFORMATEX* audio, const BmiBytes* video, uint32_t fps) override;
};
