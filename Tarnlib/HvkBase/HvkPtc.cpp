/*
 * Turns the list of part-time channel items into the "ptci" chunk and back, and tells which
 * channels are active at a place in the data stream. Reading runs from ReadChunk through ParseBody
 * to ParseItem, writing from WriteChunk through BuildBody to BuildItem, and each item travels as
 * its own XML document behind a length. Parsing fills an item's positions but not its areas:
 * BuildAreas has to pair the events before IsActiveAt and GetChnlMaskAt can find anything.
 */
#include "HvkPtc.h"

#include <bit>

#include "HvkBase.h"
#include "HvkBytes.h"
#include "HvkErr.h"
#include "HvkXml.h"

#include <cstdio>

// The copy constructor and copy assignment both come here, as the unique_ptr member rules out
// default copies. The video stream is cloned, so two items do not share one. A field added to the
// struct must be added here too, or copies lose it.
void HvkPtcItem::Assign(const HvkPtcItem& o)
{
    nType = o.nType;
    strName = o.strName, strChnlName = o.strChnlName, strDesc = o.strDesc;
    nChnlMask = o.nChnlMask, nVideoNumb = o.nVideoNumb, nVideoStrm = o.nVideoStrm;
    pVideo = o.pVideo ? std::make_unique<HvkVideoStrm>(*o.pVideo) : nullptr;
    positions = o.positions;
    areas = o.areas;
}

// Areas are half-open: with an area from 100 to 200, position 100 is active and 200 is not. An
// item without areas is inactive everywhere.
bool HvkPtcItem::IsActiveAt(uint64_t pos) const
{
    for (const auto& a : areas)
        if (a.nStartDataPos <= pos && pos < a.nEndDataPos)
            return true;
    return false;
}

bool HvkPtcItem::SameAs(const HvkPtcItem& o) const
{
    const bool video = (!pVideo && !o.pVideo) || (pVideo && o.pVideo && *pVideo == *o.pVideo);
    return nType == o.nType && strName == o.strName && strChnlName == o.strChnlName && strDesc == o.strDesc
        && nChnlMask == o.nChnlMask && nVideoNumb == o.nVideoNumb && nVideoStrm == o.nVideoStrm && video
        && positions == o.positions;
}

uint32_t HvkFrameSize(uint32_t usedMask, uint32_t partTimeMask, uint32_t blockAlign)
{
    // Masks 0b011 and 0b110 join to 0b111, so 3 channels, and a blockAlign of 2 gives 6 bytes. An
    // empty mask counts as one channel.
    const int n = std::popcount(HvkFrameChnlMask(usedMask, partTimeMask));
    return uint32_t(n ? n : 1) * blockAlign;
}

int32_t CHvkPtc::GetChnlMaskAt(uint64_t pos) const
{
    int32_t m = 0;
    for (const auto& it : m_items)
        if (it.IsActiveAt(pos))
            m |= it.nChnlMask;
    return m;
}

bool CHvkPtc::ReadChunk(
    uint32_t v, const HvkWaveFields& w, const uint8_t* chunk, size_t size, HvkPtcList& out, COneErrInfo* pErr)
{
    if (!chunk || size <= kHvkChunkFrameSize) {
        HvkErrSet(pErr, "X2MQ9WZ0TKH5BRN", HvkErrChunk, "size=" + std::to_string(size));
        return false;
    }
    return ParseBody(v, w, chunk + kHvkChunkHeadSize, size - kHvkChunkFrameSize, out, pErr);
}

// The body is a run of entries, each a 32-bit little-endian length and a document of that many
// bytes. On failure out keeps the items read before the bad one.
bool CHvkPtc::ParseBody(
    uint32_t v, const HvkWaveFields& w, const uint8_t* body, size_t len, HvkPtcList& out, COneErrInfo* pErr)
{
    out.clear();
    size_t at = 0;
    while (len - at > 4) {
        const uint32_t n = HvkLe::U32(body + at);
        at += 4;
        // With len 100 and a first length of 60, the next entry starts at 64 and its length may be
        // at most 32. This check also keeps len - at from wrapping.
        if (n >= len || n > len - at) {
            HvkErrSet(pErr, "5QHZ8RW1JX0TMKC", HvkErrChunk, "len=" + std::to_string(n));
            return false;
        }
        HvkPtcItem item;
        if (!ParseItem(v, w, body + at, n, item, pErr)) {
            HvkErrPoint(pErr, "W0BT3NQ7ZJ5XKYR");
            return false;
        }
        out.push_back(std::move(item));
        at += n;
    }
    return true;
}

