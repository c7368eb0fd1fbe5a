/*
 * Carries one frame through an encoder or a resampler and hands back pointers to the result
 * instead of copies. The encoders are borrowed and set beforehand, and the only buffer kept here
 * is the one for converted pixels. A failing step adds its own code to the shared error object and
 * returns false.
 */
#include "ExpVideoFrameSteps.h"

#include "PixConv.h"
#include "VidMTEncH264.h"
#include "VidVCMEnc.h"
#include "VideoResampler.h"

#include "ErrDescr.h"
#include "MessError.h"

#include <cmath>

void CExpVideoFrameSteps::SetEncoders(CVidVCMEnc* vcm, CVidMTEncH264* h264, CPixConv* conv)
{
    m_vcm = vcm;
    m_h264 = h264;
    m_conv = conv;
}

bool CExpVideoFrameSteps::EncodeVideoFrame(const uint8_t* bits, uint32_t size, bool key, double timeSec,
    const uint8_t** outData, uint32_t* outSize, bool* outKey)
{
    if (!m_vcm && !m_h264) {
        *outData = bits;
        *outSize = size;
        *outKey = key;
        return true;
    }
    *outData = nullptr;
    *outSize = 0;
    *outKey = false;
    // The encoders take the time in units of 100 ns: 0.04 s becomes 400000.
    const int64_t time = std::llround(timeSec * 1e7);
    // The FOURCC encoder wins when both are set, and it gets the frame without the pixel
    // conversion.
    if (m_vcm) {
        if (!m_vcm->EncodeFrame(bits, size, time, outData, outSize, outKey)) {
            m_err->AddPoint("XTN4X8JMN1HPTGR");
            return false;
        }
        return true;
    }
    const uint8_t* frame = bits;
    size_t frameSize = size;
    if (m_conv) {
        m_converted.resize(size_t(m_conv->GetDstSize()));
        m_conv->Convert(bits, m_converted.data());
        frame = m_converted.data();
        frameSize = m_converted.size();
    }
    if (!m_h264->PutFrame(frame, frameSize, time)) {
        m_err->AddPoint("34MFP66OX69BB07");
        return false;
    }
    if (!m_h264->GetSample(outData, outSize, outKey, nullptr)) {
        m_err->AddPoint("X227DV3PMSJTF5U");
        return false;
    }
    return true;
}

bool CExpVideoFrameSteps::ResampleVideoFrame(
    VideoResampler* resampler, const uint8_t*& frame, uint32_t& size, CMediaSampleData** sample)
{
    *sample = nullptr;
    if (!resampler || !frame)
        return true;
    ErPr_ERR_DESCR d;
    if (!resampler->SubmitFrame(frame, size, 0, &d)) {
        m_err->SetFromDescr("9YLKMQR6I0467AA", &d);
        return false;
    }
    if (!resampler->GetFrame(sample, &d)) {
        m_err->SetFromDescr("EH8HIQY28MHS0U7", &d);
        return false;
    }
    // Accepting a frame without giving one back counts as a failure, since the caller needs a
    // picture to go on with.
    if (!*sample) {
        m_err->SetError("JUF3T0I8LFLQK5L", 13);
        return false;
    }
    // frame now points into the sample, so the caller may release the sample only after its last
    // use of frame.
    frame = (*sample)->bytes;
    size = (*sample)->size;
    return true;
}
