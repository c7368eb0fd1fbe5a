// The two frame steps the video exports share: encoding one frame with the export's encoder
// (the FOURCC encoder, or the H.264 encoder after an optional pixel conversion; without either
// the frame passes through) and resizing one frame with a resampler. Failures are recorded in
// the error object with the step's site code and fail the export.
#pragma once
#include <cstdint>
#include <vector>

class CMessError;
class CPixConv;
class CVidMTEncH264;
class CVidVCMEnc;
class VideoResampler;
struct CMediaSampleData;

class CExpVideoFrameSteps {
public:
    explicit CExpVideoFrameSteps(CMessError* err) : m_err(err) { }

    // The encoders are the caller's; any may be null.
    void SetEncoders(CVidVCMEnc* vcm, CVidMTEncH264* h264, CPixConv* conv);

    // time in seconds from the start of the output. Outputs: the encoded data (valid until the
    // next frame), its size and key flag; size 0 when the encoder holds the frame back.
    bool EncodeVideoFrame(const uint8_t* bits, uint32_t size, bool key, double timeSec, const uint8_t** outData,
        uint32_t* outSize, bool* outKey);
    // Replaces frame and size by the resampler's output; sample receives the output frame,
    // which the caller releases. Nothing without a resampler or a frame.
    bool ResampleVideoFrame(
        VideoResampler* resampler, const uint8_t*& frame, uint32_t& size, CMediaSampleData** sample);

private:
    CMessError* m_err;
    CVidVCMEnc* m_vcm = nullptr;
    CVidMTEncH264* m_h264 = nullptr;
    CPixConv* m_conv = nullptr;
    std::vector<uint8_t> m_converted;
};
