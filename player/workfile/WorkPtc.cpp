/*
 * Keeps the channels that are active only during parts of a recording and turns their start and
 * stop events into areas, from which the position and time queries are answered. Events arrive
 * from a loaded record or one by one from in-band records, and a change of events shows in the
 * queries only after MakeAreas has run. CWorkPtc guards its list and rate with m_cs and takes an
 * item's csItem inside it, not the other way round. Exports work on deep copies in CPtcExpList, so
 * cutting and shifting there leaves the model alone.
 */
#include "WorkPtc.h"

#include "HvkPtc.h"
#include "OneErrInfo.h"
#include "STLHelper.h"
#include "WorkStrings.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr size_t kInBandHead = 12; // 8-byte tag, 32-bit length

// Reads four bytes without a check, so the caller must have tested the length. The top byte is
// cast before its shift because 0x80 or above would otherwise reach the sign bit of an int. Bytes
// 10 01 00 00 (hex) give 272.
uint32_t PtcLe32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// Milliseconds of a time, truncated to the low 32 bits; a time out of range counts as 0.
uint32_t SecToMs32(double sec)
{
    const double ms = sec * 1000.0;
    // Written as a negated range so that NaN, for which both comparisons are false, also ends up
    // as 0. The bounds keep the cast to int64_t defined.
    if (!(ms > -9.2e18 && ms < 9.2e18))
        return 0;
    // Goes through int64_t so that negative or large values wrap instead of being undefined:
    // 4294968 s is 4294968000 ms and leaves 704.
    return uint32_t(uint64_t(int64_t(ms)));
}

HvkWaveFields Fields(const PtcRate& r)
{
    return {r.nSamplesPerSec, r.nAvgBytesPerSec, r.nBlockAlign};
}

} // namespace

std::string PtcTypeText(int32_t type)
{
    switch (type) {
    case 1:
    case 2: return "???";
    case 3: return WorkStr(IDS_WF_PTC_REMOTE_AGENT);
    case 4: return WorkStr(IDS_WF_PTC_THIRD_PARTY);
    default: return {};
    }
}

// Selection sort in which each pass takes the smallest mask above the last one placed. Masks 4, 0,
// 1, 4 come out as 1, 4, 0, 4: the second 4 is not above the last placed mask, so it joins the
// leftovers.
void SortPtcByChnl(CHvkPtc& rec)
{
    HvkPtcList in;
    rec.Get(&in);
    HvkPtcList out;
    out.reserve(in.size());
    std::vector<bool> taken(in.size(), false);
    int64_t last = 0;
    // Ascending by mask; items a pass cannot place (masks of 0 or below, repeated masks) follow
    // in their own order, so no item is lost.
    for (size_t pass = 0; pass < in.size(); ++pass) {
        size_t best = in.size();
        for (size_t i = 0; i < in.size(); ++i)
            if (!taken[i] && in[i].nChnlMask > last && (best == in.size() || in[i].nChnlMask < in[best].nChnlMask))
                best = i;
        if (best == in.size())
            break;
        taken[best] = true;
        last = in[best].nChnlMask;
        out.push_back(in[best]);
    }
    for (size_t i = 0; i < in.size(); ++i)
        if (!taken[i])
            out.push_back(in[i]);
    rec.Set(out);
}

// ---- CPtcItem -------------------------------------------------------------------------------

void CPtcItem::LoadItem(const HvkPtcItem& rec)
{
    nType = rec.nType;
    strName = rec.strName, strChnlName = rec.strChnlName, strDesc = rec.strDesc;
    nChnlMask = rec.nChnlMask, nVideoNumb = rec.nVideoNumb, nVideoStrm = rec.nVideoStrm;
    pVideo = rec.pVideo ? std::make_unique<HvkVideoStrm>(*rec.pVideo) : nullptr;
    positions.clear();
    for (const auto& p : rec.positions)
        positions.push_back({p.nEvent, uint64_t(p.nAudioPos), uint64_t(p.nDataPos), p.bStart ? 1 : 0});
}

// The areas are not written, as they can be rebuilt from the positions.
void CPtcItem::SaveItem(HvkPtcItem& rec) const
{
    rec.Reset();
    rec.nType = nType;
    rec.strName = strName, rec.strChnlName = strChnlName, rec.strDesc = strDesc;
    rec.nChnlMask = nChnlMask, rec.nVideoNumb = nVideoNumb, rec.nVideoStrm = nVideoStrm;
    if (pVideo)
        rec.pVideo = std::make_unique<HvkVideoStrm>(*pVideo);
    for (const auto& p : positions)
        rec.positions.push_back({p.nEvent, int64_t(p.nAudioPos), int64_t(p.nDataPos), p.bStart != 0});
}

