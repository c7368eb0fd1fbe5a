// The video mosaic of an export that shows several streams in one picture: a grid of cells,
// one per stream in stream order, each as wide as the widest frame of its column and as high
// as the highest of its row; every frame is drawn centred in its cell, a stream without a
// frame leaves its cell black. At most 31 streams.
#pragma once
#include "BmpInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

class CMessError;

class CExpMosaicMix {
public:
    static constexpr int kMaxStreams = 31;

    explicit CExpMosaicMix(CMessError* err = nullptr);
    ~CExpMosaicMix();
    CExpMosaicMix(const CExpMosaicMix&) = delete;
    CExpMosaicMix& operator=(const CExpMosaicMix&) = delete;

    // Columns of the grid for n streams: the smallest c of 1..5 with c x c >= n, else 6.
    static int GridColumns(int streams);

    // Fails for 32 or more streams (or none).
    bool Init(int streams);
    // The streams' bitmap infos, one per stream; afterwards GetOutFormat describes the picture.
    bool Setup(const std::vector<BmiBytes>& infos);
    // One picture from the frames (null for a stream without a frame).
    void Compose(const std::vector<const uint8_t*>& frames);
    void Free();

    const BmiBytes& GetOutFormat() const { return m_outFmt; }
    const uint8_t* GetPixels() const { return m_pixels.data(); }
    uint32_t GetImageSize() const { return uint32_t(m_pixels.size()); }
    int GetColumns() const { return m_columns; }

private:
    std::unique_ptr<CMessError> m_ownErr;
    CMessError* m_err;
    int m_streams = 0;
    std::vector<BmiBytes> m_infos;
    int m_columns = 0;
    std::vector<int> m_colWidths;
    std::vector<int> m_rowHeights;
    BmiBytes m_outFmt;
    std::vector<uint8_t> m_pixels;
};

// The mosaic size of the streams whose bit is in mask; sizes packed as height << 16 | width.
void ExpMosaicSize(int& width, int& height, const uint32_t* sizes, int count, uint32_t mask);
// The largest positive frame rate of the masked streams, 5 when none is larger.
double ExpMosaicFps(const double* fps, int count, uint32_t mask);
