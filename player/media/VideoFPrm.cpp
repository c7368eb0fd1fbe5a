/*
 * Holds the parameters of a video stream and formats them as texts for the user, with GetInfoText
 * joining the single texts line by line. Format versions up to 300 show the stored size and a
 * variable rate, later ones the bitmap header's size and a number. The decoded header is kept
 * beside the raw bytes, so SetBitmapInfo is the way to change both together.
 */
#include "VideoFPrm.h"

#include "STLHelper.h"
#include "StdClasses2.h"
#include "VideoPrmStrings.h"

void CVideoFPrm::CopyFrom(CVideoFPrm* dst, const CVideoFPrm* src)
{
    if (dst && src && dst != src)
        *dst = *src;
}

void CVideoFPrm::SetBitmapInfo(BmiBytes bmi)
{
    m_bmi = std::move(bmi);
    m_bmiHeader = CBitmapInfo::Read(m_bmi);
}

std::string CVideoFPrm::GetResText() const
{
    const CBitmapInfo::Header* h = GetBmiHeader();
    if (m_nFormatVersion <= 300 || !h)
        return GetSrcResText();
    return FormatStr("%d x %d pixels", h->biWidth, h->biHeight);
}

std::string CVideoFPrm::GetSrcResText() const
{
    return FormatStr("%d x %d pixels", m_nWidth, m_nHeight);
}

std::string CVideoFPrm::GetRateText() const
{
    RegisterVideoPrmStrings();
    if (m_nFormatVersion <= 300)
        return LoadStr(IDS_VID_VARIABLE_RANGE);
    return FormatStr("%d fps", m_nFrameRate);
}

std::string CVideoFPrm::GetBitsText() const
{
    return FormatStr("%d bit", int(m_wBits));
}

std::string CVideoFPrm::GetCodecText() const
{
    RegisterVideoPrmStrings();
    return m_dwCompression ? m_strCodecName : LoadStr(IDS_VID_UNCOMPRESSED);
}

std::string CVideoFPrm::GetInfoText() const
{
    RegisterVideoPrmStrings();
    const std::string res = GetResText(), srcRes = GetSrcResText();
    std::string out = LoadStr(IDS_VID_INFO_RES, res.c_str());
    // The source size gets its own line only when it differs, which cannot happen for versions up
    // to 300.
    if (res != srcRes)
        out += LoadStr(IDS_VID_INFO_SRC_RES, srcRes.c_str());
    out += LoadStr(IDS_VID_INFO_RATE, GetRateText().c_str());
    if (m_dwCompression) {
        std::string suffix;
        // Unless the name contains the word for hardware, matched with its case, the compression
        // code follows in text and hex; H264 is 0x34363248.
        if (m_strCodecName.find(LoadStr(IDS_VID_HARDWARE)) == std::string::npos)
            suffix = FormatStr(", [%s: 0x%08X]", FourCCToText(m_dwCompression).c_str(), m_dwCompression);
        out += LoadStr(IDS_VID_INFO_CODEC, m_strCodecName.c_str(), suffix.c_str());
        if (!m_strDriverFile.empty())
            out += LoadStr(IDS_VID_INFO_DRIVER, m_strDriverFile.c_str(), m_strFileVersion.c_str());
    }
    out += LoadStr(IDS_VID_INFO_BITS, GetBitsText().c_str());
    // A compressed stream with quality 0 gets neither of these lines.
    if (m_dwCompression && m_nQuality)
        out += LoadStr(IDS_VID_INFO_QUALITY, m_nQuality);
    else if (!m_dwCompression)
        out += LoadStr(IDS_VID_UNCOMPRESSED) + "\r\n";
    return out;
}
