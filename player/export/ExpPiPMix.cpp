/*
 * Shrinks one video picture and draws it with its border over another, keeping the result in a
 * pixel buffer that callers read. Init stores the corner and size and clears earlier state, so it
 * comes before Setup, which derives the rectangles, the resampler and the output format from the
 * two stream formats. Mix then runs once per pair of pictures and reuses the same buffer. Free
 * drops the formats and buffers but keeps the chosen corner and size.
 */
#include "ExpPiPMix.h"

#include "ExpRmd.h"

#include "ErrDescr.h"
#include "ErrTexts.h"
#include "MessError.h"
#include "STLHelper.h"

#include <cstdlib>

// m_ownErr is declared before m_err and so is initialised first; m_err relies on that when it
// takes the pointer of the private error object.
CExpPiPMix::CExpPiPMix(CMessError* err)
    : m_ownErr(err ? nullptr : std::make_unique<CMessError>()),
      m_err(err ? err : m_ownErr.get()),
      m_sink(std::make_unique<CExpRmd>())
{ }

CExpPiPMix::~CExpPiPMix()
{
    Free();
}

// The height follows the inset's aspect ratio. A 1280x720 inset in a host 1920 wide at size 0
// gives 806.4, so w is 806, and 453.375, which is cut to 453 and made even as 452. A zero width
// gives height 0 instead of a division by zero.
void CExpPiPMix::InsetSize(int size, int hostW, int insetW, int insetH, int& w, int& h)
{
    const double factor = size == 0 ? 0.42 : size == 1 ? 0.36 : 0.30;
    w = int(hostW * factor) & ~1;
    h = w > 0 && insetW > 0 ? int(insetH / (double(insetW) / w)) & ~1 : 0;
}

// The picture stays one pixel away from the host's edges so that the border still fits. For
// 806x452 at the bottom right of 1920x1080 the picture is 1113, 627, 1919, 1079 and the border
// 1112, 626, 1920, 1080.
void CExpPiPMix::InsetRects(int position, int W, int H, int w, int h, ExpRect& picture, ExpRect& border)
{
    switch (position) {
    case BottomRight: picture = {W - w - 1, H - h - 1, W - 1, H - 1}; break;
    case TopLeft: picture = {1, 1, w + 1, h + 1}; break;
    case TopRight: picture = {W - w - 1, 1, W - 1, h + 1}; break;
    default: picture = {1, H - h - 1, w + 1, H - 1}; break;
    }
    border = {picture.left - 1, picture.top - 1, picture.right + 1, picture.bottom + 1};
}

bool CExpPiPMix::Init(int position, int size)
{
    Free();
    if (position < BottomLeft || position > TopRight) {
        m_sink->Print(0, "ExpPiPMix: position %d has no corner, bottom left taken", position);
        position = BottomLeft;
    }
    m_position = position;
    m_size = size;
    return true;
}

bool CExpPiPMix::Setup(const BmiBytes& host, const BmiBytes& inset)
{
    // 40 bytes is the size of a BITMAPINFOHEADER, which is read from both buffers below.
    if (host.size() < 40 || inset.size() < 40) {
        m_err->SetError("EXPPIPSETUPINF1", 13);
        return false;
    }
    m_host = host;
    m_inset = inset;
    CBitmapInfo::Header ih = CBitmapInfo::Read(m_inset);
    // The image size is computed afresh, as uncompressed formats may carry 0 there, and written
    // back for the resampler. Mix submits each inset picture with this length.
    ih.biSizeImage = uint32_t(CBitmapInfo::GetImageSize(&ih));
    hvk::platform::WriteBitmapInfoHeader(ih, m_inset.data());
    m_insetSize = ih.biSizeImage;
    const CBitmapInfo::Header hh = CBitmapInfo::Read(m_host);
    int w = 0, h = 0;
    InsetSize(m_size, hh.biWidth, ih.biWidth, std::abs(ih.biHeight), w, h);
    m_resampler = std::make_unique<VideoResampler>();
    ErPr_ERR_DESCR d;
    if (!m_resampler->InitVideoResampler(
            m_sink.get(), m_inset, uint32_t(std::max(w, 0)), uint32_t(std::max(h, 0)), 0, false, &d)) {
        m_err->SetFromDescr("EXPPIPSETUPRES1", &d);
        // Without a resampler Mix returns at once.
        m_resampler.reset();
        return false;
    }
    m_shrunk.assign(40, 0);
    hvk::platform::WriteBitmapInfoHeader(m_resampler->GetDstHeader(), m_shrunk.data());
    InsetRects(m_position, hh.biWidth, std::abs(hh.biHeight), w, h, m_picture, m_border);
    if (hh.biCompression != hvk::platform::BI_RGB && hh.biCompression != hvk::platform::BI_BITFIELDS) {
        m_err->SetError("EXPPIPSETUPHOST", 13, {}, BinToHexText(m_host.data(), int64_t(m_host.size())));
        return false;
    }
    m_outFmt = ExpComposedFormat(hh, hh.biWidth, std::abs(hh.biHeight));
    m_pixels.assign(size_t(CBitmapInfo::Read(m_outFmt).biSizeImage), 0);
    return true;
}

void CExpPiPMix::Mix(const uint8_t* host, const uint8_t* inset)
{
    if (!m_resampler || !host || !inset || m_insetSize == 0 || m_outFmt.empty())
        return;
    ErPr_ERR_DESCR d;
    CMediaSampleData* shrunk = nullptr;
    if (!m_resampler->SubmitFrame(inset, m_insetSize, 0, &d) || !m_resampler->GetFrame(&shrunk, &d)) {
        m_err->SetFromDescr("EXPPIPMIXRESAM1", &d);
        return;
    }
    if (!shrunk) {
        m_err->AddPoint("EXPPIPMIXNOFRM1");
        return;
    }
    const CBitmapInfo::Header pic = CBitmapInfo::Read(m_outFmt);
    const CBitmapInfo::Header hh = CBitmapInfo::Read(m_host);
    // The host covers the whole picture, so it must be drawn before the inset.
    ExpDrawCentred(pic, m_pixels.data(), hh, host, {0, 0, hh.biWidth, std::abs(hh.biHeight)});
    ExpDrawCentred(pic, m_pixels.data(), CBitmapInfo::Read(m_shrunk), shrunk->bytes, m_picture);
    // The border: the border rectangle less the picture, one pixel on each side.
    const ExpRect& b = m_border;
    const ExpRect& p = m_picture;
    // The top and bottom strips include the corners; the side strips fill only the height between
    // them.
    ExpFillWhite(pic, m_pixels.data(), {b.left, b.top, b.right, p.top});
    ExpFillWhite(pic, m_pixels.data(), {b.left, p.bottom, b.right, b.bottom});
    ExpFillWhite(pic, m_pixels.data(), {b.left, p.top, p.left, p.bottom});
    ExpFillWhite(pic, m_pixels.data(), {p.right, p.top, b.right, p.bottom});
    // The sample is released only after its bytes have been drawn.
    shrunk->Release();
}

void CExpPiPMix::Free()
{
    m_resampler.reset();
    m_host.clear();
    m_inset.clear();
    m_shrunk.clear();
    m_outFmt.clear();
    m_pixels.clear();
    m_insetSize = 0;
}
