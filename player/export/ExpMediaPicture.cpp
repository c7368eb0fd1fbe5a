/*
 * Builds the output picture in two stages. Setup pairs hosts with insets, tiles the remaining main
 * pictures, then adds conversion and resizing; the format each stage yields is kept in m_out for
 * the next. Make runs the pixels through the same order with the helpers that Setup created, so
 * Setup must have succeeded first. The blackout queries stand apart: they read spans borrowed from
 * the caller and do not change what Make returns.
 */
#include "ExpMediaPicture.h"

#include "ErrDescr.h"
#include "ErrTexts.h"
#include "ExpMosaicMix.h"
#include "ExpPiPMix.h"
#include "ExpVideoFrameSteps.h"
#include "MessError.h"
#include "PixConv.h"
#include "STLHelper.h"
#include "VidFrame.h"
#include "VideoResampler.h"

#include <algorithm>
#include <cstring>

namespace {

BmiBytes HeaderBytes(const CBitmapInfo::Header& h)
{
    // Just the fixed 40-byte header is kept; a colour table or codec data after it is not carried
    // over.
    BmiBytes b(40);
    std::memcpy(b.data(), &h, 40);
    return b;
}

} // namespace

CExpMediaPicture::CExpMediaPicture(CMessError* err) : m_err(err) { }

CExpMediaPicture::~CExpMediaPicture() = default;

bool CExpMediaPicture::Setup(const Prm& prm)
{
    const size_t n = prm.formats.size();
    m_insetOf.assign(n, -1);
    m_isInset.assign(n, false);
    m_pip.clear();
    m_pip.resize(n);
    // The spans are borrowed, not copied, so they must stay alive as long as the blackout queries
    // are used.
    m_blackSpans = prm.black;
    std::vector<BmiBytes> mains;
    if (!SetupInsets(prm, mains))
        return false;
    if (m_mains.size() >= 2) {
        m_mosaic = std::make_unique<CExpMosaicMix>(m_err);
        if (!m_mosaic->Init(int(m_mains.size()))) {
            m_err->SetError("NV83CR935ULVW44", 87, "The video streams cannot be combined.");
            return false;
        }
        if (!m_mosaic->Setup(mains)) {
            m_err->AddPoint("MSK2R35FHX8XKSD");
            return false;
        }
        m_out = m_mosaic->GetOutFormat();
    } else if (!mains.empty()) {
        m_out = mains[0];
    }
    return SetupFinish(prm);
}

// A host takes the first stream its entry names that is neither itself, nor a host, nor
// already shown elsewhere; the inset is then no main picture.
bool CExpMediaPicture::SetupInsets(const Prm& prm, std::vector<BmiBytes>& mains)
{
    const int n = int(prm.formats.size());
    std::vector<bool> host(size_t(n), false);
    // Hosts are settled in ordinal order, so the lower ordinal wins. With three streams and
    // insetOf {1, 0, -1}, stream 0 takes 1; stream 1 is then an inset and may not host, which
    // leaves 0 and 2 as mains.
    for (int h = 0; h < n && size_t(h) < prm.insetOf.size(); ++h) {
        const int i = prm.insetOf[size_t(h)];
        if (i < 0 || i >= n || i == h || m_isInset[size_t(h)] || host[size_t(i)] || m_isInset[size_t(i)])
            continue;
        auto pip = std::make_unique<CExpPiPMix>(m_err);
        if (!pip->Init(prm.pipPos, prm.pipSize)) {
            m_err->SetError("9FXZQFPXZ3UHMB5", 0x80004005, "The picture-in-picture mixer cannot be made.");
            return false;
        }
        if (!pip->Setup(prm.formats[size_t(h)], prm.formats[size_t(i)])) {
            m_err->AddPoint("B4KY8Y7E97TAHQB");
            return false;
        }
        m_pip[size_t(h)] = std::move(pip);
        m_insetOf[size_t(h)] = i;
        m_isInset[size_t(i)] = true;
        host[size_t(h)] = true;
    }
    m_mains.clear();
    for (int k = 0; k < n; ++k) {
        if (m_isInset[size_t(k)])
            continue;
        m_mains.push_back(k);
        // A host enters the mosaic as its mixed picture, so the mixer's format replaces the
        // stream's own.
        mains.push_back(m_pip[size_t(k)] ? m_pip[size_t(k)]->GetOutFormat() : prm.formats[size_t(k)]);
    }
    return true;
}

