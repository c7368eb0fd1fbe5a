// The picture-in-picture mixer of an export: one host stream shows another stream shrunk into
// one corner with a one-pixel white border. The inset is fitted by a resampler (the inset
// stream must be RGB24); the mixed picture has the host's size and stands for the host stream
// in the rest of the export. When a picture cannot be mixed the previous one stays.
#pragma once
#include "BmpInfo.h"
#include "ExpFrameDraw.h"
#include "VideoResampler.h"

#include <cstdint>
#include <memory>
#include <vector>

class CMessError;
class CReleaseModeDebug;

class CExpPiPMix {
public:
    enum Position { BottomLeft = 0, BottomRight = 1, TopLeft = 2, TopRight = 3 };

    explicit CExpPiPMix(CMessError* err = nullptr);
    ~CExpPiPMix();
    CExpPiPMix(const CExpPiPMix&) = delete;
    CExpPiPMix& operator=(const CExpPiPMix&) = delete;

    // The inset size for a host of width hostW: factor 0.42 (size 0), 0.36 (1) or 0.30, each
    // side made even.
    static void InsetSize(int size, int hostW, int insetW, int insetH, int& w, int& h);
    // The picture and border rectangles of an inset w x h in a host W x H.
    static void InsetRects(int position, int W, int H, int w, int h, ExpRect& picture, ExpRect& border);

    // A position without a corner (the settings allow 4) is taken as bottom left.
    bool Init(int position, int size);
    bool Setup(const BmiBytes& host, const BmiBytes& inset);
    void Mix(const uint8_t* host, const uint8_t* inset);
    void Free();

    const BmiBytes& GetOutFormat() const { return m_outFmt; }
    const uint8_t* GetPixels() const { return m_pixels.data(); }
    uint32_t GetImageSize() const { return uint32_t(m_pixels.size()); }
    const ExpRect& GetPictureRect() const { return m_picture; }
    const ExpRect& GetBorderRect() const { return m_border; }
    int GetPosition() const { return m_position; }

private:
    std::unique_ptr<CMessError> m_ownErr;
    CMessError* m_err;
    std::unique_ptr<CReleaseModeDebug> m_sink;
    int m_position = 0;
    int m_size = 0;
    ExpRect m_picture, m_border;
    BmiBytes m_host, m_inset, m_shrunk;
    uint32_t m_insetSize = 0;
    std::unique_ptr<VideoResampler> m_resampler;
    BmiBytes m_outFmt;
    std::vector<uint8_t> m_pixels;
};
