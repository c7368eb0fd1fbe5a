// The picture chain of a media export: the current frames of the exported streams become one
// output picture. A stream shown as an inset is mixed into its host (picture in picture), two
// or more main pictures are tiled (mosaic), the result is brought to RGB24 where an encoder or
// the size limit needs it (the H.264 encoder takes a decoder's I420 as it is) and shrunk to the
// size limit. Frames of one stream that need none of
// this pass as they are (the recorded compression included). Inside a blacked-out span the
// picture is black.
//
// Used on the export's thread only; failures are recorded in the error object.
#pragma once
#include "BmpInfo.h"
#include "ExportArea.h"

#include <cstdint>
#include <memory>
#include <vector>

class CExpMosaicMix;
class CExpPiPMix;
class CMessError;
class CPixConv;
class VideoResampler;

class CExpMediaPicture {
public:
    struct Prm {
        std::vector<BmiBytes> formats; // per stream ordinal: what its reader delivers
        std::vector<int> insetOf;      // per ordinal: the ordinal shown inside it, -1 none
        int pipPos = 0, pipSize = 0;
        bool toRgb24 = false;            // the picture goes to an encoder that takes RGB24
        uint32_t limitW = 0, limitH = 0; // the size limit (0: none)
        const ExportArea::structExpEmpty* black = nullptr;
    };

    explicit CExpMediaPicture(CMessError* err);
    ~CExpMediaPicture();
    CExpMediaPicture(const CExpMediaPicture&) = delete;
    CExpMediaPicture& operator=(const CExpMediaPicture&) = delete;

    bool Setup(const Prm& prm);
    // One output picture from the streams' current frames (null: none); false recorded.
    bool Make(const std::vector<const uint8_t*>& frames, const std::vector<uint32_t>& sizes, const uint8_t** out,
        uint32_t* size);

    const BmiBytes& OutFormat() const { return m_out; }
    // Main pictures: every stream that is not shown inside another.
    int MainCount() const;
    // Inside a blacked-out span (seconds of the output), with the black picture.
    bool InBlackout(double sec) const;
    const std::vector<uint8_t>& BlackPicture() const { return m_black; }
    // The end of the last blacked-out span in seconds (0 without spans).
    double BlackoutEnd() const;

private:
    bool SetupInsets(const Prm& prm, std::vector<BmiBytes>& mains);
    bool SetupFinish(const Prm& prm);

    CMessError* m_err;
    const ExportArea::structExpEmpty* m_blackSpans = nullptr;
    std::vector<int> m_insetOf;
    std::vector<bool> m_isInset;
    std::vector<std::unique_ptr<CExpPiPMix>> m_pip; // per ordinal, hosts only
    std::unique_ptr<CExpMosaicMix> m_mosaic;
    std::vector<int> m_mains;
    std::unique_ptr<CPixConv> m_toRgb24;
    std::vector<uint8_t> m_rgb24;
    std::unique_ptr<VideoResampler> m_resampler;
    std::vector<uint8_t> m_resized;
    BmiBytes m_out;
    std::vector<uint8_t> m_black;
};
