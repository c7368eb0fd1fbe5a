// Brings the RGB24 frames of one video stream to a fixed frame size: each frame is scaled
// (bilinear, weights in sixteenths) to fit the destination keeping its aspect ratio, centred,
// and the rest is filled with black. Output frames are bottom-up RGB24 samples of the
// destination size from the resampler's own pool. A frame-rate stage can repeat or drop
// frames toward a target rate; with rate 0 every frame gives exactly one output frame.
//
// Used by one thread: SubmitFrame, then GetFrame until it yields none.
#pragma once
#include "BmpInfo.h"
#include "MediaSampleData.h"

#include <cstdint>
#include <vector>

class CReleaseModeDebug;
struct ErPr_ERR_DESCR;
class CListItemsAllocator;

class VideoResampler {
public:
    VideoResampler();
    virtual ~VideoResampler();
    VideoResampler(const VideoResampler&) = delete;
    VideoResampler& operator=(const VideoResampler&) = delete;

    // The source must be RGB24 (bottom-up, or top-down with a negative height) with a non-zero
    // image; the destination sizes non-zero. Failures: code 87.
    bool InitVideoResampler(CReleaseModeDebug* sink, const BmiBytes& src, uint32_t dstWidth, uint32_t dstHeight,
        uint32_t rate, bool grow, ErPr_ERR_DESCR* d);
    // One source frame of exactly the source image size; time in 100-ns units.
    bool SubmitFrame(const uint8_t* frame, uint32_t size, int64_t time, ErPr_ERR_DESCR* d);
    // The next output frame or null; the caller releases a frame it receives.
    bool GetFrame(CMediaSampleData** out, ErPr_ERR_DESCR* d);
    void Reset();

    const CBitmapInfo::Header& GetDstHeader() const { return m_dst; }
    const CBitmapInfo::Header& GetFitHeader() const { return m_fit; }
    int GetOffsetX() const { return m_offX; }
    int GetOffsetY() const { return m_offY; }

    // One bilinear scaling of a bottom-up 24-bit image (strides in bytes).
    static void Scale(const uint8_t* src, int srcW, int srcH, int srcStride, bool srcTopDown, uint8_t* dst, int dstW,
        int dstH, int dstStride);

private:
    void FillSample(const uint8_t* frame, CMediaSampleData* s);
    uint32_t OutputsFor(int64_t time);

    CReleaseModeDebug* m_sink;
    bool m_ready = false;
    CBitmapInfo::Header m_src {};
    CBitmapInfo::Header m_dst {};
    CBitmapInfo::Header m_fit {};
    int m_offX = 0, m_offY = 0;
    uint32_t m_rate = 0;
    bool m_grow = false;
    int m_srcStride = 0, m_fitStride = 0, m_dstStride = 0;
    std::vector<uint8_t> m_scaled;
    CListItemsAllocator* m_pool = nullptr;
    CMediaSampleData* m_current = nullptr;
    int64_t m_firstTime = -1;
    int64_t m_lastTime = 0;
    int64_t m_timeStep = 0;
    int64_t m_halfPeriod = 0;
    uint32_t m_submitted = 0;
    uint32_t m_handedOut = 0;
    uint32_t m_slots = 0; // output frames scheduled since the first frame
    uint32_t m_remaining = 0;
};