// Copies what describes the channel, without its events. Positions and areas are emptied, so every
// activity query on such a copy answers false.
void CPtcItem::CopyHead(const CPtcItem& o)
{
    nType = o.nType;
    strName = o.strName, strChnlName = o.strChnlName, strDesc = o.strDesc;
    nChnlMask = o.nChnlMask, nVideoNumb = o.nVideoNumb, nVideoStrm = o.nVideoStrm;
    pVideo = o.pVideo ? std::make_unique<HvkVideoStrm>(*o.pVideo) : nullptr;
    positions.clear();
    std::lock_guard lock(csItem);
    areas.clear();
}

// The source must be another object: CopyHead would clear its positions and the same mutex would
// be locked twice. The assignment operator checks for that.
void CPtcItem::CopyFrom(const CPtcItem& o)
{
    CopyHead(o);
    positions = o.positions;
    // CopyHead has released csItem by now, which matters because the mutex is not recursive.
    // Locking both together avoids a deadlock when two items are copied into each other at once.
    std::scoped_lock lock(csItem, o.csItem);
    areas = o.areas;
}

// Builds the new areas in a local list and swaps them in under the lock, so a reader sees either
// the old set or the new one. Without positions the areas become empty.
void CPtcItem::MakeAreas(uint32_t byteRate)
{
    std::vector<HvkPtcPos> pos;
    pos.reserve(positions.size());
    for (const auto& p : positions)
        pos.push_back({p.nEvent, int64_t(p.nAudioPos), int64_t(p.nDataPos), p.bStart != 0});
    std::vector<structFPosAreaBase> a;
    if (!pos.empty())
        CHvkPtc::BuildAreas(byteRate, pos, a);
    std::lock_guard lock(csItem);
    areas = std::move(a);
}

// Areas are half open: one from 100 to 200 contains 100 but not 200, so a channel is already
// inactive at its stop position.
bool CPtcItem::IsActiveAtData(uint64_t dataPos) const
{
    std::lock_guard lock(csItem);
    for (const auto& a : areas)
        if (a.nStartDataPos <= dataPos && dataPos < a.nEndDataPos)
            return true;
    return false;
}

bool CPtcItem::IsActiveAtAudio(uint64_t audioPos) const
{
    std::lock_guard lock(csItem);
    for (const auto& a : areas)
        if (a.nStartAudioPos <= audioPos && audioPos < a.nEndAudioPos)
            return true;
    return false;
}

// Area times are whole milliseconds, so the time is truncated to match: 1.9996 s is tested as
// 1999.
bool CPtcItem::IsActiveAtSec(double sec) const
{
    const uint32_t ms = SecToMs32(sec);
    std::lock_guard lock(csItem);
    for (const auto& a : areas)
        if (a.nStartTime <= ms && ms < a.nEndTime)
            return true;
    return false;
}

// The three tests catch an area that starts in the range, ends in it, or encloses it. For the
// range 100 to 200, an area 50 to 100 only touches and does not count, 50 to 101 passes the second
// test, and 50 to 300 passes only the third.
bool CPtcItem::OverlapsPos(uint64_t start, uint64_t end) const
{
    std::lock_guard lock(csItem);
    for (const auto& a : areas) {
        if (a.nStartDataPos >= start && a.nStartDataPos < end)
            return true;
        if (a.nEndDataPos > start && a.nEndDataPos <= end)
            return true;
        if (a.nStartDataPos < start && a.nEndDataPos > end)
            return true;
    }
    return false;
}

int CPtcItem::ChnlNumber() const
{
    // The lowest set bit, counted from 1: mask 8 gives 4, and mask 12 gives 3. Zero is handled
    // apart because countr_zero would return 32 and the result would be 33.
    return nChnlMask ? std::countr_zero(uint32_t(nChnlMask)) + 1 : 0;
}

std::string CPtcItem::GetTitle() const
{
    return nType == 3 ? WorkStrF(IDS_WF_PTC_RA_TITLE, strName.c_str()) : strName;
}

