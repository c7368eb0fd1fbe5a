/*
 * Carries stream parameters between the recording's description and the working record, refusing
 * geometry that cannot describe a picture. SetFromMeta copies the plain fields, then either checks
 * and keeps the stored format block or has MakeFallbackFormat construct a header from size, depth
 * and compression code. After a refusal the plain fields are filled but the bitmap info is empty.
 * GetMeta goes the other way.
 */
#include "VideoFilePrm.h"

#include "HvkMeta.h"
#include "MessError.h"
#include "STLHelper.h"
#include "StdClasses2.h"

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

bool IsKnownBitCount(int bits)
{
    switch (bits) {
    case 1:
    case 4:
    case 8:
    case 12:
    case 16:
    case 24:
    case 32: return true;
    default: return false;
    }
}

bool IsSide(int64_t v)
{
    return v >= 1 && v <= kMaxPictureSide;
}

// Whether FFmpeg has a decoder for the four characters (our stand-in for an installed codec).
bool HasDecoderFor(uint32_t fourcc)
{
    // The lookup has two steps because a code may map to a known codec id for which this FFmpeg
    // build has no decoder. The table list must end with null.
    const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
    const AVCodecID id = av_codec_get_id(tables, fourcc);
    return id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) != nullptr;
}

} // namespace

bool CVideoFilePrm::CheckFormatBlock(const uint8_t* bmi, size_t size, CMessError* err)
{
    CMessError local;
    CMessError& e = err ? *err : local;
    // Tested before anything is read: below 40 bytes there is no whole header, and size - 40
    // further down would wrap round.
    if (size > kMaxStreamBmi || size < 40) {
        e.SetError("B7QW2MZK4TRV9XN", 13, FormatStr("Video format block of %zu bytes refused.", size));
        return false;
    }
    const CBitmapInfo::Header h = hvk::platform::ReadBitmapInfoHeader(bmi);
    // The number of four-byte colours that fit behind a 40-byte header; a block of 1064 bytes has
    // room for 256.
    const uint64_t tableRoom = (size - 40) / 4;
    // A top-down picture has a negative height, so the absolute value is tested, in 64 bits
    // because the smallest int32_t has no positive counterpart.
    const bool ok = h.biSize >= 40 && h.biSize <= size && h.biClrUsed <= tableRoom && IsSide(h.biWidth)
        && IsSide(std::llabs(int64_t(h.biHeight))) && IsKnownBitCount(h.biBitCount);
    if (!ok) {
        e.SetError("H2DX6PLN8CYF3UJ", 13,
            FormatStr("Video format refused: size %u, %d x %d, %u bit, %u colours, block %zu bytes.", h.biSize,
                h.biWidth, h.biHeight, unsigned(h.biBitCount), h.biClrUsed, size));
        return false;
    }
    return true;
}

bool CVideoFilePrm::SetFromMeta(int version, const HvkVideoStrm& d, CMessError* err)
{
    m_nFormatVersion = version;
    m_nWidth = d.nResX;
    m_nHeight = d.nResY;
    m_dwCompression = d.dwFourCC;
    m_wBits = uint16_t(d.nBits);
    m_nQuality = d.nQual;
    m_nFrameRate = d.nRate;
    m_nFlag = d.bVptc;
    m_strCodecName = d.strCodec;
    m_strDriverFile = d.strDrvFile;
    m_strFileVersion = d.strVerFile;
    m_strProductVersion = d.strVerProd;
    // Emptied before the checks, so that a refusal does not leave the format of an earlier stream
    // behind.
    SetBitmapInfo({});
    if (!d.bmi.empty()) {
        if (!CheckFormatBlock(d.bmi.data(), d.bmi.size(), err))
            return false;
        // The copy has at least 44 bytes, a header and one colour entry; a bare 40-byte block gets
        // four zero bytes added.
        BmiBytes copy(std::max<size_t>(d.bmi.size(), 44), 0);
        std::copy(d.bmi.begin(), d.bmi.end(), copy.begin());
        SetBitmapInfo(std::move(copy));
        return true;
    }
    // The default rate applies only to streams without a format block; with one, a stored 0 stays
    // 0.
    if (m_nFrameRate == 0)
        m_nFrameRate = 10;
    return MakeFallbackFormat(err);
}

// No codec on this system answers a compression-format query, so a stream stored without its
// format block gets a plain header of its stored geometry carrying the compression code.
bool CVideoFilePrm::MakeFallbackFormat(CMessError* err)
{
    if (!IsSide(m_nWidth) || !IsSide(std::llabs(int64_t(m_nHeight))) || !IsKnownBitCount(m_wBits)) {
        CMessError local;
        (err ? *err : local)
            .SetError("R5MZ0WQT7HJK2LC", 87,
                FormatStr("Video stream %d x %d, %d bit refused.", m_nWidth, m_nHeight, int(m_wBits)));
        return false;
    }
    if (m_dwCompression && !HasDecoderFor(m_dwCompression)) {
        CMessError quiet; // logged only, as a missing codec does not stop the stream
        quiet.SetError("PW5CTQGXZ7MZ5M7", 15, FormatStr("No codec for %s.", FourCCToText(m_dwCompression).c_str()));
    }
    BmiBytes bmi = CBitmapInfo::Create(m_dwCompression, m_nWidth, m_nHeight, m_wBits);
    CBitmapInfo::Header h = CBitmapInfo::Read(bmi);
    // The change has to be written back into the bytes, since SetBitmapInfo decodes its header
    // from them.
    h.biSizeImage = 0;
    hvk::platform::WriteBitmapInfoHeader(h, bmi.data());
    SetBitmapInfo(std::move(bmi));
    return true;
}

void CVideoFilePrm::GetMeta(HvkVideoStrm* out) const
{
    if (!out)
        return;
    out->nResX = m_nWidth;
    out->nResY = m_nHeight;
    out->dwFourCC = m_dwCompression;
    out->nBits = m_wBits;
    out->nQual = m_nQuality;
    out->nRate = m_nFrameRate;
    out->strCodec = m_strCodecName;
    out->strDrvFile = m_strDriverFile;
    out->strVerFile = m_strFileVersion;
    out->strVerProd = m_strProductVersion;
    out->bVptc = m_nFlag ? 1 : 0;
    out->bmi.clear();
    if (const CBitmapInfo::Header* h = GetBmiHeader()) {
        // Header and colour table only: 256 colours make 40 + 1024 = 1064 bytes. The cap keeps the
        // copy inside m_bmi.
        const uint64_t size = std::min<uint64_t>(40 + 4 * GetBitmapColourCount(h), m_bmi.size());
        out->bmi.assign(m_bmi.begin(), m_bmi.begin() + ptrdiff_t(size));
    }
}
