// The part-time channel chunk "ptci": one item per channel whose source joins the recording
// only for some intervals, with its head and its activation and deactivation events. The same
// item document stands in the in-band records "ptch#str" and "ptch#stp".
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HvkChunk.h"
#include "HvkDCutBase.h"
#include "HvkMeta.h"

class COneErrInfo;

struct HvkPtcPos {
    int32_t nEvent = 0;    // "bm"
    int64_t nAudioPos = 0; // bytes of one channel; stored as samples ("ps")
    int64_t nDataPos = 0;  // "fp"
    bool bStart = false;   // "tp": activation
    bool operator==(const HvkPtcPos&) const = default;
};

struct HvkPtcItem {
    int32_t nType = 0;
    std::string strName, strChnlName, strDesc;
    int32_t nChnlMask = -1;
    int32_t nVideoNumb = -1;
    int32_t nVideoStrm = -1;
    std::unique_ptr<HvkVideoStrm> pVideo;
    std::vector<HvkPtcPos> positions;
    std::vector<structFPosAreaBase> areas;

    HvkPtcItem() = default;
    HvkPtcItem(const HvkPtcItem& o) { Assign(o); }
    HvkPtcItem& operator=(const HvkPtcItem& o)
    {
        if (this != &o)
            Assign(o);
        return *this;
    }
    HvkPtcItem(HvkPtcItem&&) = default;
    HvkPtcItem& operator=(HvkPtcItem&&) = default;
    void Reset() { *this = HvkPtcItem(); }
    void Assign(const HvkPtcItem& o);
    bool IsActiveAt(uint64_t dataPos) const;
    // Head and events compared (areas are derived).
    bool SameAs(const HvkPtcItem& o) const;
};

using HvkPtcList = std::vector<HvkPtcItem>;

// Channels present in the audio frames at a place: the recording's used channels joined with
// those of the part-time channels active there. The masks may overlap (a part-time channel
// can repeat a fixed one), so they are combined bit by bit, never added.
constexpr uint32_t HvkFrameChnlMask(uint32_t usedMask, uint32_t partTimeMask)
{
    return usedMask | partTimeMask;
}
// Bytes of one audio frame for those channels (at least one channel).
uint32_t HvkFrameSize(uint32_t usedMask, uint32_t partTimeMask, uint32_t blockAlign);

class CHvkPtc {
public:
    void Clear() { m_items.clear(); }
    void Get(HvkPtcList* pOut) const
    {
        if (pOut)
            *pOut = m_items;
    }
    void Set(const HvkPtcList& in) { m_items = in; }
    void Assign(const HvkPtcList& in) { m_items = in; }
    const HvkPtcList& Items() const { return m_items; }
    int32_t GetChnlMaskAt(uint64_t dataPos) const;

    static bool ReadChunk(uint32_t version, const HvkWaveFields& w, const uint8_t* chunk, size_t size, HvkPtcList& out,
        COneErrInfo* pErr);
    static bool ParseBody(
        uint32_t version, const HvkWaveFields& w, const uint8_t* body, size_t len, HvkPtcList& out, COneErrInfo* pErr);
    static bool ParseItem(uint32_t version, const HvkWaveFields& w, const uint8_t* doc, size_t len, HvkPtcItem& out,
        COneErrInfo* pErr, int32_t* pEvent = nullptr);
    // Mode 0: for the chunk (events, no id); 1: "ptch#str" (head and id); 2: "ptch#stp" (mask and id).
    static bool BuildItem(uint32_t version, const HvkWaveFields& w, const HvkPtcItem& item, int mode, int32_t event,
        std::vector<uint8_t>& out, COneErrInfo* pErr);
    static bool BuildBody(uint32_t version, const HvkWaveFields& w, const HvkPtcList& items, std::vector<uint8_t>& out,
        COneErrInfo* pErr);
    // No items: success and no chunk (out empty).
    static bool WriteChunk(uint32_t version, const HvkWaveFields& w, const HvkPtcList& items, std::vector<uint8_t>& out,
        COneErrInfo* pErr);
    static void BuildAreas(
        uint32_t byteRate, const std::vector<HvkPtcPos>& positions, std::vector<structFPosAreaBase>& areas);

    HvkPtcList m_items;
};