std::string CPtcItem::GetActivationText() const
{
    std::string chnl = FormatStr("%d", ChnlNumber());
    if (!strChnlName.empty())
        chnl += FormatStr(" (%s)", strChnlName.c_str());
    std::string s = WorkStrF(IDS_WF_PTC_ACTIVATION, GetTitle().c_str(), chnl.c_str());
    // Streams are counted from 0 but shown from 1; -1 means the channel has no video and gets no
    // line.
    if (nVideoStrm != -1)
        s += WorkStrF(IDS_WF_PTC_VIDEO_LINE, nVideoStrm + 1);
    return s;
}

std::string CPtcItem::GetDeactivationText() const
{
    return WorkStrF(IDS_WF_PTC_DEACTIVATION, GetTitle().c_str());
}

std::string CPtcItem::GetInfoText() const
{
    std::string areaText;
    {
        std::lock_guard lock(csItem);
        // Each area is shown as start and duration, not start and end: 1500 to 4000 ms reads
        // "1.500 s / 2.500 s; ".
        for (const auto& a : areas)
            areaText += FormatStr(
                "%0.3f s / %0.3f s; ", a.nStartTime / 1000.0, uint32_t(a.nEndTime - a.nStartTime) / 1000.0);
    }
    return WorkStrF(
        IDS_WF_PTC_INFO, strName.c_str(), PtcTypeText(nType).c_str(), ChnlNumber(), nVideoStrm + 1, areaText.c_str());
}

// ---- CWorkPtc -------------------------------------------------------------------------------

void CWorkPtc::SetWaveFmt(const PtcRate* rate)
{
    std::lock_guard lock(m_cs);
    // A null pointer resets the rate to zeros. Areas already built are not recomputed; the new
    // rate counts from the next MakeAreas on.
    m_rate = rate ? *rate : PtcRate {};
}

PtcRate CWorkPtc::GetRate() const
{
    std::lock_guard lock(m_cs);
    return m_rate;
}

void CWorkPtc::Clear()
{
    std::lock_guard lock(m_cs);
    m_items.clear();
}

