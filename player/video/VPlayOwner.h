// What the play process of a stream uses of the stream's video output: decoding, the pause of
// the decoders and of the presenter, and showing a picture.
#pragma once
#include "VidFrame.h"

#include <cstdint>
#include <string>

struct IVPlayOwner {
    virtual ~IVPlayOwner() = default;
    virtual int StreamIndex() const = 0;
    virtual bool StartDecode(const structDecDelayPrm& prm, VidFrameCallback sink, void* ctx) = 0;
    virtual bool StopDecode() = 0;
    virtual bool DecodeFrame(const structVidFrame& block) = 0;
    virtual void SetPauseDec(bool pause) = 0;
    virtual void SetPauseGraph(bool pause) = 0;
    // The decoder has flushed after a pause request; true when there is no decoder.
    virtual bool IsDecPauseDone() const = 0;
    // False when the decoder's worker has ended or never ran: no flush will come.
    virtual bool IsDecoderAlive() const = 0;
    // data null: a black picture.
    virtual void ShowFrame(const uint8_t* data, uint32_t size, bool sync) = 0;
    // Nonzero: the stream may be inactive at times and says so in its picture.
    virtual int ActivityFlag() const = 0;
    virtual bool HasGraph() const = 0;
    virtual bool IsLayerTextOn() const = 0;
    virtual void SetLayerText(const std::string& text) = 0;
};