// RGB24 for an encoder or the resampler, then the size limit, then the black picture.
bool CExpMediaPicture::SetupFinish(const Prm& prm)
{
    const bool limited = prm.limitW && prm.limitH;
    CBitmapInfo::Header h = CBitmapInfo::Read(m_out);
    // The H.264 encoder takes the decoder's I420 planes as they are.
    const bool planar = h.biCompression == kFourCC_I420 && !limited;
    // With a size limit even I420 goes through the converter, because planar is false then.
    if ((prm.toRgb24 || limited) && !planar && CBitmapInfo::GetPixFmt(&h) != PIXFMT_RGB24) {
        m_toRgb24 = std::make_unique<CPixConv>();
        BmiBytes conv;
        if (!m_toRgb24->InitToRgb24(&h, &conv)) {
            m_err->SetError("WKVN9QCB07NLS2A", 13, "The picture cannot be converted for the encoder.",
                BinToHexText(m_out.data(), int64_t(m_out.size())));
            return false;
        }
        m_rgb24.resize(size_t(m_toRgb24->GetDstSize()));
        m_out = conv;
    }
    if (limited) {
        m_resampler = std::make_unique<VideoResampler>();
        ErPr_ERR_DESCR d;
        if (!m_resampler->InitVideoResampler(nullptr, m_out, prm.limitW, prm.limitH, 0, false, &d)) {
            m_err->SetFromDescr("40O2Z6YKUJZWVRX", &d);
            return false;
        }
        m_out = HeaderBytes(m_resampler->GetDstHeader());
    }
    h = CBitmapInfo::Read(m_out);
    // Sized from m_out as it stands after conversion and resizing.
    m_black.assign(size_t(CBitmapInfo::GetImageSize(&h)), 0);
    return true;
}

int CExpMediaPicture::MainCount() const
{
    return int(m_mains.size());
}

// Frames and sizes are indexed by stream ordinal, not by main picture. The result points at a
// caller's frame or at a buffer that the next call may overwrite; true with a null picture means
// there is nothing to show.
bool CExpMediaPicture::Make(
    const std::vector<const uint8_t*>& frames, const std::vector<uint32_t>& sizes, const uint8_t** out, uint32_t* size)
{
    *out = nullptr, *size = 0;
    if (m_mains.empty())
        return true;
    std::vector<const uint8_t*> mains;
    for (int k : m_mains) {
        const uint8_t* f = frames[size_t(k)];
        if (CExpPiPMix* pip = m_pip[size_t(k)].get()) {
            pip->Mix(f, frames[size_t(m_insetOf[size_t(k)])]);
            f = pip->GetPixels();
        }
        mains.push_back(f);
    }
    const uint8_t* pic = mains[0];
    // An unmixed frame keeps its reader's size, a mixed one takes the mixer's; a mosaic replaces
    // both below.
    uint32_t n = m_pip[size_t(m_mains[0])] ? m_pip[size_t(m_mains[0])]->GetImageSize() : sizes[size_t(m_mains[0])];
    if (m_mosaic) {
        m_mosaic->Compose(mains);
        pic = m_mosaic->GetPixels(), n = m_mosaic->GetImageSize();
    }
    if (pic && m_toRgb24) {
        m_toRgb24->Convert(pic, m_rgb24.data());
        pic = m_rgb24.data(), n = uint32_t(m_rgb24.size());
    }
    if (pic && m_resampler) {
        CExpVideoFrameSteps steps(m_err);
        CMediaSampleData* sample = nullptr;
        if (!steps.ResampleVideoFrame(m_resampler.get(), pic, n, &sample))
            return false;
        // Copied before Release, so the returned picture does not depend on the sample's lifetime.
        m_resized.assign(pic, pic + n);
        sample->Release();
        pic = m_resized.data();
    }
    *out = pic, *size = pic ? n : 0;
    return true;
}

// Spans are half open: start 2 with length 3 covers 2.0 but not 5.0. Lengths of zero or less cover
// nothing, and entries without a partner in the other list are ignored.
bool CExpMediaPicture::InBlackout(double sec) const
{
    if (!m_blackSpans)
        return false;
    for (size_t j = 0; j < m_blackSpans->start.size() && j < m_blackSpans->length.size(); ++j)
        if (m_blackSpans->length[j] > 0 && sec >= m_blackSpans->start[j]
            && sec < m_blackSpans->start[j] + m_blackSpans->length[j])
            return true;
    return false;
}

// Takes the largest end, so the spans need not be sorted: 10 + 2 and 3 + 4 give 12.
double CExpMediaPicture::BlackoutEnd() const
{
    double end = 0;
    if (m_blackSpans)
        for (size_t j = 0; j < m_blackSpans->start.size() && j < m_blackSpans->length.size(); ++j)
            if (m_blackSpans->length[j] > 0)
                end = std::max(end, m_blackSpans->start[j] + m_blackSpans->length[j]);
    return end;
}