bool CHvkPtc::ParseItem(uint32_t v, const HvkWaveFields& w, const uint8_t* doc, size_t len, HvkPtcItem& item,
    COneErrInfo* pErr, int32_t* pEvent)
{
    auto fail = [&](const char* site) {
        HvkErrGeneric(pErr, site, HvkErrChunk);
        return false;
    };
    XMLBase xml;
    if (!doc || !xml.LoadFromData(doc, len))
        return fail("QM1T8XZ3WHK0VRB");
    XMLNode hd = XMLBase::FindElement(xml.GetRoot(), "HD");
    if (!hd || !HvkXmlAttr(hd, "ac", item.nChnlMask))
        return fail("Y4NC0JW7RZ2KQXT");
    if (pEvent)
        HvkXmlAttr(hd, "bm", *pEvent);
    // BuildItem leaves "ty" out in mode 2, so its absence marks a stop document: the mask and
    // event are enough, and this is a success.
    if (!HvkXmlAttr(hd, "ty", item.nType))
        return true;
    item.strName = HvkXmlText(xml, hd, "nm");
    item.strChnlName = HvkXmlText(xml, hd, "cn");
    item.strDesc = HvkXmlText(xml, hd, "cd");
    const bool vs = HvkXmlAttr(hd, "vs", item.nVideoNumb);
    const bool vf = HvkXmlAttr(hd, "vf", item.nVideoStrm);
    // vs may stand without vf, as BuildItem writes it when nVideoStrm is -1. With both present the
    // stream description is required, or the item fails.
    if (vs && vf) {
        auto strm = std::make_unique<HvkVideoStrm>();
        if (v < kHvkV2100) {
            std::vector<uint8_t> bytes;
            if (!xml.GetBinary(hd, "vb", bytes) || !CHvkBase::ReadVdeoChunk(v, *strm, bytes.data(), bytes.size(), pErr))
                return fail("8VKD2HQ0MT5ZXWR");
        } else {
            XMLNode it = XMLBase::FindElement(hd, "ITEM");
            if (!it || !HvkVideoStrm::ParseItem(xml, it, *strm, pErr))
                return fail("R3ZW6TKX1QN0BMJ");
        }
        item.pVideo = std::move(strm);
    }
    // Events are named ph0, ph1 and so on, and the first missing number ends the list, so the
    // numbering must have no gaps.
    for (int i = 0;; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "ph%d", i);
        XMLNode ph = XMLBase::FindElement(hd, name);
        if (!ph)
            break;
        HvkPtcPos p;
        int32_t tp = 0;
        int64_t ps = 0;
        if (!HvkXmlAttr(ph, "bm", p.nEvent) || !xml.GetInt64(ph, "ps", &ps) || !xml.GetInt64(ph, "fp", &p.nDataPos)
            || !HvkXmlAttr(ph, "tp", tp))
            return fail("0TJX7WQ4KZ9MHRE");
        // The document holds samples and the item holds bytes; BuildItem applies the reverse
        // conversion with the same wave format.
        p.nAudioPos = HvkSamplesToBytes(w, ps);
        p.bStart = tp != 0;
        item.positions.push_back(p);
    }
    return true;
}

bool CHvkPtc::BuildItem(uint32_t v, const HvkWaveFields& w, const HvkPtcItem& it, int mode, int32_t event,
    std::vector<uint8_t>& out, COneErrInfo* pErr)
{
    auto fail = [&](const char* site) {
        HvkErrGeneric(pErr, site, HvkErrChunk);
        return false;
    };
    XMLBase xml;
    XMLNode hd = nullptr;
    if (!xml.Create("Root") || !(hd = xml.AddElement(xml.GetRoot(), "HD"))
        || !XMLBase::SetAttrInt(hd, "ac", it.nChnlMask))
        return fail("F7WQ0ZK3XN1MTRB");
    if (mode != 0 && !XMLBase::SetAttrInt(hd, "bm", event))
        return fail("2NRX8JQ5TW0KZMH");
    if (mode == 0 || mode == 1) {
        bool ok = XMLBase::SetAttrInt(hd, "ty", it.nType) && xml.AddText(hd, "nm", std::string_view(it.strName))
            && (it.strChnlName.empty() || xml.AddText(hd, "cn", std::string_view(it.strChnlName)))
            && (it.strDesc.empty() || xml.AddText(hd, "cd", std::string_view(it.strDesc)));
        if (ok && it.nVideoNumb != -1) {
            ok = XMLBase::SetAttrInt(hd, "vs", it.nVideoNumb);
            if (ok && it.nVideoStrm != -1) {
                ok = XMLBase::SetAttrInt(hd, "vf", it.nVideoStrm);
                if (ok && it.pVideo) {
                    if (v < kHvkV2100) {
                        std::vector<uint8_t> chunk;
                        CHvkBase::WriteOldVdeoChunk(v, *it.pVideo, it.nVideoStrm, chunk);
                        ok = xml.AddBinary(hd, "vb", chunk.data(), chunk.size());
                    } else {
                        XMLNode item = xml.AddElement(hd, "ITEM");
                        ok = item && it.pVideo->BuildItem(xml, item, pErr);
                    }
                }
            }
        }
        if (!ok)
            return fail("K9MZ1TQ4WX7RBN0");
    }
    if (mode == 0) {
        for (size_t i = 0; i < it.positions.size(); ++i) {
            const auto& p = it.positions[i];
            char name[16];
            std::snprintf(name, sizeof name, "ph%d", int(i));
            XMLNode ph = xml.AddElement(hd, name);
            if (!ph || !XMLBase::SetAttrInt(ph, "bm", p.nEvent)
                || !xml.AddInt64(ph, "ps", HvkBytesToSamples(w, p.nAudioPos)) || !xml.AddInt64(ph, "fp", p.nDataPos)
                || !XMLBase::SetAttrInt(ph, "tp", p.bStart ? 1 : 0))
                return fail("B6XW0QT3MZK8JRN");
        }
    }
    const char* text = xml.SaveToText(v < kHvkV2100);
    if (!text)
        return fail("T1QZ5KX0WM8NRJB");
    out.assign(text, text + std::char_traits<char>::length(text));
    return true;
}

