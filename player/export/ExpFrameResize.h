// Decoded RGB24 pictures of one stream brought to the export's size limit: each scaled to fit
// the limit, keeping its aspect ratio, the rest black. Kept apart from the writer's headers,
// which know a sample record of their own.
#pragma once
#include "BmpInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

class CMessError;
class CReleaseModeDebug;
class VideoResampler;

class CExpFrameResize {
public:
    explicit CExpFrameResize(CMessError* err);
    ~CExpFrameResize();
    CExpFrameResize(const CExpFrameResize&) = delete;
    CExpFrameResize& operator=(const CExpFrameResize&) = delete;

    // format: the pictures' RGB24 format in, the limit's out. False with the error recorded.
    bool Init(CReleaseModeDebug* log, BmiBytes* format, uint32_t width, uint32_t height);
    // frame and size become the resized picture, valid until the next call.
    bool Resize(const uint8_t*& frame, uint32_t& size);

private:
    CMessError* m_err;
    std::unique_ptr<VideoResampler> m_resampler;
    std::vector<uint8_t> m_out;
};
