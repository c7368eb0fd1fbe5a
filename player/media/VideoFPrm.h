// The parameters of one video stream of a recording, and the texts shown about it.
#pragma once
#include "BmpInfo.h"

#include <cstdint>
#include <string>

class CVideoFPrm {
public:
    CVideoFPrm() = default;
    virtual ~CVideoFPrm() = default;

    // The destination takes every number, text and the bitmap info of the source (its own
    // bitmap info goes); nothing without a source. The stream index of a CVideoFilePrm stays.
    static void CopyFrom(CVideoFPrm* dst, const CVideoFPrm* src);

    std::string GetResText() const;
    std::string GetSrcResText() const;
    std::string GetRateText() const;
    std::string GetBitsText() const;
    std::string GetCodecText() const;
    std::string GetInfoText() const;

    // The header of the bitmap info, or null when there is none.
    const CBitmapInfo::Header* GetBmiHeader() const { return m_bmi.size() >= 40 ? &m_bmiHeader : nullptr; }
    void SetBitmapInfo(BmiBytes bmi);

    int m_nFlag = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    uint32_t m_dwCompression = 0;
    int m_nQuality = 0;
    uint16_t m_wBits = 0;
    std::string m_strCodecName;
    std::string m_strDriverFile;
    std::string m_strFileVersion;
    std::string m_strProductVersion;
    int m_nFormatVersion = 0; // major x 100 + minor
    int m_nFrameRate = 0;
    BmiBytes m_bmi; // the stream's format block; empty when unset

private:
    CBitmapInfo::Header m_bmiHeader {};
};
