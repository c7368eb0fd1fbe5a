// The parameters of one stream of the open recording, filled from and written back into the
// stream description the recording carries.
#pragma once
#include "VideoFPrm.h"

class CMessError;
struct HvkVideoStrm;

// Largest format block a stream may carry, and the largest picture side.
constexpr size_t kMaxStreamBmi = 1 << 20;
constexpr int kMaxPictureSide = 16384;

class CVideoFilePrm : public CVideoFPrm {
public:
    explicit CVideoFilePrm(int index) : m_nIndex(index) { }

    // Fills the record. A format block or stored geometry that cannot describe a picture is
    // refused (error 13 for the block, 87 for the stored size or depth, recorded in err when
    // given): the record then has no bitmap info and the stream is not to be shown.
    bool SetFromMeta(int version, const HvkVideoStrm& desc, CMessError* err = nullptr);
    void GetMeta(HvkVideoStrm* out) const;

    int GetIndex() const { return m_nIndex; }

    // Whether a stored format block is sound (the checks of SetFromMeta).
    static bool CheckFormatBlock(const uint8_t* bmi, size_t size, CMessError* err);

private:
    bool MakeFallbackFormat(CMessError* err);

    int m_nIndex;
};
