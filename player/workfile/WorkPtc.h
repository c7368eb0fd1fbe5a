// The part-time channels of the open recording: audio channels (each perhaps with a video
// stream) whose source joins only for some intervals, with their activation events and the
// activity areas computed from them.
#pragma once
#include "BookChnlInfo.h"
#include "HvkDCutBase.h"
#include "HvkMeta.h"
#include "MessError.h"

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
    CPtcItem& operator=(const CPtcItem& o)
    {
        if (this != &o)
            CopyFrom(o);
        return *this;
    }

    void LoadItem(const HvkPtcItem& rec);
    void SaveItem(HvkPtcItem& rec) const;
    void CopyFrom(const CPtcItem& o);
    void CopyHead(const CPtcItem& o);
    void MakeAreas(uint32_t byteRate);
    bool IsActiveAtData(uint64_t dataPos) const;
    bool IsActiveAtAudio(uint64_t audioPos) const;
    bool IsActiveAtSec(double sec) const;
    // Whether an area overlaps the data position range [start, end).
    bool OverlapsPos(uint64_t start, uint64_t end) const;
    int ChnlNumber() const;
    std::string GetTitle() const;
    std::string GetActivationText() const;
    std::string GetDeactivationText() const;
    std::string GetInfoText() const;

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

using CPtcItemList = std::vector<std::unique_ptr<CPtcItem>>;

// What the channel list of the work file needs of one item.
struct PtcChnlDesc {
    int32_t nMask = 0;
    std::string strChnlName, strDesc, strLabel; // label: the description for a remote agent, else the name
    int32_t nVideoStrm = -1;
};

struct PtcRate {
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
};

// Source type text: "???", "Remote Agent", "Third-party App" or empty.
std::string PtcTypeText(int32_t type);
// Reorders the record's items by ascending audio channel mask (the copy of a recording writes
// them so); as many items are written back as were read.
void SortPtcByChnl(CHvkPtc& rec);

class CWorkPtc : public CMessError {
public:
    CWorkPtc() = default;
    CWorkPtc(const CWorkPtc&) = delete;
    CWorkPtc& operator=(const CWorkPtc&) = delete;

    void SetWaveFmt(const PtcRate* rate);
    PtcRate GetRate() const;
    void Clear();
    // Replaces the items, or (footers of a growing recording) merges the events by index.
    void LoadPtc(const CHvkPtc& rec, bool merge);
    void SavePtc(CHvkPtc* rec) const;
    // An in-band record "ptch#str"/"ptch#stp" (tag, 32-bit length, item document) met in the
    // audio data: the channel's mask, or -1 when the record cannot be read (error in this
    // object). pNew tells whether the channel was unknown until now.
    int32_t AddInBand(
        uint32_t version, const uint8_t* rec, size_t recLen, uint64_t audioPos, uint64_t dataPos, bool* pNew);
    void AddPos(int32_t mask, int32_t event, uint64_t audioPos, uint64_t dataPos, bool start);
    void AddItem(const CPtcItem& item);
    bool FindItem(int32_t mask, CPtcItem* out, bool full) const;
    bool HasItem(int32_t mask) const { return FindItem(mask, nullptr, false); }
    std::string GetChnlName(int32_t mask) const;
    int32_t GetVideoStrm(int32_t mask) const;
    std::string GetActivationText(int32_t mask) const;
    std::string GetDeactivationText(int32_t mask) const;
    uint32_t GetChnlMaskAt(uint64_t dataPos) const;
    uint32_t GetChnlMaskAtData(uint64_t audioPos) const;
    bool VideoOverlaps(int32_t videoStrm, uint64_t start, uint64_t end) const;
    bool IsVideoActiveAtSec(int32_t videoStrm, double sec, int32_t* pMask) const;
    // One entry per item in each asked list; the result is the sum of the items' masks.
    int32_t GetChnlNames(std::vector<std::string>* names, std::vector<std::string>* descs,
        std::vector<std::string>* labels, std::vector<int32_t>* videos) const;
    std::vector<PtcChnlDesc> GetChnlDescs() const;
    // Bitwise OR of the items' masks.
    uint32_t GetChnlMaskAll() const;
    // The info text of every item; the number of items.
    size_t GetInfoTexts(std::vector<std::string>* out) const;
    // Full copies of the items that share a bit with the mask (-1: all) into target.
    void CopyForExport(int32_t mask, CPtcItemList& target) const;
    // The in-band document of the channel's head (mode 1 activation, 2 deactivation) with the
    // event id into out; its length, 0 on failure (error in this object).
    size_t BuildItemXml(uint32_t version, int32_t mask, int32_t event, int mode, std::vector<uint8_t>& out);
    size_t GetCount() const;
    int GetItemCnt() const { return int(GetCount()); }

private:
    mutable std::mutex m_cs;
    CPtcItemList m_items;
    PtcRate m_rate;
};

// The export's copy of the channels as the bookmark set of an exported range cuts it.
class CPtcExpList : public IBookChnlInfo {
public:
    explicit CPtcExpList(uint32_t byteRate = 0) : nByteRate(byteRate) { }

    size_t GetChnlCount() const override { return items.size(); }
    int32_t GetChnlMask(size_t chnl) const override;
    std::string GetChnlName(size_t chnl) const override;
    std::string GetDeactivationText(size_t chnl) const override;
    std::vector<BookChnlArea> GetChnlAreas(size_t chnl) const override;
    bool HasEventId(uint32_t id) const override;
    uint32_t GetActiveMask(uint64_t from, uint64_t to) const override;
    void MoveEvent(size_t chnl, uint64_t from, bool start, uint64_t to, uint32_t newId) override;
    void CutEventsAfter(uint64_t pos) override;
    void CutEventsBefore(uint64_t pos) override;
    void ShiftEvents(uint64_t by) override;

    CPtcItemList items;
    uint32_t nByteRate;
};
