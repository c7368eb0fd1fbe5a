// Converts one uncompressed picture between the five pixel formats of BmpInfo.h. RGB pictures
// are bottom-up (top-down with a negative height), YUY2 top-down: a conversion between a
// bottom-up and a top-down layout turns the rows over. Equal formats copy the frame's size.
#pragma once
#include "BmpInfo.h"

#include <cstdint>

class CPixConv {
public:
    CPixConv();

    void SetFormats(int srcFmt, int dstFmt);
    // Takes the picture's geometry; out (optional) receives the bitmap info of the converted
    // pictures. False for an unsupported header, one of another format than set, or an
    // unsupported destination.
    bool Init(const CBitmapInfo::Header* src, BmiBytes* out);
    bool InitToRgb24(const CBitmapInfo::Header* src, BmiBytes* out);
    bool InitToYuy2(const CBitmapInfo::Header* src, BmiBytes* out);

    // dst must hold GetDstSize() bytes, src GetSrcSize().
    void Convert(const uint8_t* src, uint8_t* dst);

    int GetSrcFmt() const { return m_srcFmt; }
    int GetDstFmt() const { return m_dstFmt; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetSrcStride() const { return m_srcStride; }
    int GetDstStride() const { return m_dstStride; }
    uint64_t GetSrcSize() const { return Rows() * uint64_t(m_srcStride); }
    uint64_t GetDstSize() const { return Rows() * uint64_t(m_dstStride); }
    int GetTotalMs() const { return m_totalMs; }

private:
    uint64_t Rows() const { return m_height < 0 ? uint64_t(-int64_t(m_height)) : uint64_t(m_height); }

    int m_srcFmt = 0;
    int m_dstFmt = 0;
    int m_width = 0;
    int m_height = 0;
    int m_srcStride = 0;
    int m_dstStride = 0;
    int m_copySize = 0;
    uint32_t m_createTick = 0;
    int m_totalMs = 0;
};
