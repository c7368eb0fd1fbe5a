// The part-time channels of the open recording: audio channels (each perhaps with a video
// stream) whose source joins only for some intervals, with their activation events and the
// activity areas computed from them.
#pragma once
#include "HvkDCutBase.h"
#include "HvkMeta.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CHvkPtc;
struct HvkPtcItem;

struct CPtcPos {
    int32_t nEvent = 0;
    uint64_t nAudioPos = 0;
    uint64_t nDataPos = 0;
    int32_t bStart = 0;
    bool operator==(const CPtcPos&) const = default;
};

class CPtcItem {
public:
    CPtcItem() = default;
    CPtcItem(const CPtcItem& o) { CopyFrom(o); }
    CPtcItem& operator=(const CPtcItem& o) {
        if (this != &o) CopyFrom(o);
        return *this;
    }

    void LoadItem(const HvkPtcItem& rec);
    void SaveItem(HvkPtcItem& rec) const;
    void CopyFrom(const CPtcItem& o);
    void CopyHead(const CPtcItem& o);
    void MakeAreas(uint32_t byteRate);
    bool IsActiveAtData(uint64_t dataPos) const;
    bool IsActiveAtAudio(uint64_t audioPos) const;
    int ChnlNumber() const;

    int32_t nType = 0;
    std::string strName, strChnlName, strDesc;
    int32_t nChnlMask = -1;
    int32_t nVideoNumb = -1;
    int32_t nVideoStrm = -1;
    std::unique_ptr<HvkVideoStrm> pVideo;
    std::vector<CPtcPos> positions;
    std::vector<structFPosAreaBase> areas;
    mutable std::mutex csItem;
};

struct PtcRate {
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
};

class CWorkPtc {
public:
    CWorkPtc() = default;
    CWorkPtc(const CWorkPtc&) = delete;
    CWorkPtc& operator=(const CWorkPtc&) = delete;

    void SetWaveFmt(const PtcRate* rate);
    void Clear();
    // Replaces the items, or (footers of a growing recording) merges the events by index.
    void LoadPtc(const CHvkPtc& rec, bool merge);
    void SavePtc(CHvkPtc* rec) const;
    void AddPos(int32_t mask, int32_t event, uint64_t audioPos, uint64_t dataPos, bool start);
    void AddItem(const CPtcItem& item);
    bool FindItem(int32_t mask, CPtcItem* out, bool full) const;
    bool HasItem(int32_t mask) const { return FindItem(mask, nullptr, false); }
    std::string GetChnlName(int32_t mask) const;
    int32_t GetVideoStrm(int32_t mask) const;
    uint32_t GetChnlMaskAt(uint64_t dataPos) const;
    uint32_t GetChnlMaskAtData(uint64_t audioPos) const;
    // One entry per item in each asked list; the result is the sum of the items' masks.
    int32_t GetChnlNames(std::vector<std::string>* names, std::vector<std::string>* descs,
                         std::vector<std::string>* labels, std::vector<int32_t>* videos) const;
    size_t GetCount() const;

private:
    mutable std::mutex m_cs;
    std::vector<std::unique_ptr<CPtcItem>> m_items;
    PtcRate m_rate;
};
