/*
 * Init builds the resampler that later Resize calls run through, so it comes first; failures there
 * are recorded in the caller's error object.
 */
#include "ExpFrameResize.h"

#include "ErrDescr.h"
#include "ExpVideoFrameSteps.h"
#include "MessError.h"
#include "VideoResampler.h"

CExpFrameResize::CExpFrameResize(CMessError* err) : m_err(err) { }

CExpFrameResize::~CExpFrameResize() = default;

bool CExpFrameResize::Init(CReleaseModeDebug* log, BmiBytes* format, uint32_t width, uint32_t height)
{
    m_resampler = std::make_unique<VideoResampler>();
    ErPr_ERR_DESCR d;
    if (!m_resampler->InitVideoResampler(log, *format, width, height, 0, false, &d)) {
        m_err->SetFromDescr("F2KX7QW4ZT9NB3M", &d);
        return false;
    }
    // The format handed back comes from the resampler's own destination header, not from the
    // requested width and height.
    const CBitmapInfo::Header& h = m_resampler->GetDstHeader();
    *format = CBitmapInfo::Create(h.biCompression, h.biWidth, h.biHeight, h.biBitCount);
    return true;
}

bool CExpFrameResize::Resize(const uint8_t*& frame, uint32_t& size)
{
    CMediaSampleData* sample = nullptr;
    if (!CExpVideoFrameSteps(m_err).ResampleVideoFrame(m_resampler.get(), frame, size, &sample))
        return false;
    // Copy before Release: frame may point into the sample's memory, which must not be read
    // afterwards.
    if (sample) {
        m_out.assign(frame, frame + size);
        sample->Release();
        frame = m_out.data();
    }
    return true;
}