// Merging pairs items by index, not by mask, so the record must list the known channels in the
// order held here. For a known item only the events are taken over, its names and video data stay.
// With two events held and three in the record, the first two are replaced where they differ and
// the third is appended; events missing from the record are not removed.
void CWorkPtc::LoadPtc(const CHvkPtc& rec, bool merge)
{
    HvkPtcList list;
    rec.Get(&list);
    std::lock_guard lock(m_cs);
    const uint32_t rate = m_rate.nAvgBytesPerSec;
    if (!merge)
        m_items.clear();
    // Taken after the clear and before items are appended: it is 0 when replacing, so every entry
    // then takes the path that creates an item.
    const size_t existing = m_items.size();
    for (size_t i = 0; i < list.size(); ++i) {
        if (i < existing) {
            CPtcItem& it = *m_items[i];
            const auto& src = list[i].positions;
            for (size_t j = 0; j < src.size(); ++j) {
                const CPtcPos p {
                    src[j].nEvent, uint64_t(src[j].nAudioPos), uint64_t(src[j].nDataPos), src[j].bStart ? 1 : 0};
                if (j < it.positions.size()) {
                    if (!(it.positions[j] == p))
                        it.positions[j] = p;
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

void CWorkPtc::SavePtc(CHvkPtc* rec) const
{
    if (!rec)
        return;
    HvkPtcList list;
    {
        std::lock_guard lock(m_cs);
        list.resize(m_items.size());
        for (size_t i = 0; i < m_items.size(); ++i)
            m_items[i]->SaveItem(list[i]);
    }
    // Called after m_cs is released, since the list already holds its own copies.
    rec->Set(list);
}

// Parses and builds the item without m_cs, then takes the lock only to look up or insert the
// channel. When the record cannot be read, the function returns before pNew is written, so the
// caller must check the result first.
int32_t CWorkPtc::AddInBand(
    uint32_t version, const uint8_t* rec, size_t recLen, uint64_t audioPos, uint64_t dataPos, bool* pNew)
{
    PtcRate rate;
    {
        std::lock_guard lock(m_cs);
        rate = m_rate;
    }
    // The record comes from the file: its length must lie inside what was handed in.
    COneErrInfo err;
    HvkPtcItem parsed;
    int32_t event = 0;
    bool ok = false;
    if (!rec || recLen < kInBandHead) {
        err.SetError("WP:AIB2", 9, "", "");
    } else {
        const uint32_t n = PtcLe32(rec + 8);
        // The subtraction cannot wrap because shorter records were turned away above. With 40
        // bytes handed in, a length of up to 28 is accepted.
        if (n > recLen - kInBandHead)
            err.SetError("WP:AIB3", 9, "", "");
        else
            ok = CHvkPtc::ParseItem(version, Fields(rate), rec + kInBandHead, n, parsed, &err, &event);
    }
    if (!ok) {
        // The parser may fail without setting an error; this puts one in so that the caller always
        // finds a reason.
        if (!err.IsError())
            err.SetError("WP:AIB4", 9, "", "");
        SetFromOneErr("WP:AIB1", &err);
        return -1;
    }
    auto item = std::make_unique<CPtcItem>();
    item->LoadItem(parsed);
    item->MakeAreas(rate.nAvgBytesPerSec);
    // A parsed type of 0 counts as the channel's stop, any other type as its start.
    const bool start = parsed.nType != 0;

    int32_t result = -1;
    bool known = false;
    {
        std::lock_guard lock(m_cs);
        for (const auto& it : m_items) {
            if (it->nChnlMask != item->nChnlMask)
                continue;
            result = it->nChnlMask;
            // An event id the channel already holds marks the record as seen before, for instance
            // when the same stretch is read again, and keeps the event from being stored twice.
            known = std::any_of(
                it->positions.begin(), it->positions.end(), [&](const CPtcPos& p) { return p.nEvent == event; });
            break;
        }
        if (pNew)
            *pNew = result == -1;
        if (result == -1) {
            result = item->nChnlMask;
            m_items.push_back(std::move(item));
        }
    }
    // AddPos locks m_cs itself, so it may be called only after the block above has let go of it.
    if (!known)
        AddPos(result, event, audioPos, dataPos, start);
    return result;
}

// Appends without looking for duplicates, which AddInBand has done by event id. An unknown mask
// changes nothing.
void CWorkPtc::AddPos(int32_t mask, int32_t event, uint64_t audioPos, uint64_t dataPos, bool start)
{
    std::lock_guard lock(m_cs);
    for (auto& it : m_items) {
        if (it->nChnlMask != mask)
            continue;
        it->positions.push_back({event, audioPos, dataPos, start ? 1 : 0});
        // Without a byte rate the event is stored but the areas stay as they are until a later
        // MakeAreas.
        if (m_rate.nAvgBytesPerSec)
            it->MakeAreas(m_rate.nAvgBytesPerSec);
    }
}

// The first item with a mask wins; a later one with the same mask is dropped without notice.
void CWorkPtc::AddItem(const CPtcItem& item)
{
    std::lock_guard lock(m_cs);
    for (const auto& it : m_items)
        if (it->nChnlMask == item.nChnlMask)
            return;
    m_items.push_back(std::make_unique<CPtcItem>(item));
}

// The result is copied into out under the lock, so the caller can use it afterwards without one.
// Unless full is set, the copy has no events or areas.
bool CWorkPtc::FindItem(int32_t mask, CPtcItem* out, bool full) const
{
    std::lock_guard lock(m_cs);
    for (const auto& it : m_items) {
        if (it->nChnlMask != mask)
            continue;
        if (out)
            full ? out->CopyFrom(*it) : out->CopyHead(*it);
        return true;
    }
    return false;
}

std::string CWorkPtc::GetChnlName(int32_t mask) const
{
    CPtcItem it;
    return FindItem(mask, &it, false) ? it.strName : std::string();
}

int32_t CWorkPtc::GetVideoStrm(int32_t mask) const
{
    CPtcItem it;
    return FindItem(mask, &it, false) ? it.nVideoStrm : -1;
}

// A head copy is enough because the text uses no events, and the formatting runs after m_cs is
// released.
std::string CWorkPtc::GetActivationText(int32_t mask) const
{
    CPtcItem it;
    return FindItem(mask, &it, false) ? it.GetActivationText() : std::string();
}

std::string CWorkPtc::GetDeactivationText(int32_t mask) const
{
    CPtcItem it;
    return FindItem(mask, &it, false) ? it.GetDeactivationText() : std::string();
}

uint32_t CWorkPtc::GetChnlMaskAt(uint64_t dataPos) const
{
    std::lock_guard lock(m_cs);
    uint32_t m = 0;
    for (const auto& it : m_items)
        if (it->IsActiveAtData(dataPos))
            m |= uint32_t(it->nChnlMask);
    return m;
}

// Tests audio positions; GetChnlMaskAt is the one that takes data-stream positions.
uint32_t CWorkPtc::GetChnlMaskAtData(uint64_t audioPos) const
{
    std::lock_guard lock(m_cs);
    uint32_t m = 0;
    for (const auto& it : m_items)
        if (it->IsActiveAtAudio(audioPos))
            m |= uint32_t(it->nChnlMask);
    return m;
}

// The first item with this stream decides; further items with the same stream are not asked.
bool CWorkPtc::VideoOverlaps(int32_t videoStrm, uint64_t start, uint64_t end) const
{
    std::lock_guard lock(m_cs);
    for (const auto& it : m_items)
        if (it->nVideoStrm == videoStrm)
            return it->OverlapsPos(start, end);
    return false;
}

// pMask is set as soon as the stream is found, even if the answer is false, and is left untouched
// if no item has the stream.
bool CWorkPtc::IsVideoActiveAtSec(int32_t videoStrm, double sec, int32_t* pMask) const
{
    std::lock_guard lock(m_cs);
    for (const auto& it : m_items) {
        if (it->nVideoStrm != videoStrm)
            continue;
        if (pMask)
            *pMask = it->nChnlMask;
        return it->IsActiveAtSec(sec);
    }
    return false;
}

int32_t CWorkPtc::GetChnlNames(std::vector<std::string>* names, std::vector<std::string>* descs,
    std::vector<std::string>* labels, std::vector<int32_t>* videos) const
{
    std::lock_guard lock(m_cs);
    // With no items the caller's lists are left as they were, not cleared.
    if (m_items.empty())
        return 0;
    // Fresh lists, parallel to the items.
    for (auto* v : {names, descs, labels})
        if (v)
            v->clear();
    if (videos)
        videos->clear();
    int32_t sum = 0;
    for (const auto& it : m_items) {
        if (names)
            names->push_back(it->strChnlName);
        if (descs)
            descs->push_back(it->strDesc);
        if (labels)
            labels->push_back(it->nType == 3 ? it->strDesc : it->strName);
        if (videos)
            videos->push_back(it->nVideoStrm);
        // The sum equals the combined mask only while no two items share a bit: 1, 2 and 4 give 7,
        // but 4 twice gives 8 where GetChnlMaskAll gives 4.
        sum += it->nChnlMask;
    }
    return sum;
}

std::vector<PtcChnlDesc> CWorkPtc::GetChnlDescs() const
{
    std::lock_guard lock(m_cs);
    std::vector<PtcChnlDesc> out;
    out.reserve(m_items.size());
    for (const auto& it : m_items)
        out.push_back(
            {it->nChnlMask, it->strChnlName, it->strDesc, it->nType == 3 ? it->strDesc : it->strName, it->nVideoStrm});
    return out;
}

uint32_t CWorkPtc::GetChnlMaskAll() const
{
    std::lock_guard lock(m_cs);
    uint32_t m = 0;
    for (const auto& it : m_items)
        m |= uint32_t(it->nChnlMask);
    return m;
}

size_t CWorkPtc::GetInfoTexts(std::vector<std::string>* out) const
{
    std::lock_guard lock(m_cs);
    // As in GetChnlNames, a call without items leaves the caller's list unchanged, so the returned
    // count must be looked at.
    if (out && !m_items.empty()) {
        out->clear();
        for (const auto& it : m_items)
            out->push_back(it->GetInfoText());
    }
    return m_items.size();
}

void CWorkPtc::CopyForExport(int32_t mask, CPtcItemList& target) const
{
    target.clear();
    // Footer readers may extend the items meanwhile: copy under the model lock.
    std::lock_guard lock(m_cs);
    // The test for -1 is not redundant: an item with mask 0 shares no bit with any mask and is
    // copied only through it. Mask 6 picks the items with masks 2 and 4.
    for (const auto& it : m_items)
        if (mask == -1 || (it->nChnlMask & mask) != 0)
            target.push_back(std::make_unique<CPtcItem>(*it));
}

// FindItem and GetRate each take m_cs for themselves, so this must not be called with the lock
// held. An unknown channel returns before out is touched, while a failed build leaves out empty.
size_t CWorkPtc::BuildItemXml(uint32_t version, int32_t mask, int32_t event, int mode, std::vector<uint8_t>& out)
{
    CPtcItem head;
    if (!FindItem(mask, &head, false)) {
        SetError("WP:BIX1", 87);
        return 0;
    }
    // Made from a head, the record has no positions; the event goes to the builder as a separate
    // argument.
    HvkPtcItem rec;
    head.SaveItem(rec);
    COneErrInfo err;
    out.clear();
    if (!CHvkPtc::BuildItem(version, Fields(GetRate()), rec, mode, event, out, &err)) {
        if (!err.IsError())
            err.SetError("WP:BIX3", 9, "", "");
        SetFromOneErr("WP:BIX2", &err);
        out.clear();
        return 0;
    }
    return out.size();
}

size_t CWorkPtc::GetCount() const
{
    std::lock_guard lock(m_cs);
    return m_items.size();
}

// ---- CPtcExpList ----------------------------------------------------------------------------

int32_t CPtcExpList::GetChnlMask(size_t chnl) const
{
    // An index past the end gives 0 here, and an empty text or list in the functions below.
    return chnl < items.size() ? items[chnl]->nChnlMask : 0;
}

std::string CPtcExpList::GetChnlName(size_t chnl) const
{
    return chnl < items.size() ? items[chnl]->strName : std::string();
}

std::string CPtcExpList::GetDeactivationText(size_t chnl) const
{
    return chnl < items.size() ? items[chnl]->GetDeactivationText() : std::string();
}

std::vector<BookChnlArea> CPtcExpList::GetChnlAreas(size_t chnl) const
{
    std::vector<BookChnlArea> out;
    if (chnl >= items.size())
        return out;
    const CPtcItem& it = *items[chnl];
    std::lock_guard lock(it.csItem);
    out.reserve(it.areas.size());
    for (const auto& a : it.areas)
        out.push_back({a.nStartAudioPos, a.nEndAudioPos, uint32_t(a.nStartEvent), uint32_t(a.nEndEvent)});
    return out;
}

// Reads the positions without a lock, as csItem covers only the areas. No other thread may edit
// the events of this list meanwhile.
bool CPtcExpList::HasEventId(uint32_t id) const
{
    for (const auto& it : items)
        for (const auto& p : it->positions)
            if (uint32_t(p.nEvent) == id)
                return true;
    return false;
}

// For a real range both ends are open to mere contact: an area 100 to 200 misses the range 200 to
// 300 but meets 199 to 200. If to is not above from, only from is tested, so 100 hits and 200 does
// not.
uint32_t CPtcExpList::GetActiveMask(uint64_t from, uint64_t to) const
{
    uint32_t m = 0;
    for (const auto& it : items) {
        std::lock_guard lock(it->csItem);
        for (const auto& a : it->areas) {
            // An empty range asks about the single position.
            const bool hit = to > from ? a.nStartAudioPos < to && a.nEndAudioPos > from
                                       : a.nStartAudioPos <= from && from < a.nEndAudioPos;
            if (hit) {
                m |= uint32_t(it->nChnlMask);
                break;
            }
        }
    }
    return m;
}

// Moves the first event that has exactly this audio position and direction, and does nothing if
// there is none. The direction tells a stop from a start at the same position. The data position
// and the event's place in the list stay as they are.
void CPtcExpList::MoveEvent(size_t chnl, uint64_t from, bool start, uint64_t to, uint32_t newId)
{
    if (chnl >= items.size())
        return;
    CPtcItem& it = *items[chnl];
    for (auto& p : it.positions) {
        if (p.nAudioPos != from || (p.bStart != 0) != start)
            continue;
        p.nAudioPos = to;
        p.nEvent = int32_t(newId);
        it.MakeAreas(nByteRate);
        return;
    }
}

// At the cut itself a stop is kept and a start dropped. With pos 500, a stop at 500 still closes
// the area that ends there, while a start at 500 would open one outside the range.
void CPtcExpList::CutEventsAfter(uint64_t pos)
{
    for (auto& it : items) {
        std::erase_if(
            it->positions, [&](const CPtcPos& p) { return p.nAudioPos > pos || (p.nAudioPos == pos && p.bStart); });
        it->MakeAreas(nByteRate);
    }
}

// Events exactly at pos stay. A start before pos goes even if its stop lies later, so a channel
// active across the cut needs its start moved to pos beforehand to keep it.
void CPtcExpList::CutEventsBefore(uint64_t pos)
{
    for (auto& it : items) {
        std::erase_if(it->positions, [&](const CPtcPos& p) { return p.nAudioPos < pos; });
        it->MakeAreas(nByteRate);
    }
}

void CPtcExpList::ShiftEvents(uint64_t by)
{
    for (auto& it : items) {
        // Clamped at 0 because the unsigned difference would wrap: shifting by 300 turns 1000 into
        // 700 and 200 into 0. Data positions are not shifted.
        for (auto& p : it->positions)
            p.nAudioPos = p.nAudioPos > by ? p.nAudioPos - by : 0;
        it->MakeAreas(nByteRate);
    }
}