bool CHvkPtc::BuildBody(
    uint32_t v, const HvkWaveFields& w, const HvkPtcList& items, std::vector<uint8_t>& out, COneErrInfo* pErr)
{
    // Collected in a local writer, so out stays as it was when an item fails.
    CHvkByteWriter bw;
    for (const auto& it : items) {
        std::vector<uint8_t> doc;
        if (!BuildItem(v, w, it, 0, 0, doc, pErr)) {
            HvkErrPoint(pErr, "ZK4N7WQ1XT0MRB9");
            return false;
        }
        bw.U32(uint32_t(doc.size()));
        bw.Bytes(doc.data(), doc.size());
    }
    out = std::move(bw.Buf());
    return true;
}

bool CHvkPtc::WriteChunk(
    uint32_t v, const HvkWaveFields& w, const HvkPtcList& items, std::vector<uint8_t>& out, COneErrInfo* pErr)
{
    out.clear();
    std::vector<uint8_t> body;
    if (!BuildBody(v, w, items, body, pErr))
        return false;
    if (body.empty())
        return true;
    out = HvkFrameChunk("ptci", 0, body.data(), body.size());
    return true;
}

// Pairs events by data position, whatever their order in the vector: the lowest start, then the
// lowest later stop, and so on in turn. Starts at 100 and 300 with one stop at 200 give an area
// from 100 to 200 and one open from 300.
void CHvkPtc::BuildAreas(
    uint32_t byteRate, const std::vector<HvkPtcPos>& positions, std::vector<structFPosAreaBase>& areas)
{
    areas.clear();
    size_t count = 0;
    for (const auto& p : positions)
        count += p.bStart ? 1 : 0;
    // One slot per start event. A start inside an area already running is passed over, so later
    // slots can stay unfilled: starts at 100 and 150 with a stop at 200 fill the first of two.
    areas.resize(count);
    std::vector<HvkPtcPos> rest = positions;
    bool wantStart = true;
    uint64_t low = 0;
    size_t k = 0;
    for (;;) {
        size_t best = rest.size();
        for (size_t i = 0; i < rest.size(); ++i) {
            if (rest[i].bStart != wantStart || uint64_t(rest[i].nDataPos) < low)
                continue;
            if (best == rest.size() || uint64_t(rest[i].nDataPos) < uint64_t(rest[best].nDataPos))
                best = i;
        }
        if (best == rest.size() || k >= count)
            break;
        const HvkPtcPos p = rest[best];
        uint32_t ms = 0;
        // Rounds to tenths of a millisecond, then to whole ones; adding 0.49 makes an exact half
        // go down. At 16000 bytes per second, 1000 bytes are 62.5 ms and give 62, while 1001 bytes
        // give 63. A rate of 0 leaves the time at 0.
        if (byteRate) {
            const double t10 = double(uint64_t(double(p.nAudioPos) / double(byteRate) * 1000.0 * 10.0 + 0.49));
            ms = uint32_t(uint64_t(t10 / 10.0 + 0.49));
        }
        auto& a = areas[k];
        if (wantStart) {
            a.nStartDataPos = uint64_t(p.nDataPos), a.nStartAudioPos = uint64_t(p.nAudioPos), a.nStartEvent = p.nEvent,
            a.nStartTime = ms;
            // The stop must lie past its start, so a filled area is not empty.
            low = uint64_t(p.nDataPos) + 1;
        } else {
            a.nEndDataPos = uint64_t(p.nDataPos), a.nEndAudioPos = uint64_t(p.nAudioPos), a.nEndEvent = p.nEvent,
            a.nEndTime = ms;
            // The next start may share the position of this stop, so areas can touch.
            low = uint64_t(p.nDataPos);
            ++k;
        }
        rest.erase(rest.begin() + std::ptrdiff_t(best));
        wantStart = !wantStart;
    }
    // Event number 0 stands for no event here, so real events need nonzero numbers. An area with a
    // start and no stop is extended to the largest values, which makes IsActiveAt hold for later
    // positions.
    for (auto& a : areas) {
        if (a.nStartEvent != 0 && a.nEndEvent == 0) {
            a.nEndDataPos = UINT64_MAX;
            a.nEndAudioPos = UINT64_MAX;
            a.nEndTime = UINT32_MAX;
        }
    }
}
