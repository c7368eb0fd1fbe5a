#include "WorkPtc.h"

#include "HvkPtc.h"

#include <bit>

void CPtcItem::LoadItem(const HvkPtcItem& rec) {
    nType = rec.nType;
    strName = rec.strName, strChnlName = rec.strChnlName, strDesc = rec.strDesc;
    nChnlMask = rec.nChnlMask, nVideoNumb = rec.nVideoNumb, nVideoStrm = rec.nVideoStrm;
    pVideo = rec.pVideo ? std::make_unique<HvkVideoStrm>(*rec.pVideo) : nullptr;
    positions.clear();
    for (const auto& p : rec.positions)
        positions.push_back({p.nEvent, uint64_t(p.nAudioPos), uint64_t(p.nDataPos), p.bStart ? 1 : 0});
}

void CPtcItem::SaveItem(HvkPtcItem& rec) const {
    rec.Reset();
    rec.nType = nType;
    rec.strName = strName, rec.strChnlName = strChnlName, rec.strDesc = strDesc;
    rec.nChnlMask = nChnlMask, rec.nVideoNumb = nVideoNumb, rec.nVideoStrm = nVideoStrm;
    if (pVideo) rec.pVideo = std::make_unique<HvkVideoStrm>(*pVideo);
    for (const auto& p : positions)
        rec.positions.push_back({p.nEvent, int64_t(p.nAudioPos), int64_t(p.nDataPos), p.bStart != 0});
}

void CPtcItem::CopyHead(const CPtcItem& o) {
    nType = o.nType;
    strName = o.strName, strChnlName = o.strChnlName, strDesc = o.strDesc;
    nChnlMask = o.nChnlMask, nVideoNumb = o.nVideoNumb, nVideoStrm = o.nVideoStrm;
    pVideo = o.pVideo ? std::make_unique<HvkVideoStrm>(*o.pVideo) : nullptr;
}

void CPtcItem::CopyFrom(const CPtcItem& o) {
    CopyHead(o);
    positions = o.positions;
    std::scoped_lock lock(csItem, o.csItem);
    areas = o.areas;
}

void CPtcItem::MakeAreas(uint32_t byteRate) {
    std::vector<HvkPtcPos> pos;
    pos.reserve(positions.size());
    for (const auto& p : positions) pos.push_back({p.nEvent, int64_t(p.nAudioPos), int64_t(p.nDataPos), p.bStart != 0});
    std::vector<structFPosAreaBase> a;
    CHvkPtc::BuildAreas(byteRate, pos, a);
    std::lock_guard lock(csItem);
    areas = std::move(a);
}

bool CPtcItem::IsActiveAtData(uint64_t dataPos) const {
    std::lock_guard lock(csItem);
    for (const auto& a : areas)
        if (a.nStartDataPos <= dataPos && dataPos < a.nEndDataPos) return true;
    return false;
}

bool CPtcItem::IsActiveAtAudio(uint64_t audioPos) const {
    std::lock_guard lock(csItem);
    for (const auto& a : areas)
        if (a.nStartAudioPos <= audioPos && audioPos < a.nEndAudioPos) return true;
    return false;
}

int CPtcItem::ChnlNumber() const { return nChnlMask ? std::countr_zero(uint32_t(nChnlMask)) + 1 : 0; }

void CWorkPtc::SetWaveFmt(const PtcRate* rate) {
    std::lock_guard lock(m_cs);
    m_rate = rate ? *rate : PtcRate{};
}

void CWorkPtc::Clear() {
    std::lock_guard lock(m_cs);
    m_items.clear();
}

void CWorkPtc::LoadPtc(const CHvkPtc& rec, bool merge) {
    HvkPtcList list;
    rec.Get(&list);
    std::lock_guard lock(m_cs);
    const uint32_t rate = m_rate.nAvgBytesPerSec;
    if (!merge) m_items.clear();
    const size_t existing = m_items.size();
    for (size_t i = 0; i < list.size(); ++i) {
        if (i < existing) {
            CPtcItem& it = *m_items[i];
            const auto& src = list[i].positions;
            for (size_t j = 0; j < src.size(); ++j) {
                const CPtcPos p{src[j].nEvent, uint64_t(src[j].nAudioPos), uint64_t(src[j].nDataPos),
                                src[j].bStart ? 1 : 0};
                if (j < it.positions.size()) {
                    if (!(it.positions[j] == p)) it.positions[j] = p;
                } else {
                    it.positions.push_back(p);
                }
            }
            it.MakeAreas(rate);
            continue;
        }
        auto it = std::make_unique<CPtcItem>();
        it->LoadItem(list[i]);
        it->MakeAreas(rate);
        m_items.push_back(std::move(it));
    }
}

void CWorkPtc::SavePtc(CHvkPtc* rec) const {
    if (!rec) return;
    HvkPtcList list;
    {
        std::lock_guard lock(m_cs);
        list.resize(m_items.size());
        for (size_t i = 0; i < m_items.size(); ++i) m_items[i]->SaveItem(list[i]);
    }
    rec->Set(list);
}

void CWorkPtc::AddPos(int32_t mask, int32_t event, uint64_t audioPos, uint64_t dataPos, bool start) {
    std::lock_guard lock(m_cs);
    for (auto& it : m_items) {
        if (it->nChnlMask != mask) continue;
        it->positions.push_back({event, audioPos, dataPos, start ? 1 : 0});
        if (m_rate.nAvgBytesPerSec) it->MakeAreas(m_rate.nAvgBytesPerSec);
    }
}

void CWorkPtc::AddItem(const CPtcItem& item) {
    std::lock_guard lock(m_cs);
    for (const auto& it : m_items)
        if (it->nChnlMask == item.nChnlMask) return;
    m_items.push_back(std::make_unique<CPtcItem>(item));
}

bool CWorkPtc::FindItem(int32_t mask, CPtcItem* out, bool full) const {
    std::lock_guard lock(m_cs);
    for (const auto& it : m_items) {
        if (it->nChnlMask != mask) continue;
        if (out) full ? out->CopyFrom(*it) : out->CopyHead(*it);
        return true;
    }
    return false;
}

std::string CWorkPtc::GetChnlName(int32_t mask) const {
    CPtcItem it;
    return FindItem(mask, &it, false) ? it.strName : std::string();
}

int32_t CWorkPtc::GetVideoStrm(int32_t mask) const {
    CPtcItem it;
    return FindItem(mask, &it, false) ? it.nVideoStrm : -1;
}

uint32_t CWorkPtc::GetChnlMaskAt(uint64_t dataPos) const {
    std::lock_guard lock(m_cs);
    uint32_t m = 0;
    for (const auto& it : m_items)
        if (it->IsActiveAtData(dataPos)) m |= uint32_t(it->nChnlMask);
    return m;
}

uint32_t CWorkPtc::GetChnlMaskAtData(uint64_t audioPos) const {
    std::lock_guard lock(m_cs);
    uint32_t m = 0;
    for (const auto& it : m_items)
        if (it->IsActiveAtAudio(audioPos)) m |= uint32_t(it->nChnlMask);
    return m;
}

int32_t CWorkPtc::GetChnlNames(std::vector<std::string>* names, std::vector<std::string>* descs,
                               std::vector<std::string>* labels, std::vector<int32_t>* videos) const {
    std::lock_guard lock(m_cs);
    if (m_items.empty()) return 0;
    int32_t sum = 0;
    for (const auto& it : m_items) {
        if (names) names->push_back(it->strChnlName);
        if (descs) descs->push_back(it->strDesc);
        if (labels) labels->push_back(it->nType == 3 ? it->strDesc : it->strName);
        if (videos) videos->push_back(it->nVideoStrm);
        sum += it->nChnlMask;
    }
    return sum;
}

size_t CWorkPtc::GetCount() const {
    std::lock_guard lock(m_cs);
    return m_items.size();
}
